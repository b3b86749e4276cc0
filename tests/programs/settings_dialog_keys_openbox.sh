#!/usr/bin/env bash
# Under openbox, "Logoff Warning" answered by Return, Space or Enter pressed as a player types
# fast, the line begun 40 ms later while the key is still down: the log-off lines go out and the
# line reaches the server whole, each time (lib/dialog_keys.bash).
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
answer_logoff_warnings Return space Return space KP_Enter
echo ok
