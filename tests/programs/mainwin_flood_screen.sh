#!/usr/bin/env bash
# A flood of coloured game text streamed into the real main window, painted only where it
# changed, ends on the same screen as a full repaint: the main display's part of a screenshot
# after the flood equals the same part after the window was made smaller and then its old size
# again (each size change lays out and repaints every window from scratch).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
{
  echo "wait 0.5"
  # No red: red is the marker's colour.
  colours=('\e[0m' '\e[1m\e[32m' '\e[32m' '\e[1m\e[33m' '\e[36m' '\e[1m\e[37m')
  line=0
  # 2000 lines in 20 messages, a group list with every tenth line, a prompt without its line
  # feed now and then.
  for step in $(seq 1 20); do
    text=
    for _ in $(seq 1 100); do
      line=$((line + 1))
      text+="${colours[line % 6]}Line $line: the wolf snarls at you and the wind blows cold\e[0m"
      if [ $((line % 10)) -eq 0 ]; then text+=';sgroup;57 100 20 30 40 50 Ana\n1 2 3 4 5 6 Bo;egroup;'; fi
      text+='\n'
    done
    if [ $((step % 4)) -eq 0 ]; then text+='HP:57/100> '; fi
    echo "text $text"
  done
  # The last line in bright red (in no other line) tells the test the flood has arrived.
  echo 'text \e[1m\e[31mEND OF THE FLOOD ####\e[0m\n'
} > "$scratch/session.txt"
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_record "service=versioninfo"

# Until the flood's last line shows and two screenshots in a row are equal.
settled_shot() {
  main_display_shot "$1"
  wait_until settled "$1" "$2" || fail "the screen did not settle"
}
settled() {
  sleep 0.2
  main_display_shot "$scratch/again.ppm"
  if cmp -s "$1" "$scratch/again.ppm" &&
     { [ "$2" = no ] ||
       python3 "$source_dir/tests/programs/lib/screen_colours.py" "$1" ff5555 >/dev/null; }; then
    return 0
  fi
  mv "$scratch/again.ppm" "$1"
  return 1
}

settled_shot "$scratch/after_flood.ppm" yes

eval "$(xdotool getwindowgeometry --shell "$window")"
width=$WIDTH
height=$HEIGHT
resize_to $((width - 120)) $((height - 80))
settled_shot "$scratch/smaller.ppm" no
resize_to "$width" "$height"
# A slow client repaints late: the screen is waited for until it shows the whole repaint.
wait_for_main_display_shot "$scratch/after_flood.ppm" "after a full repaint"
echo ok
