#!/usr/bin/env bash
# Without HOME the client cannot reach its configuration directory: the exact two lines on
# standard output and exit code 1, before any window. An empty HOME names no folder either and
# ends the same way: the client writes nothing, neither in the starting directory nor, run as
# root, in "/.Quellmoor" at the top of the file system, nor in "/tmp/Quellmoor".
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"

# The candidates outside the test's scratch directory; one there before the test is no trace of
# the client's.
strays=(/.Quellmoor /tmp/Quellmoor)
made_strays=()
for stray in "${strays[@]}"; do
  [ -e "$stray" ] || made_strays+=("$stray")
done
extra_cleanup() {
  local stray
  for stray in "${made_strays[@]}"; do rm -rf "$stray"; done
}
left_a_trace() {
  local stray
  for stray in "${made_strays[@]}"; do [ -e "$stray" ] && return 0; done
  [ -n "$(ls -A "$scratch/run")" ]
}
ended_or_left_a_trace() { ! client_is_running || left_a_trace; }

expected=$'Sorry, unable to set up or get access to the configuration/data directory.\nReason:  unable to get at system config directory'
for home in unset empty; do
  rm -rf "$scratch/run"
  mkdir -p "$scratch/run"
  if [ "$home" = unset ]; then unset HOME; else export HOME=; fi
  start_client
  # A client that found a folder would go on to its window: the first trace it leaves ends the
  # wait.
  wait_until ended_or_left_a_trace || fail "$home HOME: the client neither ended nor wrote anything"
  if left_a_trace; then
    fail "$home HOME: files were made: $(ls -A "$scratch/run" "${made_strays[@]}" 2>&1)"
  fi
  code=0
  wait "$client_pid" || code=$?
  client_pid=
  [ "$code" = 1 ] || fail "$home HOME: exit code $code"
  out=$(cat "$scratch/stdout")
  # Early log lines may come first on standard output; the two lines are there and last.
  [ "${out: -${#expected}}" = "$expected" ] || fail "$home HOME: standard output was: $out"
  # Anything the log wrote first went to standard output behind the auto-open notice, and says
  # why.
  if [ "$out" != "$expected" ]; then
    [ "$(printf '%s\n' "$out" | head -n 1)" = "(warning - auto open of stdout for logging)" ] ||
      fail "$home HOME: standard output does not begin with the log's notice: $out"
  fi
  grep -qF 'unable to fetch home directory - please set HOME environment variable and restart.' \
    <<<"$out" || fail "$home HOME: standard output does not say why: $out"
done
echo "ok"
