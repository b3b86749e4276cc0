#!/usr/bin/env bash
# The real client against the test game server: lines and keys typed into the main window (as a
# player types them, with xdotool) reach the server, or are the client's own commands; a
# "//debuglevel 2" and "//quit" end the client with its shutdown lines and exit code 0.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
cat > "$scratch/session.txt" <<'SCRIPT'
text Hello from the server.\n
send kvp key=login kvalue="Ana the Bold"
text \e[1;31mRed alert.\e[0m\n
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_record "versioninfo"
wait_for_title "Quellmoor - Player Ana"

type_line "say hi"
type_line " //quit"
type_line "//foo"
type_line "//pin"
type_line "//echo not sent"
xdotool key KP_Up
xdotool key F5 shift+F5 alt+F5 ctrl+shift+F5
xdotool key ctrl+c ctrl+backslash
type_line "last line"
wait_for_record 'text="last line\\n"'

sent=$(grep '^packet service=text_block' "$scratch/record" | sed 's/.* text="\(.*\)" payload=.*/\1/')
expected='say hi\n
 //quit\n
//foo\n
north\n
f05\n
sf05\n
af05\n
cf05\n
\x03\n
\x1a\n
last line\n'
if [ "$sent" != "$expected" ]; then
  echo "sent lines differ:"; diff <(echo "$expected") <(echo "$sent") || true
  fail "typed input"
fi

# The close box while logged in asks the server first and keeps the client running.
click_close_box
wait_for_record 'text="quit -check\\n"'
kill -0 "$client_pid" || fail "the close box ended the client while logged in"
client_window_titled '^Logoff Warning$'
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

type_line "//debuglevel 2"
type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
log="$HOME/.Quellmoor/wendle_log.txt"
for line in "vesk_mw system_shutdown_handler." "vesk_mw::shutdown flag 20." \
            "vesk_mw::shutdown - requested exit" \
            "vesk_mw::shutdown - exit forced to prevent hang due to close dialogs."; do
  grep -qF "$line" "$log" || fail "log lacks '$line'"
done
echo ok
