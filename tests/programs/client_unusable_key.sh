#!/usr/bin/env bash
# A client identity key that cannot be loaded (client.uk1 missing from the key directory, damaged,
# or a named pipe, which is refused without being read: the window comes up as without the file)
# makes every connection fail in its handshake before it starts: the main display shows
# "Connecting to server...", "Unable to connect to remote server.", "Please check your network
# connection." and the disconnected screen's "Connection to server closed.", in this order and
# each once; the failure is logged once and never as a second report; the server (running, with
# its own keys sound) is never contacted.
# The log names the reason the key could not be loaded, also when the key directory itself cannot
# be used (a regular file; a relative name from a start folder that is gone, which is never looked
# up in the configuration directory instead, though that holds a keys folder); the server_name
# warning then gives the same reason. However long the key directory's path, no message loses
# its reason and no text overflows: a QUELLMOOR_KEY_DIR of 5,000 characters, and a key directory
# of 4,085 characters that is there, whose files' paths are too long to open, are named cut after
# 4,095 characters, the reason after them.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
# Each case's client needs seconds to start and fail its handshake, also under the sanitizers on a
# busy machine: a client that waits for good (on the named pipe, say) fails its case at this
# bound, not after the seven cases' waits have added up.
wait_limit=${QM_WAIT_LIMIT:-40}

: >"$scratch/empty.txt"
start_game_server "$scratch/empty.txt"
keys="$QUELLMOOR_KEY_DIR"

# run_without_key NAME REASON: starts the client on the key directory $scratch/keys.NAME (or
# $key_dir_value, with $start_command in place of start_client) and checks what it shows and
# logs; REASON is the reason the log gives for the key.
run_without_key() {
  export QUELLMOOR_KEY_DIR="${key_dir_value:-$scratch/keys.$1}"
  ${start_command:-start_client}
  focus_client_window
  wait_for_main_display "To log in again"
  local lines=("Connecting to server..." "Unable to connect to remote server."
               "Please check your network connection." "Connection to server closed.")
  local previous=0 line at
  for line in "${lines[@]}"; do
    [ "$(grep -cxF -- "$line" <<<"$main_display")" = 1 ] ||
      fail "$1: '$line' is not shown exactly once; the main display shows: $main_display"
    at=$(grep -nxF -- "$line" <<<"$main_display" | cut -d: -f1)
    [ "$at" -gt "$previous" ] || fail "$1: '$line' out of order; the main display shows: $main_display"
    previous=$at
  done
  set +e
  terminate_client
  set -e
  [ "$exit_code" = 6 ] || fail "$1: SIGTERM gave exit code $exit_code"
  local log="$HOME/.Quellmoor/wendle_log.txt"
  grep -qxF "Error in get_client_key(), unable to load the client key: $2" "$log" ||
    fail "$1: the key failure is not logged with its reason '$2'"
  [ "$(grep -cF "rpc_channel_connected_callback reported connect fail, reason 'Internal Error'" "$log")" = 1 ] ||
    fail "$1: the failed handshake is not logged exactly once"
  if grep -F "reentry of status callback" "$log" >&2; then fail "$1: a second status report"; fi
}

new_home 1
cp -r "$keys" "$scratch/keys.missing"
rm "$scratch/keys.missing/client.uk1"
run_without_key missing \
  "unable to read key file $scratch/keys.missing/client.uk1: No such file or directory"

# Damaged: a stretch in the middle overwritten, the envelope still base64 text of its length.
new_home 2
cp -r "$keys" "$scratch/keys.damaged"
size=$(stat -c %s "$keys/client.uk1")
{ head -c $((size / 2)) "$keys/client.uk1"; printf 'A%.0s' $(seq 1 64); tail -c $((size - size / 2 - 64)) "$keys/client.uk1"; } \
  >"$scratch/keys.damaged/client.uk1"
[ "$(stat -c %s "$scratch/keys.damaged/client.uk1")" = "$size" ] || fail "damaging changed the size"
run_without_key damaged "unable to open or import the key in client.uk1"

# A named pipe that no writer ever opens.
new_home 3
cp -r "$keys" "$scratch/keys.pipe"
rm "$scratch/keys.pipe/client.uk1"
mkfifo "$scratch/keys.pipe/client.uk1"
run_without_key pipe "unable to read key file $scratch/keys.pipe/client.uk1: not a regular file"

# no_key_directory NAME REASON [NAME_REASON]: the client on the key directory of run_without_key
# that cannot be used for REASON fails as without its key, and its server_name warning says why:
# NAME_REASON, or REASON. Nothing it logs or prints has overflowed.
no_key_directory() {
  run_without_key "$1" "$2"
  local log="$HOME/.Quellmoor/wendle_log.txt"
  local warning="Warning in vesk_expected_server_name(), ${3:-$2}, expecting the server key name 'quellmoor-dev-server'."
  grep -qxF -- "vesk_rpc_auth_channel.fwarn $warning" "$log" ||
    fail "$1: the server_name warning does not give the reason '${3:-$2}'"
  if grep -F -- "no server_name" "$log" >&2; then fail "$1: server_name is called absent"; fi
  if grep -F -- "String Buffer overflow" "$log" "$scratch/stdout" >&2; then fail "$1: a text overflowed"; fi
}

new_home 4
printf 'not a folder\n' >"$scratch/keys.file"
no_key_directory file \
  "key directory named by QUELLMOOR_KEY_DIR cannot be used: $scratch/keys.file: Not a directory"

# Started in a folder removed before the start, with a keys folder in its configuration directory.
start_in_removed_folder() {
  mkdir -p "$scratch/gone"
  stop_slowing
  (cd "$scratch/gone" && rmdir "$scratch/gone" && exec "$client" >"$scratch/stdout" 2>"$scratch/stderr") &
  client_pid=$!
  start_slowing
}
new_home 5
mkdir -p "$HOME/.Quellmoor"
cp -r "$keys" "$HOME/.Quellmoor/keys"
key_dir_value=keys start_command=start_in_removed_folder no_key_directory relative \
  "key directory named by QUELLMOOR_KEY_DIR is relative to a start folder that cannot be read (No such file or directory): keys"

# shown PATH: PATH as a message shows it: one longer than the system takes keeps its first 2,048
# and last 2,047 characters, with "..." between.
shown() { if [ "${#1}" -le 4095 ]; then echo "$1"; else echo "${1:0:2048}...${1: -2047}"; fi; }
long_dir="$scratch/keys.long"
while [ "${#long_dir}" -lt 4085 ]; do
  left=$((4085 - ${#long_dir} - 1))
  [ "$left" -le 250 ] || left=200
  long_dir="$long_dir/$(printf 'k%.0s' $(seq 1 "$left"))"
done
mkdir -p "$long_dir"
(cd "$long_dir" && cp -r "$keys"/. .)
new_home 6
key_dir_value="$long_dir" no_key_directory "4,085 characters" \
  "unable to read key file $(shown "$long_dir/client.pass"): File name too long" \
  "unable to read key file $(shown "$long_dir/server_name"): File name too long"
too_long="$long_dir/$(printf 'x%.0s' $(seq 1 $((5000 - ${#long_dir} - 1))))"
[ "${#too_long}" = 5000 ] || fail "the long key directory has ${#too_long} characters"
new_home 7
key_dir_value="$too_long" no_key_directory "5,000 characters" \
  "key directory named by QUELLMOOR_KEY_DIR cannot be used: $(shown "$too_long"): File name too long"

stop_game_servers
if grep -E "connection closed|handshake failed|authenticated" "$scratch/record" >&2; then
  fail "a client without its key reached the server"
fi
echo ok
