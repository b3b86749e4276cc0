#!/usr/bin/env bash
# Without a window manager, the line typed after a click into the undocked automap (its N arrow)
# or into a popup's text reaches the server, and so do the lines typed while the keyboard follows
# the pointer over either window: their keys go to the command line (lib/keys_after_clicks.bash).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/popup_placement.bash"
source "$(dirname "$0")/lib/typed_lines.bash"
source "$(dirname "$0")/lib/keys_after_clicks.bash"
wm_name="no window manager"

keys_after_clicks_setup
start_client
keys_after_clicks
keys_following_the_pointer
echo ok
