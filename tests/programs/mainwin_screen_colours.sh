#!/usr/bin/env bash
# Server text in ANSI bright red reaches the screen in the palette's bright red: a screenshot's
# pixels of that hue are the colour scaled by the glyphs' coverage, and full-coverage pixels are
# the colour itself.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
cat > "$scratch/session.txt" <<'SCRIPT'
text \e[1m\e[31mMMMM WWWW ####  bright red alert  MMMM WWWW ####\e[0m\n
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_record "service=versioninfo"
# The palette's bright red (default table): ff5555. Only the main display's part of the window
# counts: the columns beside it and the rows below it show the background theme and themed
# buttons, whose reds are not text.
eval "$(xdotool getwindowgeometry --shell "$window")"
crop="$((WIDTH - 180 - 110))x$((HEIGHT - 170))+180+0"
out=
red_text_shown() {
  require_client_running "before the red text showed"
  import -window "$window" -depth 8 "ppm:$scratch/full.ppm"
  convert "$scratch/full.ppm" -crop "$crop" +repage -depth 8 "ppm:$scratch/shot.ppm"
  out=$(python3 "$source_dir/tests/programs/lib/screen_colours.py" "$scratch/shot.ppm" ff5555)
}
wait_until red_text_shown || fail "no bright red text on the screen: $out"
echo "$out"
echo ok
