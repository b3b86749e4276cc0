#!/usr/bin/env bash
# The real client at password prompts of a test server (telnet DONT ECHO hides the typed text, DO
# ECHO shows it again), driven with xdotool as a player drives it, at the prompts' edges and
# beside the line. The font made bigger and smaller in the middle of a secret (Control+= and
# Control+-) leaves the secret whole. With the X server repeating held keys, as a player's does,
# a key held across either edge of a prompt repeats no further there: a letter held as the
# prompt ends, or as it comes, Enter held after the secret and Backspace held as the prompt ends
# reach nothing on the other side, and the line set aside comes back whole. A sequence of the
# input method pending at Enter (Control+Shift+U and a code, a dead key) is finished before the
# line goes out, hidden and shown, and the next line goes out whole. Keypad walking sends nothing
# into a prompt, and the window says why; with Num Lock on the keypad types digits into the
# secret. A line typed after the secret's Enter, while the server checks it, is dropped unseen,
# and the window says how many keys it dropped, Up and Down counted as any other
# (lib/password_checked.bash).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/password_checked.bash"

new_home 1
# An install id comes right behind each prompt and each end of one (see wait_for_install_id);
# the test lets the session go on past each hold when it is ready, or presses F5 (the text "f05")
# once the keys before it have been taken.
cat >"$scratch/session.txt" <<'SCRIPT'
send kvp key=login kvalue=Ana
await f05\n
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=font-prompt
await Abc123\n
text \xff\xfd\x01Password accepted.\n
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=end-prompt
hold
text \xff\xfd\x01No password after all.\n
send kvp key=uuid kvalue=end-prompt-over
await look\n
hold
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=start-prompt
await pw\n
text \xff\xfd\x01Password accepted.\n
send kvp key=uuid kvalue=start-prompt-over
await look again\n
await f05\n
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=enter-prompt
await pw\n
hold
text \xff\xfd\x01Password accepted.\n
send kvp key=uuid kvalue=enter-prompt-over
await say kept\n
await f05\n
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=erase-prompt
hold
text \xff\xfd\x01No password after all.\n
send kvp key=uuid kvalue=erase-prompt-over
await say hello\n
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=unicode-prompt
await pwA\n
text \xff\xfd\x01Password accepted.\n
send kvp key=uuid kvalue=unicode-prompt-over
await xyz\n
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=dead-key-prompt
await pw'\n
text \xff\xfd\x01Password accepted.\n
send kvp key=uuid kvalue=dead-key-prompt-over
await xyz\n
await f05\n
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=keypad-prompt
await pin1\n
text \xff\xfd\x01Password accepted.\n
send kvp key=uuid kvalue=keypad-prompt-over
await south\n
SCRIPT
printf '%s\n' "${password_checked_session[@]}" >>"$scratch/session.txt"
start_game_server "$scratch/session.txt"
go_on() { kill -USR1 "${server_pid_of[main]}"; }
# A dead key of the player's layout, on a key the test server's keyboard leaves free.
free_key=$(xmodmap -pke | awk 'NF == 3 && $2 > 8 && !free { free = $2 } END { print free }')
xmodmap -e "keycode $free_key = dead_acute"
start_client
focus_client_window
wait_for_title "Quellmoor - Player Ana"
# From here on the log tells each repeat of a held key that the command line takes, and each it
# stops at a prompt's edge.
type_line "//debuglevel 2"
log="$HOME/.Quellmoor/wendle_log.txt"
xdotool key F5
sent='f05\n'
# type_before_prompt TEXT ID: types TEXT, then F5, at which the server sends a prompt with the
# install id ID behind it; waits until the client has handled it.
type_before_prompt() {
  xdotool type --delay 5 -- "$1"
  xdotool key F5
  expect_sent f05
  wait_for_install_id "$2"
}

# The font bigger and smaller in the middle of the secret: it goes out whole, not as dots.
wait_for_install_id font-prompt
xdotool type --delay 5 -- "Abc"
xdotool key ctrl+equal
xdotool type --delay 5 -- "12"
xdotool key ctrl+minus
xdotool type --delay 5 -- "3"
xdotool key Return
expect_sent "Abc123"

