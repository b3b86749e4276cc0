#!/usr/bin/env bash
# Installs what is missing, builds the client and the test game server, starts the server on
# loopback with the demonstration session (data/demo/session.txt), then the client pointed at
# it. The server stops when the client ends. Arguments go to the client.
#
# The plain client, which connects to the game host (QUELLMOOR_GAME_HOST, else the built-in
# host), is build/bin/quellmoor once this has built it.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
scripts/install-deps.sh
scripts/build.sh build -DQM_TESTS=OFF -DQM_BENCH=OFF

work=$(mktemp -d /tmp/quellmoor-demo.XXXXXX)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

export QUELLMOOR_KEY_DIR="${QUELLMOOR_KEY_DIR:-$top/data/keys}"
build/bin/quellmoor-testserver --port 0 --port-file "$work/port" \
  --script "${QUELLMOOR_DEMO_SCRIPT:-$top/data/demo/session.txt}" 2>"$work/server.log" &
server_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/port" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    echo "The test game server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
  fi
  sleep 0.1
done
[ -s "$work/port" ] || { echo "The test game server did not report its port." >&2; exit 1; }

QUELLMOOR_GAME_HOST="127.0.0.1:$(cat "$work/port")" build/bin/quellmoor "$@"
