#!/usr/bin/env bash
# HOME names a regular file: the configuration directory falls back to ".Quellmoor" in the
# starting directory, and the system configuration is written into it, not beside it. The
# change that saves it: without an audio device (ALSA's default names a card that does not
# exist) the start-up switches sound and music off.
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
if grep -q 'save_system_config_file() - unable' "$scratch/run/.Quellmoor/wendle_log.txt"; then
  fail "the log reports a failed save: $(cat "$scratch/run/.Quellmoor/wendle_log.txt")"
fi
echo "ok"
