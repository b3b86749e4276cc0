# Helpers for program tests that run the client against the test game server (sourced after
# client_run.bash). The server listens on a free loopback port, records to $scratch/record and
# is stopped at exit.

server="$build_dir/bin/quellmoor-testserver"
server_pid=
export QUELLMOOR_KEY_DIR="$source_dir/data/keys"
trap 'stop_client_quietly; stop_game_server; rm -rf "$scratch"' EXIT

# Starts the server with a session script and points the client at it (QUELLMOOR_GAME_HOST).
start_game_server() {
  rm -f "$scratch/port"
  "$server" --port 0 --port-file "$scratch/port" --record "$scratch/record" --script "$1" \
    --max-seconds 120 2>"$scratch/server.log" &
  server_pid=$!
  for _ in $(seq 1 600); do
    [ -s "$scratch/port" ] && break
    kill -0 "$server_pid" 2>/dev/null || fail "server did not start: $(cat "$scratch/server.log")"
    sleep 0.05
  done
  [ -s "$scratch/port" ] || fail "server reported no port"
  export QUELLMOOR_GAME_HOST="127.0.0.1:$(cat "$scratch/port")"
}

stop_game_server() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  server_pid=
}

# Waits (bounded) until the record holds a line matching the grep pattern.
wait_for_record() {
  for _ in $(seq 1 300); do
    grep -q "$1" "$scratch/record" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "record never showed '$1'; record: $(cat "$scratch/record" 2>/dev/null)"
}

# Waits (bounded) for the client's main window (its title changes at login), then focuses it
# for typing; its id lands in $window.
focus_client_window() {
  window=
  for _ in $(seq 1 600); do
    kill -0 "$client_pid" 2>/dev/null || fail "client exited; stdout: $(cat "$scratch/stdout")"
    window=$(xdotool search --all --onlyvisible --pid "$client_pid" --name '^Quellmoor' 2>/dev/null | head -1 || true)
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || fail "no client window"
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
}

type_line() {
  xdotool type --delay 5 -- "$1"
  xdotool key Return
}

# Waits (bounded, in seconds) for the client to end; its exit code lands in $exit_code.
wait_for_exit() {
  for _ in $(seq 1 $(( $1 * 20 ))); do
    kill -0 "$client_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$client_pid" 2>/dev/null && fail "client still running"
  set +e
  wait "$client_pid"
  exit_code=$?
  set -e
  client_pid=
}
