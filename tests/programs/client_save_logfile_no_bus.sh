#!/usr/bin/env bash
# On a machine without a desktop session bus (no bus's address, none in the runtime folder), File
# / Save Logfile opened and closed three times: the file chooser, which keeps its own settings,
# writes nothing on standard error. Without a bus, the settings' back-end tried to start one each
# time it saved: where dbus-launch exists the window froze for more than a second, and each
# chooser wrote a dozen warnings of the failed start, which are what this test looks for. The
# main loop's stall line cannot tell that fault here: on a busy machine the chooser's own showing
# holds the loop up for more than a second (seen after the first showing too, in both builds,
# with the tests run side by side), and dbus-launch is not among the test machine's packages.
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
# save_logfile_opened N: Save Logfile opens, takes the keyboard and goes with Escape, and a line
# typed after it reaches the server.
save_logfile_opened() {
  mark=$(record_mark)
  open_save_logfile
  dialog_takes_keyboard "Save Logfile"
  # (Escape closes first the list of names that complete the empty name field, once the chooser
  # has read its folder and popped it up.)
  escaped() {
    require_client_running "while Save Logfile was to go"
    dialog_gone "Save Logfile" && return 0
    xdotool key Escape
    return 1
  }
  wait_until escaped || fail "'Save Logfile' stayed up after Escape"
  main_window_focused
  type_line "say after the chooser $1"
  wait_for_sent "say after the chooser $1\\n" --since "$mark"
}
save_logfile_opened 1
save_logfile_opened 2
save_logfile_opened 3
[ ! -s "$scratch/stderr" ] ||
  fail "with Save Logfile and no session bus the client wrote on standard error:" \
    "$(head -c 600 "$scratch/stderr")"
echo ok
