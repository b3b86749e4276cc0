#!/usr/bin/env bash
# The real client at a password prompt (the server hides the typed text), keys pressed with
# xdotool as a player presses them: Control+C never copies the hidden text and, on the emptied
# line, sends the interrupt byte; Control+Shift with +, -, [, ] and 9 change the channel window
# and input heights and the main scroll bar, which the character's file holds after "//quit".
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
# Telnet DONT ECHO (IAC DONT ECHO) hides the typed text. An install id comes right behind the
# prompt: the client saves it at once, so once the file holds it the prompt has been handled.
cat > "$scratch/session.txt" <<'SCRIPT'
text Hello from the server.\n
send kvp key=login kvalue="Ana the Bold"
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=after-the-prompt
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_title "Quellmoor - Player Ana"
prompt_handled() { grep -q '<uuid>after-the-prompt</uuid>' "$HOME/.Quellmoor/quellmoor.cfg" 2>/dev/null; }
wait_on_client "it handled the password prompt" prompt_handled ||
  fail "the client never handled the password prompt"

xdotool type --delay 5 -- "hunter2"
xdotool key ctrl+c
xdotool key ctrl+k ctrl+c
# The interrupt byte shows that the keys before it have been handled; nothing went before it.
wait_for_sent '\x03\n'
for selection in primary clipboard; do
  got=$(timeout 20 xclip -o -selection "$selection" 2>/dev/null || true)
  [ "$got" != "hunter2" ] || fail "the hidden text reached the $selection selection"
done

# Channel window 25 -> 35 -> 30, input 48 -> 72 -> 60 (the player's keys: Control, Shift and
# the = - ] [ and 9 keys), the main scroll bar off.
xdotool key --delay 30 ctrl+shift+equal ctrl+shift+KP_Add ctrl+shift+minus \
  ctrl+shift+bracketright ctrl+shift+bracketright ctrl+shift+bracketleft ctrl+shift+9

type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"

# Nor after it, to the end of the session.
wait_for_sent '\x03\n'
file="$HOME/.Quellmoor/char_configs/Ana.cfg"
[ -f "$file" ] || fail "no settings file for Ana"
for line in "<channel_window_height>30</channel_window_height>" \
            "<input_height>60</input_height>" "<mw_scrollbar_enable>0</mw_scrollbar_enable>"; do
  grep -qF "$line" "$file" || fail "settings file lacks $line: $(cat "$file")"
done
echo ok
