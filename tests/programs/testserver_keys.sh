#!/usr/bin/env bash
# The test server's own key, from the key directory: server.uk1 and server.pass may be links to
# the key files. Without a usable key (the file missing, a named pipe or a directory in its
# place, an empty file) the server ends at once with its key error (exit 1) and never listens;
# none waits for a pipe's writer (a server that does is ended at the shared wait limit and fails
# the test). A key directory that cannot be used is refused the same way, with the reason: a
# regular file is not a directory, and a relative one from a start folder that is gone or whose
# path is too long names nothing. An envelope file is read by the key tool's rule: a file the
# tool opens, the server loads (the client's key too), and one the tool refuses, the server
# refuses for the same reason.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/unreadable_file.bash"
server="$build_dir/bin/quellmoor-testserver"
server_pid=
extra_cleanup() { stop_background "$server_pid"; }

# link_keys DIR: a key directory of links to the development keys.
link_keys() {
  mkdir "$1"
  local file
  for file in authority.uk1 authority.pass client.uk1 client.pass server.uk1 server.pass server_name; do
    ln -s "$source_dir/data/keys/$file" "$1/$file"
  done
}

# With every file a link, the server starts and listens.
link_keys "$scratch/keys.linked"
QUELLMOOR_KEY_DIR="$scratch/keys.linked" "$server" --port 0 --port-file "$scratch/port.linked" \
  --record "$scratch/record.linked" --max-seconds 300 2>"$scratch/server.linked.log" &
server_pid=$!
server_listens() {
  kill -0 "$server_pid" 2>/dev/null || fail "server on linked keys ended: $(cat "$scratch/server.linked.log")"
  [ -s "$scratch/port.linked" ]
}
wait_until server_listens || fail "server on linked keys reported no port"
stop_background "$server_pid"
server_pid=

for file in server.uk1 server.pass; do
  for kind in missing pipe directory; do
    dir="$scratch/keys.$file.$kind"
    link_keys "$dir"
    rm "$dir/$file"
    unreadable_in_place "$kind" "$dir/$file"
    status=0
    QUELLMOOR_KEY_DIR="$dir" timeout "$wait_limit" "$server" --port 0 \
      --port-file "$scratch/port.$file.$kind" --record "$scratch/record.$file.$kind" \
      --max-seconds 300 2>"$scratch/server.$file.$kind.log" </dev/null || status=$?
    want="quellmoor-testserver: cannot load the server key: unable to read key file $dir/$file: $reason"
    if [ "$status" != 1 ] || ! grep -qxF -- "$want" "$scratch/server.$file.$kind.log"; then
      fail "$file $kind: exit $status, expected 1 and '$want'; standard error: $(cat "$scratch/server.$file.$kind.log")"
    fi
    [ ! -e "$scratch/port.$file.$kind" ] || fail "$file $kind: the server listened"
  done
done

# refuse_key_dir NAME VALUE REASON [START]: the server on the key directory VALUE ends with exit 1
# and the key directory's REASON, and never listens. START: "gone" starts it in a folder removed
# before the start, "deep" in one whose path is longer than the system takes.
refuse_key_dir() {
  local status=0
  (
    cd "$scratch" || exit 3
    case "${4:-}" in
      gone) mkdir gone && cd gone && rmdir "$scratch/gone" || exit 3 ;;
      deep)
        local folder
        folder=$(printf 'd%.0s' $(seq 1 200))
        for _ in $(seq 1 21); do mkdir "$folder" && cd "$folder" || exit 3; done
        ;;
    esac
    QUELLMOOR_KEY_DIR="$2" exec timeout "$wait_limit" "$server" --port 0 \
      --port-file "$scratch/port.$1" --record "$scratch/record.$1" --max-seconds 300 \
      2>"$scratch/server.$1.log" </dev/null
  ) || status=$?
  want="quellmoor-testserver: cannot load the server key: $3"
  if [ "$status" != 1 ] || ! grep -qxF -- "$want" "$scratch/server.$1.log"; then
    fail "$1: exit $status, expected 1 and '$want'; standard error: $(cat "$scratch/server.$1.log")"
  fi
  [ ! -e "$scratch/port.$1" ] || fail "$1: the server listened"
}
printf 'not a folder\n' >"$scratch/keys.file"
refuse_key_dir file "$scratch/keys.file" \
  "key directory named by QUELLMOOR_KEY_DIR cannot be used: $scratch/keys.file: Not a directory"
