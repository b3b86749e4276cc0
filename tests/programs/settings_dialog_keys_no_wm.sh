#!/usr/bin/env bash
# Without a window manager the client does what one would with the keyboard: "Logoff Warning" and
# the font chooser take it as they show, and give it back to the main window as they go, so that
# with the pointer beside the main window (where the X server's keyboard would otherwise follow
# it) the line typed next reaches the server whole: after Return or Space answered the dialog
# (the line begun 40 ms later, while the key is still down), after Escape hid it, and after the
# chooser was closed. Save Logfile answered by Return, the next line begun 40 ms and 200 ms later,
# Return pressed once the chooser has taken in the name and right after its last key: the log is
# saved under the name as typed and the line reaches the server whole. Asked whether to replace a
# file that exists, Return, Space, Enter and Escape keep it: the chooser stays up for another
# name, which the keys typed 40 ms or 200 ms after the answer reach. Escape held at
# "Save Logfile" and at "Logoff Warning", the X server repeating it, with a line half typed and at
# a password prompt with a secret half typed: the dialog goes, and the line or the secret is kept
# and goes out whole once finished. A folder made with Create Folder in Save Logfile, the file's
# name typed 40 ms and 200 ms after the folder's Return: the log is saved in the new folder under
# the name as typed, and the line begun 40 ms after the file's Return reaches the server whole
# (lib/dialog_keys.bash).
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
# The file chooser keeps its own settings; without a session bus they stay in memory.
export GSETTINGS_BACKEND=memory
start_client_logged_in Ana "${dialog_session[@]}"
# The main window shows at the screen's top-left corner; the pointer goes to the opposite one.
outside="1275 1019"
answer_logoff_warnings Return space Return

mark=$(record_mark)
click_close_box
dialog_takes_keyboard "Logoff Warning"
pointer_to $outside
escape_then_type() {
  xdotool key Escape
  type_line "$1"
}
typed_line_arrives "after Escape hid 'Logoff Warning'" "say after Escape" "$quit_check" \
  escape_then_type "say after Escape"

for round in 1 2; do
  menu_keys alt+t f
  dialog_takes_keyboard "Choose font"
  pointer_to $outside
  typed_line_arrives "after Escape closed the font chooser" "say after the chooser $round" "" \
    escape_then_type "say after the chooser $round"
done
create_folder_then_save 0.04 1
create_folder_then_save 0.2 2
keys_at_dialogs_edges
echo ok
