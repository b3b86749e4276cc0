#!/usr/bin/env bash
# The real client under a stacking window manager (openbox, on the test's own X server and with a
# configuration of the test's own), which keeps a window no smaller than the least size it hints.
# GTK writes size hints of its own, without that least size, also after the window is mapped;
# the client's hint must be what the manager keeps once the window is up, through the login and
# every resize. So the manager refuses a 1x1 window (it gives the least size instead),
# the window takes a bigger size, a typed line reaches the server, and GTK never complains. Nor
# does the manager give the window more than the screen, which it hints as its largest size.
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
# The menu bar's eight titles need far more than 100 pixels in any font.
bar_sized() {
  least=$(least_size "$window")
  [[ $least =~ ^([0-9]+)x([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -ge 100 ] &&
    [ "${BASH_REMATCH[2]}" -ge 1 ]
}
# Right after the map GTK may write its own hints once more (no least size of the frame's: 0 x 0),
# and the client writes the bar's back as the notice of that write reaches it. On two busy cores
# in the sanitizer build a read at once caught GTK's (1 run in 15), and the manager itself, which
# reads the hints again at each change, ends with the client's. So the first read waits for the
# bar's size; from then on every value the hints take is recorded, as the manager sees each one.
wait_on_client "the menu bar's least size hinted" bar_sized ||
  fail "the least size hinted, '$least', is not the menu bar's"
xprop -spy -id "$window" WM_NORMAL_HINTS >"$scratch/hints" 2>&1 &
spy_pid=$!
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

# Asked for 20000 x 20000 from the screen's size (where the manager's maximise puts it) by a
# tool, a script or a manager restoring a mistaken geometry, the window is held to the screen,
# whose size it hints as its largest: the session holds, a line typed at once reaches the server
# within 3 s, and the X server's peak memory grows by no more than a screen's worth.
largest_size() {
  xprop -id "$1" WM_NORMAL_HINTS 2>/dev/null |
    sed -n 's/.*maximum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p'
}
xdotool windowsize "$window" 1280 1024
wait_on_client "the window at 1280x1024" size_is 1280x1024 ||
  fail "the window is $(window_size "$window") after asking for 1280x1024"
mark=$(record_mark)
type_line "say as large as the screen"
wait_for_sent 'say as large as the screen\n' --since "$mark"
mark=$(record_mark)
x_peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$xvfb_pid/status"; }
# The peak so far is forgotten (where the system lets it be), so that the one measured is this
# step's.
{ echo 5 >"/proc/$xvfb_pid/clear_refs"; } 2>/dev/null || true
x_before=$(x_peak_kb)
xdotool windowsize "$window" 20000 20000
type_line "say far beyond the screen"
sent_far_beyond() { [ "$(sent_view main "$mark" "" "")" = 'say far beyond the screen\n' ]; }
# (A slowed run, QM_SLOW_CLIENT, runs the client a quarter of the time and records late.)
within=3
[ -z "$slow_client" ] || within=$((4 * within + ${slow_client%.*} + 1))
wait_limit=$within wait_on_client "the line typed at 20000 x 20000" sent_far_beyond ||
  fail "a line typed into the window asked for 20000 x 20000 did not reach the server within" \
    "$within s"
[ "$(window_size "$window")" = 1280x1024 ] ||
  fail "asked for 20000x20000, the window is $(window_size "$window"), not the screen's 1280x1024"
x_grown=$(($(x_peak_kb) - x_before))
[ "$x_grown" -le $((1280 * 1024 * 4 / 1024)) ] ||
  fail "asked for 20000x20000, the window made the X server's peak memory grow by $x_grown kB"
record_holds "# connection closed" "$scratch/record" 1 &&
  fail "the connection closed at 20000x20000: $(cat "$scratch/record")"
[ "$(largest_size "$window")" = 1280x1024 ] ||
  fail "the window hints '$(largest_size "$window")' as its largest size, not 1280x1024"

[ "$(least_size "$window")" = "$least" ] ||
  fail "after the resizes the window hints '$(least_size "$window")', not $least"
stop_background "$spy_pid"
spy_pid=
taken=$(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p' "$scratch/hints")
seen=$(sort -u <<<"$taken")
[ "$seen" = "$least" ] ||
  fail "the least size hinted took the values: $seen (in order: $(uniq <<<"$taken" | tr '\n' ' '))"
if grep -E "Gtk-CRITICAL|Gtk-WARNING" "$scratch/stderr"; then
  fail "GTK complained"
fi
echo ok
