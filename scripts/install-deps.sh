#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when any is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libssl-dev openssl rapidjson-dev libspdlog-dev libfmt-dev libsqlite3-dev
  libboost1.81-dev libgtest-dev libgmock-dev libbenchmark-dev
  pinentry-curses jq valgrind
)
# The browser, its driver and node for the end-to-end test of the web client. Best effort: when
# they cannot be installed, that one test reports itself skipped.
browser=(chromium chromium-driver nodejs)

# install_missing PACKAGE...: installs those not installed yet; fails when apt-get fails.
install_missing() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  local sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
}

install_missing "${packages[@]}"
install_missing "${browser[@]}" || echo "warning: chromium could not be installed; the browser test will be skipped"
