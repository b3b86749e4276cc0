#!/usr/bin/env bash
# The window's close box (a WM_DELETE_WINDOW message, as a window manager sends it): while a
# character is logged in it asks the server with "quit -check" and shows "Logoff Warning", whose
# "&Exit Program" ends the client without logging off (the character's settings are saved);
# while disconnected the client ends at once, without a dialog. The keyboard picks only what
# loses nothing: Return and Space in "Logoff Warning", and in "Disconnect Warning" (File /
# Disconnect), log the character off and leave the client running (this server never logs the
# character off; demo_close_window.sh has one that does, after which the close box's Logoff ends
# the client), letters typed into the dialog pick nothing, and Escape only hides it.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/menus.bash"

new_home 1
cat > "$scratch/session.txt" <<'SCRIPT'
text Hello from the server.\n
send kvp key=login kvalue="Ana the Bold"
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_title "Quellmoor - Player Ana"

# focus_dialog TITLE: waits (bounded) for the dialog and gives it the keyboard, as a window
# manager gives it to a new window.
focus_dialog() {
  client_window_titled "^$1\$"
  xdotool windowfocus --sync "$found_window" 2>/dev/null || xdotool windowfocus "$found_window"
}
quit_check='quit -check\n'
# The log-off lines of "Logoff Warning" and of "Disconnect Warning", one packet each.
forced_logoff='\n
recall\n
quit -f\n
recall\n
quit -f\n'
logoff='\n
recall\n
quit\n
recall\n
quit\n'
for keys in Return "e x i t space"; do
  mark=$(record_mark)
  click_close_box
  focus_dialog "Logoff Warning"
  # shellcheck disable=SC2086 # one key a word
  xdotool key $keys
  wait_for_sent "$quit_check
$forced_logoff" --since "$mark"
  wait_until dialog_gone "Logoff Warning" || fail "'Logoff Warning' stayed up after $keys"
done
# Escape only hides it; what comes next is the next dialog's.
mark=$(record_mark)
click_close_box
focus_dialog "Logoff Warning"
xdotool key Escape
wait_until dialog_gone "Logoff Warning" || fail "'Logoff Warning' stayed up after Escape"
expected=$quit_check
for key in Return space; do
  focus_client_window "^Quellmoor - Player Ana$"
  menu_keys alt+f d
  focus_dialog "Disconnect Warning"
  xdotool key "$key"
  expected="$expected
$logoff"
  wait_for_sent "$expected" --since "$mark"
  wait_until dialog_gone "Disconnect Warning" || fail "'Disconnect Warning' stayed up after $key"
done

mark=$(record_mark)
click_close_box
focus_dialog "Logoff Warning"
xdotool key alt+e
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after Exit Program"
# Nothing follows the question: Exit Program does not log the character off. (Compared once
# the record holds all the client sent before its end.)
wait_for_sent "$quit_check" --since "$mark"
[ -f "$HOME/.Quellmoor/char_configs/Ana.cfg" ] || fail "settings not saved at exit"
stop_game_servers

# Disconnected: nothing listens on the port any more.
new_home 2
start_client
wait_for_window
window=$(xdotool search --all --onlyvisible --pid "$client_pid" --name '^Quellmoor$' | head -1)
click_close_box
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after the close box while disconnected"
echo ok
