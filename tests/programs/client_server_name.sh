#!/usr/bin/env bash
# The server key name the client accepts comes from server_name in the key directory. Without
# the file the client expects the built-in name (the test server's) and logs that once; with a
# file that is there but cannot be read (a named pipe that no writer ever opens), the log names
# the file and the reason instead of calling it absent. Either way the client logs in.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

: >"$scratch/empty.txt"
keys="$QUELLMOOR_KEY_DIR"
built_in="expecting the server key name 'quellmoor-dev-server'."

# log_in_with KIND: the client on a copy of the keys whose server_name is KIND (missing or pipe)
# logs in; its log lands in $log.
log_in_with() {
  new_home "$1"
  export QUELLMOOR_KEY_DIR="$scratch/keys.$1"
  cp -r "$keys" "$QUELLMOOR_KEY_DIR"
  rm "$QUELLMOOR_KEY_DIR/server_name"
  [ "$1" = pipe ] && mkfifo "$QUELLMOOR_KEY_DIR/server_name"
  start_game_server "$scratch/empty.txt" "$1"
  start_client
  wait_for_record versioninfo "$1"
  terminate_client
  [ "$exit_code" = 6 ] || fail "$1: SIGTERM gave exit code $exit_code"
  log="$HOME/.Quellmoor/wendle_log.txt"
}

log_in_with missing
absent="Warning in vesk_expected_server_name(), no server_name in the key directory, $built_in"
[ "$(grep -cF -- "$absent" "$log")" = 1 ] || fail "missing: the warning is not logged exactly once"

log_in_with pipe
unreadable="Warning in vesk_expected_server_name(), unable to read key file $QUELLMOOR_KEY_DIR/server_name: not a regular file, $built_in"
[ "$(grep -cF -- "$unreadable" "$log")" = 1 ] || fail "pipe: the warning does not name the file and its reason"
if grep -F -- "no server_name" "$log" >&2; then fail "pipe: the file is called absent"; fi
echo ok
