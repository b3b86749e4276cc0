#!/usr/bin/env bash
# HOME names a regular file: the configuration directory falls back to ".Quellmoor" in the
# starting directory, and the system configuration is written into it, not beside it. The
# change that saves it: without an audio device (ALSA's default names a card that does not
# exist) the start-up switches sound and music off. The log, opened only once the directory is
# found, shows every candidate tried and the one taken, in order, after its opening line, each
# one passed over with why. A HOME spelled longer than any path the system takes (with a run of
# 6,000 slashes) is passed over the same way, its line whole to the verdict and its reason. A
# ~/.Quellmoor that is the player's link to a private folder of theirs elsewhere is taken, and
# the client works inside that folder.
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"
without_sound_device

export HOME="$scratch/homefile"
touch "$HOME"
start_client
wait_for_window
terminate_client
[ -f "$scratch/run/.Quellmoor/quellmoor.cfg" ] || fail "no quellmoor.cfg in the fallback directory; log: $(cat "$scratch/run/.Quellmoor/wendle_log.txt")"
grep -q '<uuid>' "$scratch/run/.Quellmoor/quellmoor.cfg" || fail "quellmoor.cfg has no install id"
grep -q '<system_audio_enable>0</system_audio_enable>' "$scratch/run/.Quellmoor/quellmoor.cfg" ||
  fail "sound not switched off in $(cat "$scratch/run/.Quellmoor/quellmoor.cfg")"
log="$scratch/run/.Quellmoor/wendle_log.txt"
if grep -q 'save_system_config_file() - unable' "$log"; then
  fail "the log reports a failed save: $(cat "$log")"
fi
# log_begins_with LOG TEXT: the log's first lines, without their time stamps, are TEXT.
log_begins_with() {
  [ "$(head -n "$(wc -l <<<"$2")" "$1" | sed -E 's/^[0-9]{14}: //')" = "$2" ] ||
    fail "the log does not begin with the candidates tried and the one taken: $(cat "$1")"
}
log_begins_with "$log" "Opening logfile.
vesk_client_configdir.info Checking config directory: $HOME/.Quellmoor [FAIL] (cannot be made: Not a directory)
vesk_client_configdir.info Checking config directory: .Quellmoor
vesk_client_configdir.info vesk_client_set_up_config_directory() - got final config directory '.Quellmoor'"

rm -rf "$scratch/run"
export HOME="$scratch/longhome$(printf '/%.0s' $(seq 1 6000))"
mkdir -p "$HOME"
start_client
wait_for_window
terminate_client
candidate="$HOME/.Quellmoor"
log="$scratch/run/.Quellmoor/wendle_log.txt"
log_begins_with "$log" "Opening logfile.
vesk_client_configdir.info Checking config directory: ${candidate:0:2048}...${candidate: -2047} [FAIL] (path too long: ${#candidate} characters)
vesk_client_configdir.info Checking config directory: .Quellmoor
vesk_client_configdir.info vesk_client_set_up_config_directory() - got final config directory '.Quellmoor'"
if grep -F 'String Buffer overflow' "$log" "$scratch/stdout" >&2; then fail "a text was cut"; fi
[ ! -e "$scratch/longhome/.Quellmoor" ] || fail "a folder was made in the long home"

rm -rf "$scratch/run"
new_home 3
folder="$scratch/disk2/quellmoor"
mkdir -p -m 700 "$folder"
ln -s "$folder" "$HOME/.Quellmoor"
start_client
wait_for_window
[ "$(readlink "/proc/$client_pid/cwd")" = "$folder" ] ||
  fail "working directory is $(readlink "/proc/$client_pid/cwd"), not $folder"
terminate_client
log_begins_with "$folder/wendle_log.txt" "Opening logfile.
vesk_client_configdir.info Checking config directory: $HOME/.Quellmoor
vesk_client_configdir.info vesk_client_set_up_config_directory() - got final config directory '$HOME/.Quellmoor'"
[ -f "$folder/quellmoor.cfg" ] || fail "no quellmoor.cfg in $folder"
[ ! -e "$scratch/run/.Quellmoor" ] || fail "the start folder was taken"
echo "ok"
