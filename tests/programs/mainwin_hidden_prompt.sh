#!/usr/bin/env bash
# The real client at password prompts (telnet DONT ECHO hides the typed text, DO ECHO shows it
# again), keys pressed with xdotool as a player presses them, three test game servers. A hidden
# prompt starts an empty line of its own, whatever the line held, and the secret typed there goes
# out alone: after text typed before the prompt came, after the last command kept selected (the
# Select Last Command setting), after a history entry walked to while connecting. When the text
# shows again the line is back as it was, and goes on from there. A password half typed when the
# server drops the connection is gone, never shown. Tab keeps the keys in the command line. A
# slow paste, and the keys typed while it waits, land on the side of the prompt they began on.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/selection.bash"

new_home 1
# Ana keeps her last command selected. An install id comes right behind each prompt: the client
# saves it at once, so once the file holds it the prompt has been handled. F5 (the text "f05")
# tells a server that the keys before it have been taken.
mkdir -p "$HOME/.Quellmoor/char_configs"
printf '<single_config>\n  <name>Ana</name>\n  <cmd_pushthrough>1</cmd_pushthrough>\n</single_config>\n' \
  >"$HOME/.Quellmoor/char_configs/Ana.cfg"
cat >"$scratch/drop.txt" <<'SCRIPT'
send kvp key=login kvalue=Ana
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=drop-prompt
await f05\n
hold
drop
SCRIPT
start_game_server "$scratch/drop.txt" drop
drop_port=$server_port
cat >"$scratch/walk.txt" <<'SCRIPT'
send kvp key=login kvalue=Bram
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=walk-prompt
await hunter2\n
text \xff\xfd\x01Password accepted.\n
SCRIPT
start_game_server "$scratch/walk.txt" walk
walk_port=$server_port
walk_server=${server_pid_of[walk]}
cat >"$scratch/session.txt" <<'SCRIPT'
send kvp key=login kvalue=Ana
await f05\n
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=first-prompt
await secret\n
text \xff\xfd\x01Password accepted.\n
await say hello\n
await password\n
text Old password: \xff\xfe\x01
send kvp key=uuid kvalue=second-prompt
await oldpass\n
text \xff\xfd\x01Password changed.\n
send kvp key=uuid kvalue=password-changed
await look\n
hold
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=paste-prompt
await pwd\n
text \xff\xfd\x01Password taken.\n
send kvp key=uuid kvalue=paste-prompt-over
await say typed, pasted before the prompt at the pace of a slow owner, typed while it waited\n
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=last-prompt
hold
text \xff\xfd\x01Password not taken.\n
send kvp key=uuid kvalue=last-prompt-over
SCRIPT
start_game_server "$scratch/session.txt"
port=$server_port
extra_cleanup() { stop_selection; }

start_client_disconnected
# From here on the log notes each time the main window hands the focus back to the command line.
type_line "//debuglevel 2"
prompt_handled() {
  grep -q "<uuid>$1</uuid>" "$HOME/.Quellmoor/quellmoor.cfg" 2>/dev/null
}
wait_for_prompt() {
  wait_on_client "it handled the prompt $1" prompt_handled "$1" ||
    fail "the client never handled the prompt $1"
}

# A password half typed when the server drops the connection is gone from the line, and so is a
# paste still waiting then: the next line typed is taken alone.
type_line "connect $drop_port"
wait_for_prompt drop-prompt
xdotool type --delay 5 -- "hunt"
xdotool key F5
wait_for_sent 'f05\n' --server drop
# A paste begun there, and a key typed while it waits, are dropped unseen when the connection
# goes before the selection's owner has answered.
own_selection --held "pasted at the prompt, which the server drops before the owner answers"
xdotool key shift+Insert
wait_for_owner asked
xdotool type --delay 5 -- "er"
wait_for_keys_taken
kill -USR1 "${server_pid_of[drop]}"
wait_for_main_display "Connection to server closed."
release_selection
wait_for_main_display "The pasted text was dropped: the password prompt it was pasted at is over."
wait_for_main_display "Keys typed at the password prompt were dropped: the prompt is over."
stop_selection
type_line "//lag"
wait_for_main_display_rather "Sorry, you're not connected to any server." \
  "Not connected: this line was not sent." "the half typed password stayed in the line after the drop"

# Text typed before the prompt came is set aside: the secret goes out alone, and the text comes
# back, the cursor at its end, once the text shows; Tab there keeps the keys in the line.
type_line "connect $port"
wait_for_title "Quellmoor - Player Ana"
xdotool type --delay 5 -- "say hel"
xdotool key F5
wait_for_prompt first-prompt
type_line "secret"
wait_for_sent 'f05\n
secret\n'
wait_for_main_display "Password accepted."
xdotool type --delay 5 -- "l"
handed_back=$(grep -c "transfer_focus_main()" "$HOME/.Quellmoor/wendle_log.txt" || true)
xdotool key Tab
xdotool type --delay 5 -- "o"
xdotool key Return
wait_for_sent 'f05\n
secret\n
say hello\n'
# Tab moved the focus nowhere: the main window handed nothing back, as it would have what a
# focus move took from the line (read before the display, which a click there would take).
[ "$(grep -c "transfer_focus_main()" "$HOME/.Quellmoor/wendle_log.txt" || true)" = "$handed_back" ] ||
  fail "Tab moved the keyboard focus out of the command line (the main window handed it back)"
