#!/usr/bin/env bash
# Under openbox, "Logoff Warning" answered by Return, Space or Enter pressed as a player types
# fast, the line begun 40 ms later while the key is still down: the log-off lines go out and the
# line reaches the server whole, each time. Save Logfile answered by Return, the next line begun
# 40 ms and 200 ms later, Return pressed once the chooser has taken in the name and right after
# its last key: the log is saved under the name as typed and the line reaches the server whole.
# Asked whether to replace a file that exists, Return, Space, Enter and Escape keep it: the chooser
# stays up for another name, which the keys typed 40 ms or 200 ms after the answer reach. Escape
# held at "Save Logfile" and at "Logoff Warning", the X server repeating it, with a line half
# typed and at a password prompt with a secret half typed: the dialog goes, and the line or the
# secret is kept and goes out whole once finished (lib/dialog_keys.bash).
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
# The file chooser keeps its own settings; without a session bus they stay in memory.
export GSETTINGS_BACKEND=memory
start_window_manager openbox
start_client_logged_in Ana "${dialog_session[@]}"
answer_logoff_warnings Return space Return space KP_Enter
keys_at_dialogs_edges
echo ok
