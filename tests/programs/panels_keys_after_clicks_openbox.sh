#!/usr/bin/env bash
# Under openbox, the line typed after a click into the undocked automap (its N arrow), a drag of
# the map by its title bar or a click into a popup's text reaches the server: neither window takes
# the keyboard from the main window. The map, undocked since the last session, opens above the
# main window (lib/keys_after_clicks.bash).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/window_manager.bash"
source "$(dirname "$0")/lib/popup_placement.bash"
source "$(dirname "$0")/lib/typed_lines.bash"
source "$(dirname "$0")/lib/keys_after_clicks.bash"

keys_after_clicks_setup
start_window_manager openbox
start_client
keys_after_clicks
echo ok
