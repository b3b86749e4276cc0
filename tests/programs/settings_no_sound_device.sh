#!/usr/bin/env bash
# On a machine without a sound device (ALSA's default names a card that does not exist), the
# start switches sound and music off; "Enable Sounds" and "Enable Music" in the Preferences menu
# then stay off and say in the main display that no sound device was found, and the system
# configuration keeps both off.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/menus.bash"
without_sound_device

new_home 1
start_client_disconnected
log="$HOME/.Quellmoor/wendle_log.txt"
# expect_told SETTER TEXT: waits (bounded) until the main display shows TEXT. The player is told
# in the same step that logs SETTER's failure to start the audio output: once the log has it, a
# display read whole (its disconnected screen above) without TEXT fails the test at once.
expect_told() {
  told() {
    local tried=0
    grep -qF "WendleConfig::$1() - unable to start audio." "$log" 2>/dev/null && tried=1
    main_display=$(main_display_text)
    grep -qF -- "$2" <<<"$main_display" && return 0
    [ "$tried" = 0 ] || ! grep -qF "To log in again" <<<"$main_display" ||
      fail "$1 could not start the audio output, and the main display does not say so:" \
        "$main_display"
    return 1
  }
  wait_on_client "the main display said '$2'" told "$1" "$2" ||
    fail "the client never tried to start its audio output for $1"
}
# "Enable Sounds" and "Enable Music" are the third and second items from the end of Preferences
# ("&Preferences" shares its mnemonic with "&Popups": the menu is reached from "&Themes").
menu_keys alt+t Left "Up Up Up Return"
expect_told SetSystemAudio "No sound device was found, so sounds stay off."
menu_keys alt+t Left "Up Up Return"
expect_told SetSystemMusic "No sound device was found, so music stays off."
config="$HOME/.Quellmoor/quellmoor.cfg"
for line in "<system_audio_enable>0</system_audio_enable>" \
  "<system_music_enable>0</system_music_enable>"; do
  grep -qF "$line" "$config" || fail "the system configuration lacks $line: $(cat "$config")"
done
echo ok
