#!/usr/bin/env bash
# Host values that name no server: a port of 0, and a port with more after it. Each is refused
# with one warning in the log and on standard error that names the variable, the value and what
# is wrong, for the game host and the web host alike; the window comes up as it does without a
# server. The client connects nowhere in the value's place: neither to the port the value holds
# in part nor to the built-in port 3103 (a listener takes both, 3103 when it is free). Nor does a
# client that a test gives no game host of its own.
# Args: <build dir> <source dir>.
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

listener_pid=
extra_cleanup() { stop_background "$listener_pid"; }
start_connection_listener 0 3103
port=$(head -n 1 "$scratch/ports")

new_home 1
log="$HOME/.Quellmoor/wendle_log.txt"
why="the port is not a whole number from 1 to 65535; no other host or port is used in its place."
for values in "127.0.0.1:0 127.0.0.1:$port/extra" "127.0.0.1:$port/extra 127.0.0.1:0"; do
  read -r game web <<<"$values"
  QUELLMOOR_GAME_HOST=$game QUELLMOOR_WEB_HOST=$web start_client
  wait_for_window
  for named in "QUELLMOOR_GAME_HOST '$game'" "QUELLMOOR_WEB_HOST '$web'"; do
    warning="Warning - $named refused: $why"
    [ "$(grep -cxF "vesk_core.fwarn $warning" "$log")" = 1 ] ||
      fail "the log does not hold the warning '$warning' once: $(cat "$log")"
    [ "$(grep -cxF "$warning" "$scratch/stderr")" = 1 ] ||
      fail "standard error does not hold the warning '$warning' once: $(cat "$scratch/stderr")"
  done
  terminate_client
  [ "$exit_code" = 6 ] || fail "$values: SIGTERM gave exit code $exit_code"
done

# A test that names no game host of its own reaches no game server of the machine's: the client
# tries the closed loopback port the helpers give it, never the built-in localhost:3103 (which
# the listener takes when it is free). Its attempt has ended once the display says so.
new_home 2
start_client
focus_client_window
wait_for_main_display "To log in again"
terminate_client
[ "$exit_code" = 6 ] || fail "no game host: SIGTERM gave exit code $exit_code"

finish_connection_listener
if grep -q connection "$scratch/connections"; then
  fail "the client connected in a value's place or to the built-in port:" \
    "$(cat "$scratch/connections");" \
    "listened on: $(cat "$scratch/ports")"
fi
echo "ok"