# The echo of the line shows, or the keys after Tab were lost. (The line went out whole, so the
# echo is on its way: the display paces what it shows, and is read until it shows it.)
echoes_line() {
  require_client_running "while the test waited for the echo of the line typed around Tab"
  main_display=$(main_display_text)
  grep -qxF ">say hello<" <<<"$main_display"
}
wait_until echoes_line ||
  fail "the keys typed after Tab did not reach the command line: $(shown_on_main_display)"

# The last command kept selected is set aside too, and comes back selected: the old password
# goes out alone, and the next line typed replaces the command. (Nothing is read from the display
# meanwhile: a selection made there would take the command line's away.)
xdotool key ctrl+k
type_line "password"
wait_for_prompt second-prompt
type_line "oldpass"
wait_for_sent 'f05\n
secret\n
say hello\n
password\n
oldpass\n'
wait_for_prompt password-changed
type_line "look"
sent_to_main='f05\n
secret\n
say hello\n
password\n
oldpass\n
look\n'
wait_for_sent "$sent_to_main"

# A paste begun before a prompt that comes while the selection's owner takes its time: the
# pasted text, and the keys typed meanwhile before the prompt, go into the line set aside after
# what was typed before the paste; the keys typed at the prompt make the secret, which goes out
# alone, and the line comes back after the prompt. (The last command, kept selected, is emptied
# first: the owner's taking the selection would leave it in the line, unselected.)
xdotool key ctrl+k
own_selection --held "pasted before the prompt at the pace of a slow owner, "
xdotool type --delay 5 -- "say typed, "
xdotool key shift+Insert
wait_for_owner asked
xdotool type --delay 5 -- "typed while it waited"
wait_for_keys_taken
kill -USR1 "${server_pid_of[main]}"
wait_for_prompt paste-prompt
type_line "pwd"
release_selection
sent_to_main+='
pwd\n'
wait_for_sent "$sent_to_main"
wait_for_prompt paste-prompt-over
xdotool key Return
sent_to_main+='
say typed, pasted before the prompt at the pace of a slow owner, typed while it waited\n'
wait_for_sent "$sent_to_main"

# A paste begun at a prompt that is over before the owner has answered is dropped unseen, and so
# are the keys typed at the prompt meanwhile, and the window says so; the line is back as the
# prompt found it, the last command, which Enter sends again.
wait_for_prompt last-prompt
own_selection --held "pasted at the prompt, which is over before the owner has answered"
xdotool type --delay 5 -- "hun"
xdotool key shift+Insert
wait_for_owner asked
xdotool type --delay 5 -- "ter"
wait_for_keys_taken
kill -USR1 "${server_pid_of[main]}"
wait_for_prompt last-prompt-over
release_selection
xdotool key Return
sent_to_main+='
say typed, pasted before the prompt at the pace of a slow owner, typed while it waited\n'
wait_for_sent "$sent_to_main"
wait_for_main_display "The pasted text was dropped: the password prompt it was pasted at is over."
wait_for_main_display "Keys typed at the password prompt were dropped: the prompt is over."
stop_selection
# Reading the display took the selection of the last command away: the line is emptied.
xdotool key ctrl+k

# A history entry walked to while connecting, lines kept for the game behind it: the password
# goes out alone; the entry comes back, and Down the kept line, which Enter sends.
# (The line still holds //disconnect, the last command kept selected: it is emptied first.)
type_line "//disconnect"
wait_for_record "connection closed"
xdotool key ctrl+k
kill -STOP "$walk_server"
paste STRING "connect $walk_port\\nsay kept one"
xdotool key Return
wait_for_main_display \
  "The lines after that command were not entered: they are back in the command line."
xdotool key Up
stop_selection
shows_entry() {
  require_client_running "while the test waited for the line to show the history entry"
  [ "$(timeout 5 xclip -o -selection primary 2>/dev/null)" = "connect $walk_port"$'\n'"say kept one" ]
}
# Control+C copies the line as it shows, into the primary selection.
xdotool key ctrl+c
wait_until shows_entry || fail "Up did not show the pasted text from the history"
kill -CONT "$walk_server"
wait_for_prompt walk-prompt
type_line "hunter2"
wait_for_sent 'hunter2\n' --server walk
wait_for_main_display "Password accepted."
own_selection
xdotool key ctrl+c
wait_until shows_entry || fail "the entry walked to did not come back after the prompt"
xdotool key Down Return
sent_to_walk='hunter2\n
say kept one\n'
wait_for_sent "$sent_to_walk" --server walk

type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
# Nothing more reached any server to the end.
wait_for_sent 'f05\n' --server drop
wait_for_sent "$sent_to_main"
wait_for_sent "$sent_to_walk" --server walk
echo ok
