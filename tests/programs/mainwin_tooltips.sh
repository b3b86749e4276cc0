#!/usr/bin/env bash
# The real client's panel tooltips on a screen of its own without a window manager, where the
# main window lies at the top left corner at 984 x 728. A pointer that comes to a panel by moving
# brings the panel's tooltip though it stops at once: warped onto the hp bar from outside the
# window, where it rested since before the start; flicked from the text view onto the status
# bar's ping field in two motion events; warped from the text view onto the hp bar. A pointer at
# rest where a hint button with a tooltip comes gets no tooltip until it moves.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
# After the player's "rest" the server puts up a hint button with a tooltip where the pointer
# rests, and waits long enough for a tooltip to come (the toolkit shows one half a second after
# the pointer stops) before it fills the hp bar, which tells the test that the wait is over.
cat > "$scratch/session.txt" <<'SCRIPT'
text Hello from the server.\n
send kvp key=login kvalue="Ana"
send hpbar hp=57 max_hp=100 mana=30 max_mana=40 move=80 max_move=80
await rest\n
send hint button_number=1 display_string="Look" action_string=look tt_string="Look around"
wait 2
send hpbar hp=100 max_hp=100 mana=30 max_mana=40 move=80 max_move=80
SCRIPT
start_game_server "$scratch/session.txt"
xdotool mousemove 1200 900
start_client
focus_client_window
wait_for_title "Quellmoor - Player Ana"
# The hp bar, 57 % filled in dark red (a white line beyond), the ping field at the status bar's
# right end, and the first hint button's place in the column right of the text view.
hp_bar=(200 602) other_hp_bar=(230 602) hp_bar_end=(290 602) ping=(840 671) text_view=(500 300)
hint_button=(930 56) hint_button_nudged=(931 56)
# shows_colour X Y RRGGBB: whether the window shows the colour at the place.
shows_colour() {
  require_client_running "while the test waited for its window to show $3 at ($1 $2)"
  import -window "$window" -depth 8 "ppm:$scratch/shot.ppm"
  [ "$(pixel "$scratch/shot.ppm" "$1" "$2")" = "$3" ]
}
wait_until shows_colour "${hp_bar[@]}" 800000 ||
  fail "the hp bar at (${hp_bar[*]}) is $(pixel "$scratch/shot.ppm" "${hp_bar[@]}")"

# A tooltip comes half a second after the pointer stops; under the sanitizers, with two busy
# loops on two cores, the test saw one come within 1.4 s of the move. A tooltip held back fails
# its step after this many seconds rather than at the limit of the test's waits.
tooltip_wait=${QM_WAIT_LIMIT:-20}
# move_pointer_to_tooltip WHAT X Y [X Y]...: moves the pointer through the places of the window in
# one go, as a flick does, and stops there; then waits for the tooltip.
move_pointer_to_tooltip() {
  local what=$1 moves=() wait_limit=$tooltip_wait
  shift
  while [ $# -gt 0 ]; do
    moves+=(mousemove --window "$window" "$1" "$2")
    shift 2
  done
  xdotool "${moves[@]}"
  wait_until tooltip_shown || fail "no tooltip within $wait_limit s after $what"
}
# GTK keeps a tooltip that has hidden for half a second, during which the next panel's tooltip
# comes at once, and then drops it with its window and with a tooltip about to come: a pointer
# that stopped on a panel in the last 60 ms of that half second gets no tooltip until it moves,
# in any GTK program (the test met that when a loaded machine slowed its next move). After the
# pointer has left a tooltip for the text view, the next move waits until GTK has dropped it.
leave_to_text_view() {
  xdotool mousemove --window "$window" "${text_view[@]}"
  wait_until shows_no_tooltip || fail "the tooltip stays over the text view"
  wait_until holds_no_tooltip_window || fail "GTK keeps the hidden tooltip's window"
}
# Whether none of the client's windows, shown or not, is a tooltip's.
holds_no_tooltip_window() {
  require_client_running "while the test waited for the hidden tooltip to go"
  local id
  for id in $(xdotool search --pid "$client_pid" 2>/dev/null); do
    xprop -id "$id" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_TOOLTIP &&
      return 1
  done
  return 0
}

move_pointer_to_tooltip "a warp from outside the window onto the hp bar" "${hp_bar[@]}"
leave_to_text_view
move_pointer_to_tooltip "a flick from the text view onto the ping field" 700 500 "${ping[@]}"
leave_to_text_view
move_pointer_to_tooltip "a warp from the text view onto the hp bar" "${other_hp_bar[@]}"

# A button comes under a pointer at rest: no tooltip until the pointer moves.
xdotool mousemove --window "$window" "${hint_button[@]}"
wait_until shows_no_tooltip || fail "the hp bar's tooltip stays over the hint buttons' column"
type_line rest
wait_until shows_colour "${hp_bar_end[@]}" 800000 || fail "the hp bar was never filled"
shows_no_tooltip ||
  fail "the client shows $(client_windows) windows after a button came under a resting pointer"
move_pointer_to_tooltip "a nudge over the button that came" "${hint_button_nudged[@]}"
echo ok
