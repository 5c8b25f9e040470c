#!/usr/bin/env bash
# Builds the release tree, registers the bridge for this user, starts it and the demo page on
# loopback, and prints the address to open. Ctrl-C stops both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIGVALE_TESTS=OFF >/dev/null
cmake --build build
export SIGVALE_HOME="${SIGVALE_HOME:-$PWD/build/profile}"
build/bin/sigvalenativeactivex /RegServerPerUser
build/bin/sigvalenativeactivex &
bridge=$!
node web/serve.mjs --port "${SIGVALE_DEMO_PORT:-8080}" &
page=$!
trap 'kill $bridge $page 2>/dev/null' EXIT INT TERM
wait
