#!/usr/bin/env bash
# The real client against two test game servers: when the first closes the connection, the
# player types "connect <port>" and the client connects to the second. A diversion into a popup
# window that does not exist, then the disconnect and the reconnect, leave the client working;
# lines typed while disconnected go nowhere; "//disconnect" closes the session and "quit"
# (disconnected) ends the program with code 0.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
cat > "$scratch/second.txt" <<'SCRIPT'
send kvp key=login kvalue=Bram
text Second server.\n
SCRIPT
start_game_server "$scratch/second.txt" second
second_port=$server_port

cat > "$scratch/first.txt" <<'SCRIPT'
send kvp key=login kvalue=Ana
text ;sdivert;nosuchpopup;edivert;Diverted text.\n
await bye\n
close
SCRIPT
start_game_server "$scratch/first.txt"
start_client
focus_client_window '^Quellmoor - Player Ana$'
type_line "bye"
wait_for_record "closes the connection"
# The title goes back to the plain name once the client shows itself disconnected.
wait_for_title "Quellmoor"

type_line "say lost"
type_line "connect $second_port"
wait_for_record "service=versioninfo" second
type_line "say again"
# The line typed while disconnected went to neither server.
wait_for_sent 'say again\n' --server second
wait_for_sent 'bye\n'

type_line "//disconnect"
wait_for_record "connection closed" second
wait_for_title "Quellmoor"
type_line "quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
echo ok
