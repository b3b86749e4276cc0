#!/usr/bin/env bash
# File / Save Logfile over an earlier export on a full disk, through the real file dialog: the
# earlier export stays byte for byte, nothing else is left beside it, and the main display says
# that the log was not saved, with the file and the reason, never that it was. Once there is room
# the same save replaces the export with the scrollback. The disk is a small tmpfs, which only
# root may mount: run otherwise, the test is skipped (exit 77).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/small_disk.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/menus.bash"

new_home 1
# The file dialog keeps its own settings; without a session bus they stay in memory.
export GSETTINGS_BACKEND=memory
disk="$scratch/disk"
mkdir "$disk"
mount -t tmpfs -o size=64k,mode=0700 tmpfs "$disk"
extra_cleanup() { umount -l "$disk"; }
export_file="$disk/export.html"
# An earlier export of 470 bytes.
{
  printf '<!DOCTYPE HTML PUBLIC "-//W3C//DTD HTML 4.01 Transitional//EN">\n<html><body><pre><tt>\n'
  printf '<span class="white">%s</span>\n' "$(printf 'e%.0s' $(seq 1 329))"
  printf '</tt></pre></body>\n</html>\n'
} >"$export_file"
[ "$(stat -c %s "$export_file")" = 470 ] || fail "the earlier export has $(stat -c %s "$export_file") bytes"
cp "$export_file" "$scratch/earlier.html"
fill_disk "$disk"

start_client_logged_in Bea
wait_for_main_display "Hello from the server."

# save_logfile: File / Save Logfile, the export's path typed into the dialog, and the earlier
# file replaced when the dialog asks. The dialog takes a typed path in two steps (the first
# Return goes to the path's folder), and a Return that comes before it has looked at the folder
# is lost: Return is pressed again, a few seconds apart, until the dialog asks (within the usual
# limit).
confirmation_shown() {
  require_client_running "before the dialog asked to replace the file"
  confirmation=$(xdotool search --all --onlyvisible --pid "$client_pid" --name '^$' 2>/dev/null |
    head -1 || true)
  [ -n "$confirmation" ]
}
return_until_asked() {
  local deadline=$((SECONDS + wait_limit)) wait_limit=3
  until xdotool key Return && wait_until confirmation_shown; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
  done
}
save_logfile() {
  focus_client_window
  menu_keys alt+f s
  wait_dialog "Save Logfile"
  local dialog
  dialog=$(xdotool search --all --onlyvisible --pid "$client_pid" --name '^Save Logfile$' | head -1)
  xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
  xdotool type --delay 10 "$export_file"
  return_until_asked || fail "the dialog did not ask to replace $export_file"
  xdotool windowfocus --sync "$confirmation" 2>/dev/null || xdotool windowfocus "$confirmation"
  xdotool key alt+r
  wait_until dialog_gone "Save Logfile" || fail "the dialog stayed after the file was chosen"
}

save_logfile
wait_for_main_display_rather "Logfile was not saved!" "log saved to file" \
  "the log was said to be saved on a full disk"
# The display wraps a long line: it is read as one.
shown=$(tr -d '\n' <<<"$main_display")
told="Error - unable to write file '$export_file': No space left on device."
grep -qF -- "$told" <<<"$shown" || fail "the main display does not say '$told': $main_display"
if grep -qF "log saved to file" <<<"$shown"; then fail "the main display says saved: $main_display"; fi
cmp -s "$export_file" "$scratch/earlier.html" ||
  fail "the earlier export changed: $(stat -c %s "$export_file") bytes, $(head -c 100 "$export_file")"
[ "$(ls -A "$disk" | tr '\n' ' ')" = "export.html filler " ] || fail "the disk holds: $(ls -A "$disk")"

rm "$disk/filler"
save_logfile
wait_for_main_display "HTML log saved to file '$export_file'."
grep -qF 'Hello from the server.' "$export_file" || fail "the export lacks the scrollback: $(cat "$export_file")"
[ "$(ls -A "$disk")" = export.html ] || fail "the disk holds: $(ls -A "$disk")"
echo ok
