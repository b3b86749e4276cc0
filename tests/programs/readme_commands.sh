#!/usr/bin/env bash
# Every command of the README's examples (its indented blocks) that runs without a window runs as
# written from the top of the tree: read from the README itself, so that the test follows it.
# A command that serves (one that names a port) must come to listen on it; any other must end
# with status 0. What the test changes is only where the README's words stand for a place the
# test cannot use: build/ is the build under test, and each port is a free one (the one written
# may be taken by another test). A command with a folder of its own to run in says so in the
# README's words before it, and the test makes that folder: `site`, the web host's local copy.
# The commands that need a window, or install and build the whole tree, are left out by name.
# Args: <build dir> <source dir>.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
source_dir=$(cd "$2" && pwd)
work=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# The README's example commands: indented lines in a block of their own (after a blank line).
readme_commands() {
  awk '/^$/ { block = 1; next }
       block && /^    [^ ]/ { sub(/^    /, ""); print; next }
       { block = 0 }' "$source_dir/README.md"
}

# A port no one listens on now.
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
listens() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

commands=$(readme_commands)
[ -n "$commands" ] || fail "no example commands found in the README"
ran=0
declare -A port_for
while IFS= read -r command; do
  case "$command" in
    scripts/run-client.sh | scripts/run-tests.sh) continue ;;  # install and build everything
    *build/bin/quellmoor | *build/bin/quellmoor\ *) continue ;;  # the client's window
  esac
  # Ports as the test has them: the same number written twice (a server and its client) is one
  # port.
  run=$command
  for written in $(grep -oE '(--port |:| )[0-9]{4,5}\b' <<<"$command" | grep -oE '[0-9]+' | sort -u); do
    [ -n "${port_for[$written]:-}" ] || port_for[$written]=$(free_port)
    run=$(sed -E "s/(^|[^0-9])$written([^0-9]|\$)/\\1${port_for[$written]}\\2/g" <<<"$run")
  done
  run=${run//build\/bin\//$build_dir/bin/}
  folder=$source_dir
  if grep -qE -- '--directory site\b' <<<"$command"; then
    folder=$work/served
    mkdir -p "$folder/site/soundpack"
    printf '' | gzip >"$folder/site/soundpack/file_manifest_audio.txt.gz"
  fi
  port=$(grep -oE -- '(--port |:| )[0-9]{4,5}\b' <<<"$run" | grep -oE '[0-9]+' | head -n 1 || true)
  ran=$((ran + 1))
  if [ -z "$port" ]; then
    (cd "$folder" && bash -c "$run") >"$work/out" 2>&1 || fail "'$command' failed: $(cat "$work/out")"
    continue
  fi
  (cd "$folder" && exec bash -c "exec $run") >"$work/out" 2>&1 &
  server_pid=$!
  deadline=$((SECONDS + 60))
  until listens "$port"; do
    kill -0 "$server_pid" 2>/dev/null || fail "'$command' ended before it listened: $(cat "$work/out")"
    [ "$SECONDS" -lt "$deadline" ] || fail "'$command' did not listen within 60 s: $(cat "$work/out")"
    sleep 0.05
  done
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
done <<<"$commands"
[ "$ran" -gt 0 ] || fail "no README command could run here: $commands"
echo "ok ($ran commands)"
