#!/usr/bin/env bash
# The real client under a tiling window manager (i3) on a 400x300 screen, the pointer left where
# the status display comes to lie and never moved after the client starts. The client logs in
# and its panels are laid out under the resting pointer; no tooltip comes up over the command
# line for a pointer the player never moved: the command line box and the panels show as drawn
# (a screenshot's pixels at known places), and the client shows no window but its own. Once the
# pointer moves, the status display's tooltip comes as before.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
test_screen=400x300x24
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/window_manager.bash"

new_home 1
start_window_manager i3

# The server waits before its last line, which the test waits for: by then a tooltip started
# when the panels came under the pointer (the toolkit shows one half a second after) would show.
cat > "$scratch/session.txt" <<'SCRIPT'
text Hello from the server.\n
send kvp key=login kvalue="Ana"
send hpbar hp=57 max_hp=100 mana=30 max_mana=40 move=80 max_move=80
send enemyhp enemy_name="a grey wolf" enemy_hp_percent=70
wait 2
text \e[1m\e[36mMMMM WWWW #### all drawn ####\e[0m\n
SCRIPT
start_game_server "$scratch/session.txt"
# Where the X server puts the pointer at start, the middle of the screen: i3 gives the client the
# screen less its border and title, and the status display's enemy bar comes to lie there.
xdotool mousemove 200 150
start_client
client_window_titled '^Quellmoor'
window=$found_window
wait_for_title "Quellmoor - Player Ana"
eval "$(xdotool getwindowgeometry --shell "$window")"

shot() { import -window "$window" -depth 8 "ppm:$1"; }
# Whether the screenshot shows the server's last line: pixels of the palette's bright cyan
# (40ffff), strongly covered, in the rows above the status display, where nothing else is cyan.
marker_shown() {
  require_client_running "before its last line showed"
  shot "$scratch/drawn.ppm"
  local cyan
  cyan=$(convert "$scratch/drawn.ppm" -crop "${WIDTH}x$((HEIGHT - 157))+0+0" +repage \
    -fx '(u.g > 0.78 && u.b > 0.78 && u.r < 0.4) ? 1 : 0' -format '%[fx:int(mean*w*h+0.5)]' info:)
  [ "$cyan" -ge 20 ]
}
wait_until marker_shown || fail "the server's last line never showed"

shows_no_tooltip ||
  fail "the client shows $(client_windows) windows for a pointer never moved: a tooltip"
# The command line box, the 48 rows above the status bar and the button row: white outer edges.
# Its right edge is 102 columns left of the window's; it reaches past the 60 columns left of it.
right=$((WIDTH - 102)) top=$((HEIGHT - 115)) bottom=$((HEIGHT - 68))
for at in "$right $top" "$right $((top + 24))" "$right $bottom" "$((right - 20)) $top" \
  "$((right - 60)) $top" "$((right - 20)) $bottom" "$((right - 60)) $bottom"; do
  # shellcheck disable=SC2086
  colour=$(pixel "$scratch/drawn.ppm" $at)
  [ "$colour" = FFFFFF ] || fail "the command line box's edge at ($at) is $colour, not white"
done
window_drawn "$window" || fail "the window shows $(window_colours "$window") colours"

# Moved by a pixel, still over the enemy bar, the pointer brings its tooltip.
xdotool mousemove 201 150
wait_until tooltip_shown || fail "no tooltip once the pointer moved"
if grep -E "Gtk-" "$scratch/stderr"; then
  fail "GTK complained"
fi
echo ok
