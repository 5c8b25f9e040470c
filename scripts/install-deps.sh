#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libssl-dev openssl rapidjson-dev libspdlog-dev libfmt-dev libsqlite3-dev
  libboost1.81-dev libgtest-dev libgmock-dev libbenchmark-dev
  pinentry-curses
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

# The browser for the end-to-end test of the web client. Best effort: when it cannot be
# installed, that one test reports itself skipped.
browser=(chromium chromium-driver)
missing_browser=()
for p in "${browser[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing_browser+=("$p")
done
if [ ${#missing_browser[@]} -gt 0 ]; then
  echo "installing: ${missing_browser[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  { $sudo_cmd apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing_browser[@]}"; } \
    || echo "warning: chromium could not be installed; the browser test will be skipped"
fi
