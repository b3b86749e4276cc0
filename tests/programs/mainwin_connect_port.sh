#!/usr/bin/env bash
# The port typed after "connect" on the disconnected screen is whole decimal digits from 1 to
# 65535. A listener's port plus 2^32, the same port minus 2^32, and the port with letters after
# it are no port numbers: each connects nowhere and the window says so. The port itself then
# connects, once. Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

listener_pid=
extra_cleanup() { stop_background "$listener_pid"; }
start_connection_listener 0
port=$(head -n 1 "$scratch/ports")

new_home 1
# The first connection goes to a closed port: the window starts disconnected.
QUELLMOOR_GAME_HOST=127.0.0.1:1 start_client
focus_client_window
wait_for_main_display "To log in again, type 'connect'"
for typed in "$((port + 4294967296))" "-$((4294967296 - port))" "${port}abc"; do
  type_line "connect $typed"
  wait_for_main_display "Sorry, $typed is not a port number (they run from 1 to 65535)."
done
# The port itself connects: the listener's record shows it, after anything the lines before
# made (each was typed and answered before it).
type_line "connect $port"
one_connection() { grep -qx "connection to port $port" "$scratch/connections" 2>/dev/null; }
wait_on_client "the listener took a connection" one_connection ||
  fail "the port itself did not connect: $(cat "$scratch/connections" 2>/dev/null)"
finish_connection_listener
[ "$(cat "$scratch/connections")" = "connection to port $port"$'\n'"done" ] ||
  fail "not one connection to port $port: $(cat "$scratch/connections")"
echo ok
