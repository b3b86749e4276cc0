#!/usr/bin/env bash
# Installs what is missing, builds the client and the test game server, starts the server on
# loopback with the demonstration session (data/demo/session.txt), then the client pointed at
# it. The server stops when the client ends. Arguments go to the client.
#
# The terminal says where the game is, how to stop it and where the server's record (every
# packet the client sends, and what happens to the connection) is kept: a file in the demo's own
# folder (a fresh one under TMPDIR, else /tmp), which stays when the demo ends. What the server
# says on standard error (why it could not start, say) comes to the terminal.
#
# The plain client, which connects to the game host (QUELLMOOR_GAME_HOST, else the built-in
# host), is build/bin/quellmoor once this has built it. Before the first build the terminal says
# how long it takes.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
if [ ! -e build/bin/quellmoor ]; then
  echo "The first run installs what is missing and builds the client: about 15 minutes on two"
  echo "cores before its window shows."
fi
scripts/install-deps.sh
scripts/build.sh build -DQM_TESTS=OFF -DQM_BENCH=OFF

work=$(mktemp -d "${TMPDIR:-/tmp}/quellmoor-demo.XXXXXX")
record="$work/server-record.txt"
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -f "$work/port"
  if [ -s "$record" ]; then
    echo "The demonstration has ended. The server's record stays in $record"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

export QUELLMOOR_KEY_DIR="${QUELLMOOR_KEY_DIR:-$top/data/keys}"
# A day, not the server's ten minutes: the game stays up as long as a newcomer plays.
build/bin/quellmoor-testserver --port 0 --port-file "$work/port" --record "$record" \
  --max-seconds 86400 --script "${QUELLMOOR_DEMO_SCRIPT:-$top/data/demo/session.txt}" &
server_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/port" ] && break
  if ! kill -0 "$server_pid" 2>/dev/null; then
    status=0
    wait "$server_pid" || status=$?
    server_pid=
    echo "The test game server did not start (exit status $status)." >&2
    exit 1
  fi
  sleep 0.1
done
[ -s "$work/port" ] || { echo "The test game server did not report its port." >&2; exit 1; }
port=$(cat "$work/port")

echo "The demonstration game is up: a test game server on 127.0.0.1:$port, and the client"
echo "connecting to it in a window of its own."
echo "To stop, close the client's window (the server stops with it); Ctrl+C here stops both at"
echo "once, without saving the client's settings."
echo "The server's record of what the client sends: $record"
QUELLMOOR_GAME_HOST="127.0.0.1:$port" build/bin/quellmoor "$@"
