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
# upper rows of the logo (its link text lies below them), but for its rightmost column, which
# shows red after some starts and white after others, whatever the host. The window has the
# same size in both runs, and no client draws anything else there.
logo_corner() {
  require_client_running "while the test looked at the logo"
  import -window "$window" -depth 8 "ppm:$scratch/full.ppm" 2>/dev/null &&
    convert "$scratch/full.ppm" -crop 171x55+0+0 +repage -depth 8 "ppm:$1"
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
wait_on_client "the logo was painted" corner_settled "$scratch/short.ppm" ||
  fail "the window's corner never settled"
terminate_client

QUELLMOOR_WEB_HOST=$longest start_client
focus_client_window
wait_for_main_display "To log in again, type 'connect'"
wait_on_client "the logo stood in its place" corner_as_with_a_short_host ||
  fail "the logo is not where it stands with a short host"

# A click on the logo opens the web site's main page. (The window's own test opens every menu
# item with this host.)
xdotool mousemove --window "$window" 86 40 click 1
wait_for_text "the browser got the web site" "http://$longest/?wendle" cat "$scratch/browser"
echo ok
