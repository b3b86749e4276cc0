#!/usr/bin/env bash
# The real client at password prompts of a test server (telnet DONT ECHO hides the typed text, DO
# ECHO shows it again), driven with xdotool as a player drives it, at the prompts' edges and
# beside the line. The font made bigger and smaller in the middle of a secret (Control+= and
# Control+-) leaves the secret whole.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
# An install id comes right behind each prompt and each end of one (see wait_for_install_id).
cat >"$scratch/session.txt" <<'SCRIPT'
send kvp key=login kvalue=Ana
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=font-prompt
await Abc123\n
text \xff\xfd\x01Password accepted.\n
send kvp key=uuid kvalue=font-prompt-over
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window

# The font bigger and smaller in the middle of the secret: it goes out whole, not as dots.
wait_for_install_id font-prompt
xdotool type --delay 5 -- "Abc"
xdotool key ctrl+equal
xdotool type --delay 5 -- "12"
xdotool key ctrl+minus
xdotool type --delay 5 -- "3"
xdotool key Return
sent='Abc123\n'
wait_for_sent "$sent"
wait_for_install_id font-prompt-over

type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
wait_for_sent "$sent"
echo ok
