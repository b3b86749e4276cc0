#!/usr/bin/env bash
# The real client's menus, driven from the keyboard as a player does: the server's configuration
# commands and the Preferences items change the character's settings (written to its file at
# exit), an Online Info item hands one address to the browser (a stub first on PATH), "Save and
# Quit" asks before it logs the character off, and the disconnected screen hides a dialog left
# open. Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/menus.bash"

new_home 1
use_stand_in_browser

cat > "$scratch/session.txt" <<'SCRIPT'
text Hello from the server.\n
send kvp key=login kvalue="Ana the Bold"
send kvp key=config kvalue="hint_buttons disable"
send kvp key=config kvalue="status_bar disable"
send kvp key=config kvalue="fkey_buttons disable"
send kvp key=config kvalue="exp_bar disable"
send kvp key=config kvalue="automap disable"
send kvp key=config kvalue="exp_bar sideways"
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_title "Quellmoor - Player Ana"

# Preferences: "&Direction Buttons" on, "&Enable Local Echo" off. "&Preferences" shares its
# mnemonic with "&Popups", so the menu is reached from "&Themes".
menu_keys alt+t Left d
menu_keys alt+t Left e
# Online Info: "Game &Rules".
menu_keys alt+i r
browser_arguments() { cat "$scratch/browser" 2>/dev/null; }
wait_for_text --growing "the browser's arguments" "http://help.quellmoor.net:8080/rules" browser_arguments

# File / Save and Quit: the dialog asks first; nothing is sent until its button is pressed.
menu_keys alt+f q
wait_dialog "Save and Leave Quellmoor\\?"
grep -q 'text="recall' "$scratch/record" && fail "log-off lines sent before the button"
dialog=$(xdotool search --all --onlyvisible --pid "$client_pid" --name '^Save and Leave Quellmoor\?$' | head -1)
xdotool windowfocus --sync "$dialog" 2>/dev/null || xdotool windowfocus "$dialog"
xdotool key alt+s
# The button sends five lines, the last of them the second "quit -f".
wait_for_sent '\n
recall\n
quit -f\n
recall\n
quit -f\n'
wait_until dialog_gone "Save and Leave Quellmoor\\?" || fail "dialog still shown after its button"

# A dialog left open is hidden by the disconnected screen.
focus_client_window
menu_keys alt+f q
wait_dialog "Save and Leave Quellmoor\\?"
focus_client_window
type_line "//disconnect"
wait_until dialog_gone "Save and Leave Quellmoor\\?" || true
dialog_shown "Save and Leave Quellmoor\\?" && fail "dialog still shown after the disconnect"

type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
file="$HOME/.Quellmoor/char_configs/Ana.cfg"
[ -f "$file" ] || fail "no settings file for Ana"
xmllint --noout "$file" || fail "settings file is not well-formed XML"
# "status_bar" is the server's name for the hit-point bars.
for line in "<hint_button_enable>0</hint_button_enable>" "<hpbar_enable>0</hpbar_enable>" \
            "<status_bar>1</status_bar>" "<exp_display>0</exp_display>" \
            "<automap_display>0</automap_display>" \
            "<fkey_button_display>0</fkey_button_display>" \
            "<direction_button_enable>1</direction_button_enable>" "<local_echo>0</local_echo>"; do
  grep -qF "$line" "$file" || fail "settings file lacks $line: $(cat "$file")"
done
grep -qF "<curr_config>Ana</curr_config>" "$HOME/.Quellmoor/quellmoor.cfg" || fail "last character not saved"
echo ok
