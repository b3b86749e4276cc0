#!/usr/bin/env bash
# The programs installed under a prefix find their keys in share/quellmoor/keys with no
# QUELLMOOR_KEY_DIR: the installed test server starts, and the installed client authenticates
# against it (its version report reaches the server's record).
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/server_record.bash"
unset QUELLMOOR_KEY_DIR

prefix="$scratch/prefix"
cmake --install "$build_dir" --prefix "$prefix" >/dev/null || fail "cmake --install failed"
for f in bin/quellmoor bin/quellmoor-testserver bin/quellmoor-keytool share/quellmoor/keys/client.uk1; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done

server_pid=
extra_cleanup() { stop_background "$server_pid"; }
(cd "$scratch" && exec "$prefix/bin/quellmoor-testserver" --port 0 --port-file "$scratch/port" \
   --record "$scratch/record" --max-seconds 300 ${slow_client:+--record-delay "$slow_client"} \
   >"$scratch/server.out" 2>&1) &
server_pid=$!
wait_until test -s "$scratch/port"
[ -s "$scratch/port" ] || fail "the installed test server did not start: $(cat "$scratch/server.out")"

new_home 1
client="$prefix/bin/quellmoor"
export QUELLMOOR_GAME_HOST="127.0.0.1:$(cat "$scratch/port")"
start_client
wait_on_client "its version report reached the server" \
  record_shows versioninfo "$scratch/record" "$server_pid" ||
  fail "the installed client did not authenticate; server: $(cat "$scratch/server.out")"
echo "ok"
