#!/usr/bin/env bash
# The real client against the test game server: a map item with its terrain colours shows in the
# automap (the tiles in the terrain's colour, the cyan marker over them, read from a screenshot),
# a click on the player's own room sends nothing and a click in the lower-right corner sends
# "down", as the server's record shows.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/open_map.bash"

new_home 1
# The player's room (11, 11) is of terrain 0, (200, 50, 50).
map=$(open_map)
cat > "$scratch/session.txt" <<SCRIPT
send kvp key=login kvalue="Ana"
send room_terrain_metadata base_color=13120050 aux_color=0 dark_color=0 light_color=0
text ;smap;$map;emap;
text The map is drawn.\n
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_record "versioninfo"

# The marker: cyan pixels, the topmost at (h, h - s / 2) of the map window, on red tiles.
shot="$scratch/screen.txt"
marker=
marker_shown() {
  require_client_running "before the marker showed"
  import -window root -depth 8 txt:- 2>/dev/null >"$shot" || true
  marker=$(grep '#00FFFF' "$shot" | head -1 | cut -d: -f1 || true)
  [ -n "$marker" ]
}
wait_until marker_shown || fail "no cyan marker on the screen"
grep -q '#C83232' "$shot" || fail "no tile in the terrain colour (200, 50, 50)"
mx=${marker%,*}
my=${marker#*,}
# Scale 9: the map window is 165 pixels, its centre 82; the marker's top point is 4 above it.
cx=$mx
cy=$((my + 4))

xdotool mousemove --sync "$cx" "$cy" click 1
xdotool mousemove --sync $((cx + 70)) $((cy + 70)) click 1
wait_for_sent 'down\n'
echo ok
