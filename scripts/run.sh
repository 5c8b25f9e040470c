#!/usr/bin/env bash
# Builds the release tree and runs the main job: the command-line host asks the core
# library for 16 random bytes on a fresh default profile.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIGVALE_TESTS=OFF >/dev/null
cmake --build build
export SIGVALE_HOME="${SIGVALE_HOME:-$PWD/build/profile}"
build/bin/sigvale call /rand/rand '{"byteLen":16}'
