#!/usr/bin/env bash
# Launcher arguments, unknown arguments and bytes above 127 do not disturb the start; the
# client comes up and ends with 6 on SIGTERM. (What each argument does is checked by the unit
# tests of the command-line step.)
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"

new_home 1
start_client -l 2.5 -n --unknown $'\xc3\xa9t\xe9' -L
wait_for_window
terminate_client
[ "$exit_code" = 6 ] || fail "SIGTERM gave exit code $exit_code"
[ "$(grep -c 'autodetect_gl_config' "$HOME/.Quellmoor/wendle_log.txt")" -le 1 ] || fail "GL check wrote more than its one error line"
echo "ok"
