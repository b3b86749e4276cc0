#!/usr/bin/env bash
# The real client against the test game server, logged in: the window made smaller than its menu
# bar (also in quick succession) and the font made bigger past 100 points draw without complaints
# from GTK, and lines typed afterwards reach the server; the close box while logged in asks the
# server first and keeps the client running; a "//debuglevel 2" and "//quit" end the client with
# its shutdown lines and exit code 0.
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

# The window made narrower and lower than its menu bar needs and back, twice, then 25 times as
# fast as xdotool can, and the font made bigger 110 times (past 100 points, a size GTK's style
# reader would take for a weight): the client takes every size it is given and draws in it, and
# GTK is never handed a size or a style it refuses.
# (The display is emptied first: every new size and font wraps all the display holds anew.)
type_line "//clear"
window_size() { xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p'; }
window_sized() { [ "$(window_size)" = "$1" ]; }
size=$(window_size)
for round in 1 2; do
  xdotool windowsize "$window" 200 150
  wait_on_client "the window at 200x150" window_sized 200x150 ||
    fail "the window is $(window_size) after a resize to 200x150"
  wait_on_client "the window drawn at 200x150" window_drawn "$window" ||
    fail "at 200x150 the window shows $(window_colours "$window") colours"
  xdotool windowsize "$window" "${size%x*}" "${size#*x}"
  wait_on_client "the window back at $size" window_sized "$size" ||
    fail "the window is $(window_size), not $size again"
done
resizes=()
for round in $(seq 25); do
  resizes+=(windowsize "$window" 200 150 windowsize "$window" "${size%x*}" "${size#*x}")
done
xdotool "${resizes[@]}"
wait_on_client "the window back at $size" window_sized "$size" ||
  fail "the window is $(window_size), not $size after 25 quick resizes"
type_line "after the sizes"
wait_for_record 'text="after the sizes\\n"'
# The client makes each size's glyphs anew, at a cost that grows with the size: the 110 steps take
# about 12 s on a busy machine and over 200 s under the sanitizers beside two busy loops on two
# cores: the step's wait has what is left of the test's budget.
xdotool key --repeat 110 --delay 5 ctrl+equal
type_line "after the fonts"
wait_limit=$test_budget wait_for_record 'text="after the fonts\\n"'
if grep -E "Gtk-CRITICAL|Theme parsing error" "$scratch/stderr"; then
  fail "GTK refused a size or a style"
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
