#!/usr/bin/env bash
# The longest web host a value may name (253 characters, and a port): the logo stands where it
# stands for a short host (the top left corner in the built-in layout), its link text shortened
# to the logo's width rather than the logo moved to make room for the text, and a click on it
# opens the web site's page on that host.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
use_stand_in_browser
# The first connection goes to a closed port: the window starts disconnected.
export QUELLMOOR_GAME_HOST=127.0.0.1:1
longest="$(printf 'w%.0s' $(seq 253)):65535"

# logo_corner FILE: the top left corner of the main window ($window): the menu bar and the
# upper rows of the logo (its link text lies below them). The window has the same size in both
# runs. The logo's rightmost column, transparent in the logo, shows the left border of the main
# display, which the layout places there; nothing else is drawn in the corner.
logo_corner() {
  require_client_running "while the test looked at the logo"
  import -window "$window" -depth 8 "ppm:$scratch/full.ppm" 2>/dev/null &&
    convert "$scratch/full.ppm" -crop 172x55+0+0 +repage -depth 8 "ppm:$1"
}
# That border is white while the display follows its newest line and red while it is scroll
# locked. Reading the display (a drag across it) locks it or not, by how the drag's motion
# reaches the client; a right click on the display unlocks it, so that both corners are taken
# with the display following.
display_follows() {
  xdotool mousemove --window "$window" 400 300 click 3
  border_white() {
    require_client_running "while the test looked at the main display's border"
    import -window "$window" -depth 8 "ppm:$scratch/border.ppm" 2>/dev/null &&
      [ "$(convert "$scratch/border.ppm" -crop 1x1+171+40 -depth 8 txt:- | tail -1 |
        sed -n 's/^0,0: (\([0-9,]*\)).*/\1/p')" = "255,255,255" ]
  }
  wait_on_client "the main display followed its newest line" border_white ||
    fail "the main display's border never turned white (following)"
}
# corner_settled FILE: whether two corners taken one after the other are the same (the window
# has painted the logo), the last in FILE.
corner_settled() {
  logo_corner "$scratch/before.ppm" && logo_corner "$1" && cmp -s "$scratch/before.ppm" "$1"
}
corner_as_with_a_short_host() {
  logo_corner "$scratch/long.ppm" && cmp -s "$scratch/short.ppm" "$scratch/long.ppm"
}

# The logo's place with a short host.
QUELLMOOR_WEB_HOST=127.0.0.1:1 start_client
focus_client_window
wait_for_main_display "To log in again, type 'connect'"
display_follows
wait_on_client "the logo was painted" corner_settled "$scratch/short.ppm" ||
  fail "the window's corner never settled"
terminate_client

QUELLMOOR_WEB_HOST=$longest start_client
focus_client_window
wait_for_main_display "To log in again, type 'connect'"
display_follows
wait_on_client "the logo stood in its place" corner_as_with_a_short_host ||
  fail "the logo is not where it stands with a short host"

# A click on the logo opens the web site's main page. (The window's own test opens every menu
# item with this host.)
xdotool mousemove --window "$window" 86 40 click 1
wait_for_text --growing "the browser got the web site" "http://$longest/?wendle" cat "$scratch/browser"
echo ok
