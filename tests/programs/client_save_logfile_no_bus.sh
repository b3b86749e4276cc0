#!/usr/bin/env bash
# On a machine without a desktop session bus (no bus's address, none in the runtime folder), File
# / Save Logfile opened and closed three times: the file chooser, which keeps its own settings,
# writes nothing on standard error, and once it has first shown holds the loop up no more (the
# main loop's stall line in the log tells). Without a bus, the settings' back-end tried to start
# one each time it saved: the window froze for more than a second, and each chooser wrote a dozen
# warnings.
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
log="$HOME/.Quellmoor/wendle_log.txt"
# save_logfile_opened N: Save Logfile opens, takes the keyboard and goes with Escape; once the
# line typed after it is through, the main loop has passed since, and any stall has been told.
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
# The chooser's first showing loads GTK's own files (its styles, icons and folder views), which on
# a busy machine may hold the loop up by itself: the stalls counted are
# those of the openings after it, where a settings back-end waiting on a bus at each save would
# still show.
save_logfile_opened 1
log_start=$(stat -c %s "$log")
save_logfile_opened 2
save_logfile_opened 3
# Under the sanitizers a chooser's showing alone holds the loop up for more than a second on a
# busy machine (four at once: 1 to 3 s, after the first): there the warnings tell.
sanitized=0
grep -q '^QM_SANITIZE:BOOL=ON$' "$build_dir/CMakeCache.txt" && sanitized=1
if [ "$sanitized" = 0 ] && tail -c +$((log_start + 1)) "$log" | grep -F "Main loop stall detected"
then
  fail "the main loop stalled with Save Logfile and no session bus"
fi
[ ! -s "$scratch/stderr" ] ||
  fail "with Save Logfile and no session bus the client wrote on standard error:" \
    "$(head -c 600 "$scratch/stderr")"
echo ok
