#!/usr/bin/env bash
# The real client against test game servers, keys pressed with xdotool as a player presses them,
# a server held with SIGSTOP while the client connects to it. The lines the client keeps in the
# command line after a connect are never lost nor sent unasked: Up while connecting and Down
# once logged in bring them back, and Enter sends them once; a password typed at a hidden prompt
# goes out alone, exactly as typed, and the kept line comes back after it; "//quit" on a line
# after kept lines ends the client. A line typed while connecting is not echoed as sent: the
# display says it was not sent. "//disconnect" while connecting ends the attempt: the server's
# later answer logs nobody in.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/selection.bash"

new_home 1
# Telnet DONT ECHO hides the typed text, DO ECHO shows it again. An install id comes right behind
# the prompt: the client saves it at once, so once the file holds it the prompt has been handled.
cat > "$scratch/prompt.txt" <<'SCRIPT'
text Enter your password.\n\xff\xfe\x01
send kvp key=uuid kvalue=after-the-prompt
await secret\n
text \xff\xfd\x01Password accepted.\n
send kvp key=login kvalue=Bram
SCRIPT
start_game_server "$scratch/prompt.txt" prompt
prompt_port=$server_port
start_login_server Ana
port=$server_port
server=${server_pid_of[main]}
extra_cleanup() { stop_selection; }

start_client_disconnected
put_back="The lines after that command were not entered: they are back in the command line."

# Up while the connection is being made shows the pasted text from the history; Down once the
# session is up and logged in brings the kept line back, and Enter sends it once.
kill -STOP "$server"
paste STRING "connect $port\\nsay p4 kept"
xdotool key Return
wait_for_main_display "$put_back"
xdotool key Up
# Control+C copies the line as it shows, into the primary selection: the pasted text once Up has
# been taken, before the server goes on.
stop_selection
xdotool key ctrl+c
shows_history_entry() {
  require_client_running "while the test waited for the line to show the history entry"
  [ "$(timeout 5 xclip -o -selection primary 2>/dev/null)" = "connect $port"$'\n'"say p4 kept" ]
}
wait_until shows_history_entry || fail "Up did not show the pasted text from the history"
kill -CONT "$server"
wait_for_title "Quellmoor - Player Ana"
xdotool key Down Return
type_line "say p4 after"
wait_for_sent 'say p4 kept\n
say p4 after\n'

# The prompt hides the typed text while a line is kept: the password goes out alone, and the
# kept line comes back with the login.
type_line "//disconnect"
wait_for_record "connection closed"
paste STRING "connect $prompt_port\\nsay p10 one"
xdotool key Return
prompt_handled() {
  grep -q '<uuid>after-the-prompt</uuid>' "$HOME/.Quellmoor/quellmoor.cfg" 2>/dev/null
}
wait_on_client "it handled the password prompt" prompt_handled ||
  fail "the client never handled the password prompt"
type_line "secret"
wait_for_sent 'secret\n' --server prompt
wait_for_title "Quellmoor - Player Bram"
xdotool key Return
wait_for_sent 'secret\n
say p10 one\n' --server prompt

# While a connection is being made a typed line is not sent, and not echoed as if it were.
type_line "//disconnect"
wait_for_record "connection closed" prompt
kill -STOP "$server"
type_line "connect $port"
type_line "say p2 typed"
line_answered() {
  require_client_running "while the test waited for the typed line's answer"
  main_display=$(main_display_text)
  grep -qF -e "Not connected: this line was not sent." -e ">say p2 typed<" <<<"$main_display"
}
wait_until line_answered || fail "the typed line was not answered: $main_display"
if grep -qF ">say p2 typed<" <<<"$main_display"; then
  fail "the line not sent was echoed as sent: $main_display"
fi

# //disconnect ends the attempt: once the server goes on, it sees the connection end and logs
# nobody in. The lines after it are kept.
paste STRING "//disconnect\\nsay p7 one\\nsay p7 two"
xdotool key Return
wait_for_main_display "Disconnecting."
kill -CONT "$server"
attempt_ended() {
  require_client_running "while the test waited for the end of the attempt"
  [ "$(grep -c '^# connection closed' "$scratch/record")" -ge 2 ] ||
    [ "$(grep -c '^# authenticated ' "$scratch/record")" -ge 2 ]
}
wait_until attempt_ended || fail "the server never saw the attempt end: $(cat "$scratch/record")"
[ "$(grep -c '^# authenticated ' "$scratch/record")" = 1 ] ||
  fail "the attempt went on after //disconnect: $(cat "$scratch/record")"
[ "$(xdotool getwindowname "$window")" = Quellmoor ] ||
  fail "the title is '$(xdotool getwindowname "$window")' after //disconnect while connecting"

# The kept lines stay while no session is up; //quit on a line after them ends the client.
kept="Not connected: these lines were not sent, and stay in the command line."
xdotool key Return
wait_for_main_display "$kept"
xdotool key ctrl+Return
type_line "//quit"
quit_taken() {
  client_is_running || return 0
  main_display=$(main_display_text)
  [ "$(grep -cF -- "$kept" <<<"$main_display")" -ge 2 ]
}
wait_until quit_taken || fail "//quit after the kept lines was not answered: $main_display"
client_is_running && fail "//quit after the kept lines did not end the client: $main_display"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
wait_for_sent 'say p4 kept\n
say p4 after\n'
wait_for_sent 'secret\n
say p10 one\n' --server prompt
echo ok
