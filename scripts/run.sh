#!/usr/bin/env bash
# The main job: installs what is missing, builds the release tree, asks the core library for 16
# random bytes, gives the profile a demo certificate in "My", then serves the browser bridge, the
# legacy assistant (LumSigvale) and the demo page on loopback and prints the address to open.
# Ctrl-C stops them.
#   bash scripts/run.sh [--check]
#   --check   stop both and exit 0 right after printing the address (for unattended runs)
# Profile root: $SIGVALE_HOME, else build/profile. Demo page port: $SIGVALE_DEMO_PORT, else 8080
# (with --check, a free port).
set -euo pipefail
cd "$(dirname "$0")/.."
check=0
case "${1:-}" in
  --check) check=1 ;;
  "") ;;
  *) echo "usage: bash scripts/run.sh [--check]" >&2; exit 64 ;;
esac

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSIGVALE_TESTS=OFF -DSIGVALE_BENCH=OFF >/dev/null
cmake --build build
export SIGVALE_HOME="${SIGVALE_HOME:-$PWD/build/profile}"
mkdir -p "$SIGVALE_HOME"
build/bin/sigvale call /rand/rand '{"byteLen":16}'
bash scripts/demo-profile.sh build/bin

command -v node >/dev/null || { echo "run.sh: node is needed to serve the demo page" >&2; exit 1; }
build/bin/sigvalenativeactivex /RegServerPerUser

bridge=""
legacy=""
page=""
logs="$(mktemp -d)"
stop() {
  for pid in $page $bridge $legacy; do kill "$pid" 2>/dev/null || true; done
  for pid in $page $bridge $legacy; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$logs"
}
trap stop EXIT
trap 'exit 130' INT TERM

# The bridge writes "PID PORT" to its run file once it listens.
build/bin/sigvalenativeactivex &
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

# The legacy assistant: registered (which also creates its handshake settings when absent),
# kept running while the demo runs, started, and its port read from its run file.
server_port() {  # PID CLSID: the port once the server with PID has written its run file
  local file="$SIGVALE_HOME/run/objsrv/$2" pid port
  for _ in $(seq 200); do
    kill -0 "$1" 2>/dev/null || return 1
    pid="" port=""
    [ -f "$file" ] && { read -r pid port <"$file" || true; }
    [ "$pid" = "$1" ] && [ -n "$port" ] && { echo "$port"; return 0; }
    sleep 0.1
  done
  return 1
}
build/bin/LumSigvale /RegServerPerUser
build/bin/sigvale reg set 'HKCU\Software\Sigvale\ObjectServers\LumSigvale' IdleExitMs REG_DWORD 4294967295 >/dev/null
build/bin/LumSigvale &
legacy=$!
legacy_port="$(server_port "$legacy" 5b2f14e0-6adf-486f-92be-939d676f4eaf)" ||
  { echo "run.sh: the legacy assistant did not start listening" >&2; exit 1; }
echo "legacy assistant on 127.0.0.1:$legacy_port"

web_port="${SIGVALE_DEMO_PORT:-$([ "$check" = 1 ] && echo 0 || echo 8080)}"
node web/serve.mjs --port "$web_port" >"$logs/page" 2>&1 &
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
echo "open: ${address}?port=$bridge_port&legacyPort=$legacy_port"
[ "$check" = 1 ] && exit 0
echo "Ctrl-C stops the bridge and the demo page"
# Either one ending on its own ends the demo.
wait -n "$bridge" "$page" || true
echo "run.sh: the bridge or the demo page stopped" >&2
exit 1
