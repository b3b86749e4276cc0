#!/usr/bin/env bash
# The real main window made far larger than at start, on a 3840 x 2160 screen without a window
# manager; the screen is 1280 x 1024 when the client starts and grows to 3840 x 2160 once it runs
# (a larger monitor plugged in), and the memory the client shares with the X server for painting
# follows it (else most of a large window's paint would go through the connection). At 3840 x 2160 the main display shows its newest lines as at 984 x 728 (its bottom
# left corner holds the same pixels at both sizes: the text stands at the bottom left, its lines
# too short to wrap). Back at 984 x 728 the client has given back what the large size took: it
# holds at most 35 MB more than before (the background bitmap, which only grows, included) and
# maps little shared memory. Asked for 10000 x 10000, larger than the screen, the window takes
# the screen's size and costs no more than at it, and a line typed afterwards reaches the server
# on the same connection; when the screen shrinks back to 1280 x 1024 (the larger monitor
# unplugged), the window follows it and hints its size as the largest.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

stop_private_display
start_private_display -screen 0 3840x2160x24
# The screen takes the smaller size; xrandr says that its output's mode is larger and fails.
xrandr --fb 1280x1024 >/dev/null 2>&1 || true
screen_is() { xdpyinfo | grep -q "dimensions: *$1 pixels"; }
wait_until screen_is 1280x1024 || fail "the screen did not take the size 1280 x 1024"

# Under the sanitizers, what the client frees is held in quarantine by design, not given back:
# the memory it gives back is measured with none.
if grep -q '^QM_SANITIZE:BOOL=ON$' "$build_dir/CMakeCache.txt"; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:-}:quarantine_size_mb=0"
fi

new_home 1
cat > "$scratch/session.txt" <<'SCRIPT'
text Welcome.\n
send kvp key=login kvalue=Ana
text The moor lies grey under the rain.\nA track runs north to the old stone.\n\e[1m\e[31mThe wolf howls.\e[0m\n
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_record "service=versioninfo"
wait_for_title "Quellmoor - Player Ana"

# corner FILE: the bottom left of the main display: 500 x 120 pixels above the lowest 170 rows
# of the window (the panels and the command line) and right of its left border.
corner() {
  require_client_running "while the test looked at the main display"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window "$window" -crop "500x120+180+$((HEIGHT - 290))" -depth 8 "ppm:$scratch/crop.ppm" \
    2>/dev/null && convert "$scratch/crop.ppm" +repage -depth 8 "ppm:$1"
}
# settled_corner FILE: waits until two corners taken one after the other are the same and show
# the wolf's red line (the window has painted its text at its size), the last in FILE.
settled_corner() {
  corner_settled() {
    corner "$scratch/before.ppm" &&
      python3 "$source_dir/tests/programs/lib/screen_colours.py" "$scratch/before.ppm" ff5555 \
        >/dev/null && corner "$1" && cmp -s "$scratch/before.ppm" "$1"
  }
  wait_on_client "the main display painted its text" corner_settled "$1" ||
    fail "the main display's corner never settled"
}
# The client's resident memory, the shared memory it maps (System V segments and its region for
# painting), and the region's size, in MB.
resident_mb() { awk '/^VmRSS:/ { print int($2 / 1024) }' "/proc/$client_pid/status"; }
mapped_mb() {
  python3 -c 'import sys
print(sum(int(e, 16) - int(s, 16) for s, e in (line.split()[0].split("-")
          for line in open(sys.argv[1]) if any(n in line for n in sys.argv[2:]))) >> 20)' \
    "/proc/$client_pid/maps" "$@"
}
shared_mb() { mapped_mb SYSV /memfd:quellmoor-paint; }
region_mb() { mapped_mb /memfd:quellmoor-paint; }

# The client gives memory back half a second after its paints last wrote there: on a quiet machine
# within 3 s of the resize. A client that keeps it fails its step after this many seconds rather
# than at the limit of the test's waits.
memory_wait=${QM_WAIT_LIMIT:-40}
# holds_at_most MORE SHARED: the client holds at most MORE MB over what it held at the start and
# maps at most SHARED MB of shared memory (the figures last read: $rss, $shared).
holds_at_most() {
  rss=$(resident_mb)
  shared=$(shared_mb)
  [ "$rss" -le $((start_rss + $1)) ] && [ "$shared" -le "$2" ]
}

settled_corner "$scratch/start.ppm"
start_rss=$(resident_mb)
small_region=$(region_mb)

xrandr --fb 3840x2160 >/dev/null
resize_to 3840 2160
settled_corner "$scratch/large.ppm"
# The screen grew before the window did: the paints at the window's new size found it grown.
# 3840 x 2160 pixels of 4 bytes: 31 MB.
large_region=$(region_mb)
[ "$large_region" -ge 31 ] ||
  fail "on a screen grown to 3840 x 2160 the client's region for painting is $large_region MB" \
    "(it was $small_region MB on 1280 x 1024)"

resize_to 984 728
settled_corner "$scratch/small.ppm"
cmp -s "$scratch/large.ppm" "$scratch/small.ppm" ||
  fail "the main display's corner at 3840 x 2160 differs from 984 x 728 in" \
    "$(compare -metric AE "$scratch/large.ppm" "$scratch/small.ppm" null: 2>&1 || true) pixels"
# What a window gives back comes back to the system once its last paint at the size is done,
# which on a loaded machine may follow the main display's by a while: the figures are waited for.
wait_limit=$memory_wait wait_on_client "the memory of 3840 x 2160 given back" holds_at_most 35 64 ||
  fail "back at 984 x 728 the client holds $rss MB (more than 35 MB over the $start_rss MB" \
    "before) or maps $shared MB of shared memory (more than 64 MB) after $memory_wait s"

# window_is SIZE: the window's size is SIZE (WIDTHxHEIGHT).
window_is() {
  require_client_running "before its window took the size $1"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "${WIDTH}x$HEIGHT" = "$1" ]
}
xdotool windowsize "$window" 10000 10000
wait_limit=$memory_wait wait_on_client "the window asked for 10000 x 10000 at the screen's size" \
  window_is 3840x2160 ||
  fail "asked for 10000 x 10000, the window is ${WIDTH}x$HEIGHT, not the screen's 3840x2160"
type_line "say beyond the screen"
wait_for_sent 'say beyond the screen\n'
wait_limit=$memory_wait wait_on_client "the memory of 10000 x 10000 settled" holds_at_most 150 64 ||
  fail "asked for 10000 x 10000 the client holds $rss MB (more than 150 MB over the $start_rss" \
    "MB before) or maps $shared MB of shared memory (more than 64 MB) after $memory_wait s"

xrandr --fb 1280x1024 >/dev/null 2>&1 || true
wait_until screen_is 1280x1024 || fail "the screen did not take the size 1280 x 1024 again"
wait_limit=$memory_wait wait_on_client "the window within the screen shrunk" window_is 1280x1024 ||
  fail "on a screen shrunk to 1280 x 1024 the window is ${WIDTH}x$HEIGHT"
largest=$(xprop -id "$window" WM_NORMAL_HINTS |
  sed -n 's/.*maximum size: \([0-9]* by [0-9]*\).*/\1/p')
[ "$largest" = "1280 by 1024" ] ||
  fail "on a screen shrunk to 1280 x 1024 the window hints '$largest' as its largest size"
record_holds "# connection closed" "$scratch/record" 1 && fail "the connection closed: $(cat "$scratch/record")"
echo ok
