#!/usr/bin/env bash
# Popup windows under openbox: each opens where and as large as the player last saw it, across a
# dropped connection, a new one, a quit and a new start; new ones open clear of each other, and
# the main window keeps the keyboard as one opens (lib/popup_placement.bash).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/window_manager.bash"
source "$(dirname "$0")/lib/popup_placement.bash"

popup_session_setup openbox
start_client
popup_evening