# The keys named are there, relative to the folder that holds the one started from.
link_keys "$scratch/keys"
refuse_key_dir gone ../keys \
  "key directory named by QUELLMOOR_KEY_DIR is relative to a start folder that cannot be read (No such file or directory): ../keys" \
  gone
refuse_key_dir deep ../keys \
  "key directory named by QUELLMOOR_KEY_DIR is relative to a start folder that cannot be read (File name too long): ../keys" \
  deep

# expect_listens NAME DIR ARGS...: the server on the key directory DIR (with ARGS) listens.
expect_listens() {
  local name=$1 dir=$2
  shift 2
  QUELLMOOR_KEY_DIR="$dir" "$server" --port 0 --port-file "$scratch/port.$name" \
    --record "$scratch/record.$name" --max-seconds 300 "$@" 2>"$scratch/server.$name.log" &
  server_pid=$!
  listens() {
    kill -0 "$server_pid" 2>/dev/null || fail "server on keys.$name ended: $(cat "$scratch/server.$name.log")"
    [ -s "$scratch/port.$name" ]
  }
  wait_until listens || fail "server on keys.$name reported no port"
  stop_background "$server_pid"
  server_pid=
}
tool="$build_dir/bin/quellmoor-keytool"
# What an editor leaves after the envelope's text or the pass phrase (blanks, a line end, a blank
# line) is no part of it, to the tool as to the server.
for role in server client; do
  dir="$scratch/keys.trailing.$role"
  link_keys "$dir"
  for file in "$role.uk1" "$role.pass" authority.pass; do
    rm "$dir/$file"
    printf '%s  \t\r\n\n' "$(head -1 "$source_dir/data/keys/$file")" >"$dir/$file"
  done
  want=$("$tool" public-text "$source_dir/data/keys/$role.uk1" "$source_dir/data/keys/$role.pass")
  got=$("$tool" public-text "$dir/$role.uk1" "$dir/$role.pass" 2>&1) || fail "the tool refused $dir/$role.uk1: $got"
  [ "$got" = "$want" ] || fail "the tool read $dir/$role.uk1 as '$got', not '$want'"
  fault=()
  [ "$role" = client ] && fault=(--fault client-key)
  expect_listens "trailing.$role" "$dir" "${fault[@]}"
done
# An empty key file is refused as empty by both.
dir="$scratch/keys.empty"
link_keys "$dir"
rm "$dir/server.uk1"
: >"$dir/server.uk1"
reason="unable to open the key in $dir/server.uk1"
status=0
QUELLMOOR_KEY_DIR="$dir" timeout "$wait_limit" "$server" --port 0 --port-file "$scratch/port.empty" \
  --record "$scratch/record.empty" --max-seconds 300 2>"$scratch/server.empty.log" </dev/null || status=$?
want="quellmoor-testserver: cannot load the server key: $reason: the key file is empty"
if [ "$status" != 1 ] || ! grep -qxF -- "$want" "$scratch/server.empty.log"; then
  fail "empty server.uk1: exit $status, expected 1 and '$want'; standard error: $(cat "$scratch/server.empty.log")"
fi
status=0
got=$("$tool" public-text "$dir/server.uk1" "$dir/server.pass" 2>&1) || status=$?
want="quellmoor-keytool: $reason with the pass phrase in $dir/server.pass: the key file is empty"
[ "$status" = 1 ] && [ "$got" = "$want" ] || fail "the tool on an empty key file: exit $status, '$got'; expected '$want'"
echo ok
