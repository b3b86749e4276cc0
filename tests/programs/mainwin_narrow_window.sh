#!/usr/bin/env bash
# The real client made narrower and smaller than its panels need, as an X server without a window
# manager gives it (a tiling manager does the same): 280 pixels wide, where the map column and
# the button column leave the text a few pixels; 50x50; 1x1. At each size the player types a
# line, longer than the command line shows, and game text streams in; GTK never complains of a
# size, and each typed line reaches the server.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/window_manager.bash"

new_home 1
sizes=(280x600 50x50 1x1)
# After each typed line the server sends text, then logs in under a new name: the title tells
# the test that the client has taken all of that text at the size.
{
  echo 'text Hello from the server.\n'
  echo 'send kvp key=login kvalue="Ana"'
  for size in "${sizes[@]}"; do
    echo "await say the text streams in at $size, more than the command line shows\\n"
    for line in $(seq 30); do
      echo "text Line $line at $size: the moor stretches on and on under a grey sky.\\n"
    done
    echo "send kvp key=login kvalue=\"At$size\""
  done
} >"$scratch/session.txt"
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_title "Quellmoor - Player Ana"

size_is() { [ "$(window_size "$window")" = "$1" ]; }
for size in "${sizes[@]}"; do
  xdotool windowsize "$window" "${size%x*}" "${size#*x}"
  wait_on_client "the window at $size" size_is "$size" ||
    fail "the window is $(window_size "$window") after asking for $size"
  mark=$(record_mark)
  type_line "say the text streams in at $size, more than the command line shows"
  wait_for_sent "say the text streams in at $size, more than the command line shows\\n" \
    --since "$mark"
  wait_for_title "Quellmoor - Player At$size"
done
if grep -E "Gtk-" "$scratch/stderr"; then
  fail "GTK complained"
fi
echo ok
