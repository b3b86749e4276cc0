#!/usr/bin/env bash
# The real client under a stacking window manager (openbox, on the test's own X server and with a
# configuration of the test's own), which keeps a window no smaller than the least size it hints.
# GTK writes size hints of its own, without that least size, also after the window is mapped;
# the client's hint must be what the manager reads from the moment of mapping on, through the
# login and every resize. So the manager refuses a 1x1 window (it gives the least size instead),
# the window takes a bigger size, a typed line reaches the server, and GTK never complains.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/window_manager.bash"

new_home 1
spy_pid=
extra_cleanup() { stop_background "$spy_pid"; }
start_window_manager openbox

cat > "$scratch/session.txt" <<'SCRIPT'
text Hello from the server.\n
send kvp key=login kvalue="Ana the Bold"
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window
# Read at once, as the manager read it when it mapped the window; from here on every value the
# hints take is recorded, as the manager sees each one.
least=$(least_size "$window")
xprop -spy -id "$window" WM_NORMAL_HINTS >"$scratch/hints" 2>&1 &
spy_pid=$!
[[ $least =~ ^([0-9]+)x([0-9]+)$ ]] || fail "the mapped window hints no least size: '$least'"
# The menu bar's eight titles need far more than 100 pixels in any font.
[ "${BASH_REMATCH[1]}" -ge 100 ] && [ "${BASH_REMATCH[2]}" -ge 1 ] ||
  fail "the least size hinted, $least, is not the menu bar's"
wait_for_record "versioninfo"
wait_for_title "Quellmoor - Player Ana"
[ "$(least_size "$window")" = "$least" ] ||
  fail "after the login the window hints '$(least_size "$window")', not $least"

# Asked for 1x1, the manager keeps the window at the least size hinted.
size_other_than() { [ "$(window_size "$window")" != "$1" ]; }
before=$(window_size "$window")
xdotool windowsize "$window" 1 1
wait_on_client "the manager's answer to 1x1" size_other_than "$before" ||
  fail "the window stays $before after asking for 1x1"
[ "$(window_size "$window")" = "$least" ] ||
  fail "asked for 1x1, the manager gave $(window_size "$window"); the least size hinted is $least"
# A size above the least is taken.
xdotool windowsize "$window" 700 500
size_is() { [ "$(window_size "$window")" = "$1" ]; }
wait_on_client "the window at 700x500" size_is 700x500 ||
  fail "the window is $(window_size "$window") after asking for 700x500"
type_line "say at my least and beyond"
wait_for_sent 'say at my least and beyond\n'

[ "$(least_size "$window")" = "$least" ] ||
  fail "after the resizes the window hints '$(least_size "$window")', not $least"
stop_background "$spy_pid"
spy_pid=
seen=$(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' "$scratch/hints" | sort -u)
[ "$seen" = "$least" ] || fail "the least size hinted took the values: $seen"
if grep -E "Gtk-CRITICAL|Gtk-WARNING" "$scratch/stderr"; then
  fail "GTK complained"
fi
echo ok
