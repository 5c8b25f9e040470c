#!/usr/bin/env bash
# The main job: installs what is missing, builds the release tree, asks the core library for 16
# random bytes, gives the profile a demo certificate in "My", then serves the browser bridge and
# the demo page on loopback and prints the address to open. Ctrl-C stops both and exits 0.
#   bash scripts/run.sh [--check]
#   --check   stop both and exit 0 right after printing the address (for unattended runs)
# Profile root: $SIGVALE_HOME, else build/profile. Demo page port: $SIGVALE_DEMO_PORT, else 8080
# (with --check, a free port). $SIGVALE_DEMO_BIN names a folder of built programs to use instead
# of installing and building (the tests run the demo this way).
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: bash scripts/run.sh [--check]" >&2; exit 64 ;;
esac

bin="${SIGVALE_DEMO_BIN:-}"
if [ -z "$bin" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIGVALE_TESTS=OFF -DSIGVALE_BENCH=OFF >/dev/null
  cmake --build build
  bin=build/bin
fi
export SIGVALE_HOME="${SIGVALE_HOME:-$PWD/build/profile}"
mkdir -p "$SIGVALE_HOME"
"$bin/sigvale" call /rand/rand '{"byteLen":16}'
bash scripts/demo-profile.sh "$bin"

command -v node >/dev/null || { echo "run.sh: node is needed to serve the demo page" >&2; exit 1; }
"$bin/sigvalenativeactivex" /RegServerPerUser

bridge=""
page=""
logs="$(mktemp -d)"
stop() {
  for pid in $page $bridge; do kill "$pid" 2>/dev/null || true; done
  for pid in $page $bridge; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$logs"
}
trap stop EXIT
# Ctrl-C is how the demo is meant to end.
trap 'echo; echo "run.sh: stopped"; exit 0' INT TERM

# The bridge writes "PID PORT" to its run file once it listens.
"$bin/sigvalenativeactivex" &
bridge=$!
runfile="$SIGVALE_HOME/run/objsrv/c453f411-c676-44b6-ad8c-18688bc5ecfc"
bridge_port=""
for _ in $(seq 200); do
  kill -0 "$bridge" 2>/dev/null || { echo "run.sh: the bridge did not start" >&2; exit 1; }
  pid="" port=""
  [ -f "$runfile" ] && { read -r pid port <"$runfile" || true; }
  if [ "$pid" = "$bridge" ] && [ -n "$port" ]; then
    bridge_port="$port"
    break
  fi
  sleep 0.1
done
[ -n "$bridge_port" ] || { echo "run.sh: the bridge did not start listening" >&2; exit 1; }

web_port="${SIGVALE_DEMO_PORT:-$([ "$check" = 1 ] && echo 0 || echo 8080)}"
# The page server holds one bridge object, so the bridge does not end when no page is open.
node web/serve.mjs --port "$web_port" --hold-bridge "$bridge_port" >"$logs/page" 2>&1 &
page=$!
address=""
for _ in $(seq 200); do
  kill -0 "$page" 2>/dev/null || { cat "$logs/page" >&2; echo "run.sh: the demo page server did not start" >&2; exit 1; }
  address="$(sed -n 's/^demo page: //p' "$logs/page")"
  [ -n "$address" ] && break
  sleep 0.1
done
[ -n "$address" ] || { echo "run.sh: the demo page server did not start" >&2; exit 1; }

echo "bridge on 127.0.0.1:$bridge_port (profile $SIGVALE_HOME)"
echo "open: ${address}?port=$bridge_port"
[ "$check" = 1 ] && exit 0
echo "Ctrl-C stops the bridge and the demo page"
# Either one ending on its own ends the demo: that is a failure.
wait -n "$bridge" "$page" || true
cat "$logs/page" >&2
echo "run.sh: the bridge or the demo page stopped" >&2
exit 1
