#!/usr/bin/env bash
# HOME names a regular file: the configuration directory falls back to ".Quellmoor" in the
# starting directory, and the system configuration is written into it, not beside it. The
# change that saves it: without an audio device (ALSA's default names a card that does not
# exist) the start-up switches sound and music off. The log, opened only once the directory is
# found, shows every candidate tried and the one taken, in order, after its opening line.
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"
printf 'pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n' >"$scratch/alsa-none.conf"
export ALSA_CONFIG_PATH="$scratch/alsa-none.conf"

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
expected_start="Opening logfile.
vesk_client_configdir.info Checking config directory: $HOME/.Quellmoor [FAIL]
vesk_client_configdir.info Checking config directory: .Quellmoor
vesk_client_configdir.info vesk_client_set_up_config_directory() - got final config directory '.Quellmoor'"
[ "$(head -n 4 "$log" | sed -E 's/^[0-9]{14}: //')" = "$expected_start" ] ||
  fail "the log does not begin with the candidates tried and the one taken: $(cat "$log")"
echo "ok"
