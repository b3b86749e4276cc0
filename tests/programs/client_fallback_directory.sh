#!/usr/bin/env bash
# HOME names a regular file: the configuration directory falls back to ".Quellmoor" in the
# starting directory, and the system configuration is written into it, not beside it.
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"

export HOME="$scratch/homefile"
touch "$HOME"
start_client
wait_for_window
terminate_client
[ -f "$scratch/run/.Quellmoor/quellmoor.cfg" ] || fail "no quellmoor.cfg in the fallback directory; log: $(cat "$scratch/run/.Quellmoor/wendle_log.txt")"
grep -q '<uuid>' "$scratch/run/.Quellmoor/quellmoor.cfg" || fail "quellmoor.cfg has no install id"
if grep -q 'save_system_config_file() - unable' "$scratch/run/.Quellmoor/wendle_log.txt"; then
  fail "the log reports a failed save: $(cat "$scratch/run/.Quellmoor/wendle_log.txt")"
fi
echo "ok"