# Held keys. The X server repeats a held key only while the test holds one: a key typed on a
# loaded machine may reach it after the repeat delay, and would be typed twice.
repeats_taken() { grep -c "a held key repeats\." "$log" || true; }
repeats_stopped() { grep -c "a held key's repeat stopped" "$log" || true; }
hold_key() {
  xset r on
  xdotool keydown "$1"
}
release_key() {
  xdotool keyup "$1"
  xset r off
}
# wait_for_repeats_taken: waits (bounded) until the key held has repeated twice more where it
# went down.
wait_for_repeats_taken() {
  local goal=$(($(repeats_taken) + 2))
  repeated() { [ "$(repeats_taken)" -ge "$1" ]; }
  wait_on_client "the held key repeated" repeated "$goal" ||
    fail "the held key did not repeat (the log tells $(repeats_taken) repeats taken)"
}
# expect_repeats_stopped WHAT: from now on, past the edge, the key held repeats no further: waits
# (bounded) until three of its repeats have been stopped; one taken fails the test at once.
expect_repeats_stopped() {
  local taken stopped
  taken=$(repeats_taken)
  stopped=$(repeats_stopped)
  stopped_or_taken() {
    [ "$(repeats_taken)" -eq "$1" ] || fail "$3: the held key repeated past the edge"
    [ "$(repeats_stopped)" -ge $(($2 + 3)) ]
  }
  wait_on_client "the held key's repeats stopped" stopped_or_taken "$taken" "$stopped" "$1" ||
    fail "$1: the held key's repeats were not stopped"
}

# A letter held as the prompt ends types nothing in the line that shows.
wait_for_install_id end-prompt
xdotool type --delay 5 -- "abc"
hold_key z
wait_for_repeats_taken
go_on
wait_for_install_id end-prompt-over
expect_repeats_stopped "a letter held as the prompt ended"
release_key z
type_line "look"
expect_sent "look"

# A letter held as the prompt comes types nothing into the secret, which goes out alone.
xdotool type --delay 5 -- "say "
hold_key q
wait_for_repeats_taken
go_on
wait_for_install_id start-prompt
expect_repeats_stopped "a letter held as the prompt came"
release_key q
type_line "pw"
expect_sent "pw"
wait_for_install_id start-prompt-over
# The line is back with what the held letter typed before the prompt.
xdotool key ctrl+k
type_line "look again"
expect_sent "look again"

# Enter held after the secret enters nothing more, neither at the prompt nor once it is over,
# when the line set aside is back.
type_before_prompt "say kept" enter-prompt
xdotool type --delay 5 -- "pw"
hold_key Return
expect_sent "pw"
expect_repeats_stopped "Enter held after the secret, while the server checks it"
go_on
wait_for_install_id enter-prompt-over
expect_repeats_stopped "Enter held after the secret, once the prompt was over"
release_key Return
wait_for_sent "$sent"
xdotool key Return
expect_sent "say kept"

# Backspace held as the prompt ends erases nothing of the line set aside.
type_before_prompt "say hello" erase-prompt
xdotool type --delay 5 -- "pwd"
hold_key BackSpace
wait_for_repeats_taken
go_on
wait_for_install_id erase-prompt-over
expect_repeats_stopped "Backspace held as the prompt ended"
release_key BackSpace
xdotool key Return
expect_sent "say hello"

# A sequence of the input method pending at Enter (Control+Shift+U and a code, a dead key) is
# finished before the line goes out, hidden and shown; the next line goes out whole.
wait_for_install_id unicode-prompt
xdotool type --delay 5 -- "pw"
xdotool key ctrl+shift+u
xdotool type --delay 5 -- "41"
xdotool key Return
expect_sent "pwA"
wait_for_install_id unicode-prompt-over
type_line "xyz"
expect_sent "xyz"
wait_for_install_id dead-key-prompt
xdotool type --delay 5 -- "pw"
xdotool key dead_acute Return
expect_sent "pw'"
wait_for_install_id dead-key-prompt-over
type_line "xyz"
expect_sent "xyz"
xdotool type --delay 5 -- "say a"
xdotool key ctrl+shift+u
xdotool type --delay 5 -- "41"
xdotool key Return
expect_sent "say aA"
type_line "xyz"
expect_sent "xyz"
xdotool type --delay 5 -- "say b"
xdotool key dead_acute Return
expect_sent "say b'"
type_line "xyz"
expect_sent "xyz"

# Keypad walking (on, as it is by default) sends no direction into a password prompt, where it
# would go out as the answer: keypad 1 held (its repeats taken) and keypad 2 pressed, with Num
# Lock off and the X server repeating keys, send nothing, and the main display says why once. With
# Num Lock on, keypad 1 types its digit into the secret, which goes out whole. Once the prompt is
# over, keypad 2 walks south again.
xdotool key F5
expect_sent f05
wait_for_install_id keypad-prompt
xdotool type --delay 5 -- "pin"
hold_key KP_End
wait_for_repeats_taken
xdotool keyup KP_End
xdotool key KP_Down
xset r off
xdotool key Num_Lock
xdotool key KP_End
xdotool key Num_Lock
xdotool key Return
expect_sent "pin1"
refusal="The walking command was not sent, because the game is asking for a password; none is sent \
until the password prompt is over."
wait_for_main_display "$refusal"
[ "$(grep -cxF -- "$refusal" <<<"$main_display")" = 1 ] ||
  fail "the main display does not say once why the keypad sent nothing: $main_display"
wait_for_install_id keypad-prompt-over
xdotool key KP_Down
expect_sent "south"

keys_while_password_checked

type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
wait_for_sent "$sent"
echo ok
