#!/usr/bin/env bash
# The client's own settings files, named to //debugfilename by another name in the real client: a
# hard link elsewhere to the character's file, and the file in a folder of dotfiles that the
# player's own link to the system configuration leads to (a relative link, as GNU stow makes it).
# Each is refused in the main display with the file and why, before the log is touched. After
# //quit the log is still the one opened at the start, the settings files hold settings and no
# line of the log, the character's change is saved under its name (the hard link keeping the
# earlier settings) and the link is as the player made it.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
config="$HOME/.Quellmoor"
mkdir -m 700 "$config" "$config/char_configs" "$HOME/dotfiles" "$HOME/elsewhere"
write_system_config "$HOME/dotfiles/quellmoor.cfg" DFLTownfilesaslog0000000 Ana 0
cp "$HOME/dotfiles/quellmoor.cfg" "$scratch/system.cfg"
ln -s ../dotfiles/quellmoor.cfg "$config/quellmoor.cfg"
printf '<single_config>\n  <name>Ana</name>\n  <hint_button_enable>1</hint_button_enable>\n</single_config>\n' \
  >"$config/char_configs/Ana.cfg"
cp "$config/char_configs/Ana.cfg" "$scratch/Ana.cfg"
ln "$config/char_configs/Ana.cfg" "$HOME/elsewhere/Ana.cfg"

start_client_logged_in Ana 'send kvp key=config kvalue="hint_buttons disable"'
wait_for_main_display "Hello from the server."

for name in "$HOME/elsewhere/Ana.cfg" "$HOME/dotfiles/quellmoor.cfg"; do
  type_line "//debugfilename $name"
  wait_for_main_display_rather "Unable to open log file '$name'" "Debug logfile changed." \
    "//debugfilename $name was taken as a log"
  # The display wraps a long line: it is read as one.
  told="Unable to open log file '$name': it is the client's own settings file"
  grep -qF -- "$told" <<<"$(tr -d '\n' <<<"$main_display")" ||
    fail "the main display does not say '$told': $main_display"
done

type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
for file in "$HOME/dotfiles/quellmoor.cfg" "$HOME/elsewhere/Ana.cfg" "$config/char_configs/Ana.cfg"; do
  if grep -qF "logfile" "$file"; then fail "$file holds lines of the log: $(cat "$file")"; fi
done
cmp -s "$HOME/dotfiles/quellmoor.cfg" "$scratch/system.cfg" ||
  fail "the system configuration changed: $(cat "$HOME/dotfiles/quellmoor.cfg")"
[ "$(readlink "$config/quellmoor.cfg")" = ../dotfiles/quellmoor.cfg ] ||
  fail "the system configuration's link was changed: $(ls -la "$config")"
grep -qF '<hint_button_enable>0</hint_button_enable>' "$config/char_configs/Ana.cfg" ||
  fail "the character's change was not saved: $(cat "$config/char_configs/Ana.cfg")"
# Saved whole over the name, the other hard link keeps the earlier settings.
cmp -s "$HOME/elsewhere/Ana.cfg" "$scratch/Ana.cfg" ||
  fail "the hard link's file changed: $(cat "$HOME/elsewhere/Ana.cfg")"
log="$config/wendle_log.txt"
[ "$(grep -c "Opening logfile." "$log")" = 1 ] && ! grep -qF "Closing logfile." "$log" ||
  fail "the log was closed or opened again: $(record_excerpt "$log")"
echo ok
