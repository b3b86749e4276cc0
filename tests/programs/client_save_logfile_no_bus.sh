#!/usr/bin/env bash
# On a machine without a desktop session bus (no bus's address, none in the runtime folder), File
# / Save Logfile opened and closed twice: the file chooser, which keeps its own settings, holds
# up nothing and writes nothing on standard error. Without a bus, the settings' back-end tried to
# start one each time it saved, the window froze for more than a second at the first chooser (the
# main loop's stall line in the log tells) and each chooser wrote a dozen warnings.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/menus.bash"
source "$(dirname "$0")/lib/popup_placement.bash"
source "$(dirname "$0")/lib/typed_lines.bash"
source "$(dirname "$0")/lib/dialog_keys.bash"
wm_name="no window manager"

new_home 1
# The runtime folder is the test's own, with no bus in it.
unset DBUS_SESSION_BUS_ADDRESS GSETTINGS_BACKEND
start_client_logged_in Ana
for round in 1 2; do
  mark=$(record_mark)
  open_save_logfile
  dialog_takes_keyboard "Save Logfile"
  xdotool key Escape
  wait_until dialog_gone "Save Logfile" || fail "'Save Logfile' stayed up after Escape"
  main_window_focused
  # Once the line is through, the loop has passed since the chooser went.
  type_line "say after the chooser $round"
  wait_for_sent "say after the chooser $round\\n" --since "$mark"
done
if grep -F "Main loop stall detected" "$HOME/.Quellmoor/wendle_log.txt"; then
  fail "the main loop stalled with Save Logfile and no session bus"
fi
[ ! -s "$scratch/stderr" ] ||
  fail "with Save Logfile and no session bus the client wrote on standard error:" \
    "$(head -c 600 "$scratch/stderr")"
echo ok
