#!/usr/bin/env bash
# The window's close box (a WM_DELETE_WINDOW message, as a window manager sends it): while a
# character is logged in it asks the server with "quit -check" and shows "Logoff Warning", whose
# "&Exit Program" ends the client without logging off (the character's settings are saved);
# while disconnected the client ends at once, without a dialog. Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
cat > "$scratch/session.txt" <<'SCRIPT'
text Hello from the server.\n
send kvp key=login kvalue="Ana the Bold"
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_title "Quellmoor - Player Ana"
click_close_box
wait_for_record 'text="quit -check\\n"'
client_window_titled '^Logoff Warning$'
dialog=$found_window
xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
xdotool key alt+e
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after Exit Program"
# Nothing follows the question: Exit Program does not log the character off. (Compared once
# the record holds all the client sent before its end.)
wait_for_sent 'quit -check\n'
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
