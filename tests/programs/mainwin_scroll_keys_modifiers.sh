#!/usr/bin/env bash
# The scroll keys with their modifiers in the real main window, pressed with xdotool as a player
# presses them: Shift+Page Up three times, Shift released between the presses, shows what three
# presses of Page Up with Shift held down show (three half pages back, each further than the
# last); Control+Shift+Up the same, two lines a press. Pressing Shift or Control again must not
# first return the display to its newest line.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
{
  for block in 0 1 2 3; do
    text=
    for n in $(seq $((block * 100 + 1)) $((block * 100 + 100))); do
      text+="Line $n of the scrollback, the wind blows cold\\n"
    done
    echo "text $text"
  done
  # The last line in bright red (in no other line) tells the test the text has arrived.
  echo 'text \e[1m\e[31mEND OF THE TEXT ####\e[0m\n'
} > "$scratch/session.txt"
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_record "service=versioninfo"

shows_end() {
  python3 "$source_dir/tests/programs/lib/screen_colours.py" "$1" ff5555 >/dev/null
}

# settled_shot FILE [DIFFERENT_FROM]: a screenshot taken once two in a row are equal (and, when
# a second file is named, differ from it: the key has taken effect).
settled_shot() {
  main_display_shot "$1"
  settled() {
    main_display_shot "$scratch/again.ppm"
    if cmp -s "$1" "$scratch/again.ppm" && { [ -z "${2:-}" ] || ! cmp -s "$1" "$2"; }; then
      return 0
    fi
    mv "$scratch/again.ppm" "$1"
    return 1
  }
  wait_until settled "$@" || fail "the screen did not settle${2:+ on a change from $(basename "$2")}"
}

# The newest lines, once all the text has arrived.
arrived() {
  settled_shot "$scratch/arrived.ppm"
  shows_end "$scratch/arrived.ppm"
}
wait_until arrived || true
shows_end "$scratch/arrived.ppm" || fail "the last line never showed"
# The native scroll bar may shade its thumb a little differently at one position reached two
# ways; the player's key for it turns it off, so that the screenshots hold the text alone.
xdotool key ctrl+shift+9
settled_shot "$scratch/end.ppm" "$scratch/arrived.ppm"
shows_end "$scratch/end.ppm" || fail "the last line went away with the scroll bar"

# check_scroll NAME MODIFIERS KEY: KEY pressed three times with MODIFIERS held throughout gives
# the references, each further back than the one before; then, back at the newest lines, the
# same three presses with the modifiers pressed and released each time show the same.
check_scroll() {
  local name=$1 modifiers=$2 key=$3 previous="$scratch/end.ppm" i
  xdotool keydown "$modifiers"
  for i in 1 2 3; do
    xdotool key "$key"
    settled_shot "$scratch/$name.held$i.ppm" "$previous"
    previous="$scratch/$name.held$i.ppm"
  done
  xdotool keyup "$modifiers"
  if shows_end "$previous"; then
    fail "$name: three presses with $modifiers held still show the last line"
  fi
  if cmp -s "$scratch/$name.held1.ppm" "$scratch/$name.held3.ppm"; then
    fail "$name: the third press shows what the first showed"
  fi
  # Escape leaves scroll lock.
  xdotool key Escape
  wait_for_main_display_shot "$scratch/end.ppm" "$name: Escape"
  for i in 1 2 3; do
    xdotool key "$modifiers+$key"
    wait_for_main_display_shot "$scratch/$name.held$i.ppm" "$name: press $i of $modifiers+$key"
  done
  xdotool key Escape
  wait_for_main_display_shot "$scratch/end.ppm" "$name: Escape"
}

check_scroll page_up shift Prior
check_scroll control_shift_up ctrl+shift Up
echo ok
