#!/usr/bin/env bash
# Under openbox, with the X server repeating held keys: Save Logfile's question whether to replace
# a file answered by a click on Replace, and a line begun 40 ms later; answered by keypad Enter,
# Return or Space with Escape 0 to 15 ms later, then a line; and a line typed right after Save
# Logfile's name and Return, at 5 ms a key. The keys after the question reach the chooser, those
# after the chooser the main window: each line reaches the server whole (lib/dialog_keys.bash).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/window_manager.bash"
source "$(dirname "$0")/lib/menus.bash"
source "$(dirname "$0")/lib/popup_placement.bash"
source "$(dirname "$0")/lib/typed_lines.bash"
source "$(dirname "$0")/lib/dialog_keys.bash"

new_home 1
start_window_manager openbox
start_client_logged_in Ana
keys_at_questions_edges
echo ok
