#!/usr/bin/env bash
# The player's own folders and links, in one session of the real client. File / Save Logfile
# saves into folders named with letters outside ASCII (French and Russian desktops name the
# player's folders so), through the GTK dialog: the path is pasted, as typing such letters
# depends on the keymap, and the file is there under the very name chosen. A character's
# settings file that the player links into a folder of dotfiles keeps its link, and the change
# of the session reaches the dotfiles' copy. The system configuration linked by another user is
# refused and told, on standard error and in the window, and neither it nor the file it leads to
# is changed. Making another user's link needs root: run otherwise, the test is skipped (exit 77).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/menus.bash"
source "$(dirname "$0")/lib/selection.bash"
extra_cleanup() { stop_selection; }
[ "$(id -u)" = 0 ] || { echo "skipped: another user's link needs root"; exit 77; }

new_home 1
# The file dialog keeps its own settings; without a session bus they stay in memory.
export GSETTINGS_BACKEND=memory
config="$HOME/.Quellmoor"
mkdir -m 700 "$config" "$config/char_configs" "$HOME/dotfiles" "$HOME/elsewhere"
printf '<single_config>\n  <name>Bea</name>\n  <hint_button_enable>1</hint_button_enable>\n</single_config>\n' \
  >"$HOME/dotfiles/Bea.cfg"
# Linked as GNU stow links it: relative, from the folder of the link.
ln -s ../../dotfiles/Bea.cfg "$config/char_configs/Bea.cfg"
cat >"$HOME/elsewhere/quellmoor.cfg" <<'CFG'
<?xml version="1.0" encoding="ISO-8859-1"?>
<system_config_list>
  <uuid>DFLTlinkedbyanotheruser0</uuid>
  <uuid_create_time>0</uuid_create_time>
  <system_audio_enable>0</system_audio_enable>
  <system_music_enable>0</system_music_enable>
</system_config_list>

CFG
cp "$HOME/elsewhere/quellmoor.cfg" "$scratch/system.cfg"
ln -s "$HOME/elsewhere/quellmoor.cfg" "$config/quellmoor.cfg"
chown -h nobody "$config/quellmoor.cfg"

start_client_logged_in Bea 'send kvp key=config kvalue="hint_buttons disable"'

# Said at the start, before the window showed the character's title.
refused="Unable to read settings file '$config/quellmoor.cfg': a link owned by another user (left as it is: this run's changes to it are not saved)"
said=$(grep -F "$config/quellmoor.cfg" "$scratch/stderr" || true)
[ "$said" = "$refused" ] || fail "standard error does not say '$refused': $said"
wait_for_main_display "a link owned by another user"
grep -qF -- "$refused" <<<"$(tr -d '\n' <<<"$main_display")" ||
  fail "the main display does not say '$refused': $main_display"

# save_logfile PATH SHOWN: File / Save Logfile, PATH (printf's escapes) pasted into the dialog's
# name, and Return until the dialog has taken it: the first Return may only open the path's
# folder, and one that comes before the dialog has looked at the folder is lost. The display then
# says the log was saved to SHOWN, the path as plain text, or that it was not.
save_logfile() {
  focus_client_window
  menu_keys alt+f s
  wait_dialog "Save Logfile"
  local dialog deadline
  deadline=$(wait_deadline)
  dialog=$(xdotool search --all --onlyvisible --pid "$client_pid" --name '^Save Logfile$' | head -1)
  xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
  paste UTF8_STRING "$1" clipboard
  saved_gone() { wait_limit=3 wait_until dialog_gone "Save Logfile"; }
  until dialog_gone "Save Logfile"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the dialog did not take $1"
    xdotool key Return
    saved_gone || true
  done
  told_saved_or_not() {
    require_client_running "while the test waited for the save to be told"
    main_display=$(main_display_text | tr -d '\n')
    grep -qF -e "HTML log saved to file '$1'." -e "Logfile was not saved!" <<<"$main_display"
  }
  wait_until told_saved_or_not "$2" || fail "the save was never told; the display shows: $main_display"
  grep -qF "HTML log saved to file '$2'." <<<"$main_display" || fail "not saved: $main_display"
}

french="$scratch/T\xc3\xa9l\xc3\xa9chargements"
russian="$scratch/\xd0\x97\xd0\xb0\xd0\xb3\xd1\x80\xd1\x83\xd0\xb7\xd0\xba\xd0\xb8"
mkdir "$(printf "$french")" "$(printf "$russian")"
save_logfile "$french/journal.html" "$scratch/Telechargements/journal.html"
save_logfile "$russian/journal.html" "$scratch/......../journal.html"
for folder in "$french" "$russian"; do
  saved="$(printf "$folder")/journal.html"
  grep -qF 'Hello from the server.' "$saved" 2>/dev/null || fail "$saved lacks the scrollback: $(ls -la "$scratch")"
done
[ ! -e "$scratch/Telechargements" ] || fail "a folder named in ASCII was made"

type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
[ "$(readlink "$config/char_configs/Bea.cfg")" = ../../dotfiles/Bea.cfg ] ||
  fail "the settings file's link was changed: $(ls -la "$config/char_configs")"
grep -qF '<hint_button_enable>0</hint_button_enable>' "$HOME/dotfiles/Bea.cfg" ||
  fail "the dotfiles' copy lacks the change: $(cat "$HOME/dotfiles/Bea.cfg")"
[ "$(ls -A "$config/char_configs")" = Bea.cfg ] || fail "char_configs holds: $(ls -A "$config/char_configs")"
[ "$(ls -A "$HOME/dotfiles")" = Bea.cfg ] || fail "dotfiles holds: $(ls -A "$HOME/dotfiles")"
[ "$(readlink "$config/quellmoor.cfg")" = "$HOME/elsewhere/quellmoor.cfg" ] &&
  [ "$(stat -c %U "$config/quellmoor.cfg")" = nobody ] || fail "the other user's link was changed"
cmp -s "$HOME/elsewhere/quellmoor.cfg" "$scratch/system.cfg" ||
  fail "the file another user's link leads to changed: $(cat "$HOME/elsewhere/quellmoor.cfg")"
echo ok
