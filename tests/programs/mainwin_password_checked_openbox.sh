#!/usr/bin/env bash
# Under openbox, a line typed at once after a secret's Enter, while the server checks it, and Up,
# a letter and Down typed there, the X server repeating held keys: each is dropped unseen when
# the server answers, and the main display says how many keys were dropped
# (lib/password_checked.bash; mainwin_password_edges.sh tries them with no window manager).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/window_manager.bash"
source "$(dirname "$0")/lib/password_checked.bash"

new_home 1
start_window_manager openbox
start_client_logged_in Ana "${password_checked_session[@]}"
keys_while_password_checked
type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "under openbox: exit code $exit_code after //quit"
wait_for_sent "$sent"
echo ok
