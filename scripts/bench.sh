#!/usr/bin/env bash
# Builds the release tree and runs the benchmarks; each pair ends in a ratio line.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIGVALE_TESTS=OFF -DSIGVALE_BENCH=ON >/dev/null
cmake --build build-bench
build-bench/bin/sigvale_bench "$@"
