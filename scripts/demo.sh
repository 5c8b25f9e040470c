#!/usr/bin/env bash
# Starts the browser bridge and the demo page on loopback (after the release build and the
# core library's self-check of scripts/run.sh) and prints the address to open. Ctrl-C stops both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/run.sh >/dev/null
export SIGVALE_HOME="${SIGVALE_HOME:-$PWD/build/profile}"
build/bin/sigvalenativeactivex /RegServerPerUser
build/bin/sigvalenativeactivex &
bridge=$!
node web/serve.mjs --port "${SIGVALE_DEMO_PORT:-8080}" &
page=$!
trap 'kill $bridge $page 2>/dev/null' EXIT INT TERM
wait
