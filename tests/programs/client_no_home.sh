#!/usr/bin/env bash
# Without HOME the client cannot reach its configuration directory: the exact two lines on
# standard output and exit code 1, before any window.
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"

mkdir -p "$scratch/run"
out=$(cd "$scratch/run" && env -u HOME "$client")
code=$?
[ "$code" = 1 ] || fail "exit code $code"
expected=$'Sorry, unable to set up or get access to the configuration/data directory.\nReason:  unable to get at system config directory'
# Early log lines may come first on standard output; the two lines are there and last.
[ "${out: -${#expected}}" = "$expected" ] || fail "standard output was: $out"
# Anything the log wrote first went to standard output behind the auto-open notice.
if [ "$out" != "$expected" ]; then
  [ "$(printf '%s\n' "$out" | head -n 1)" = "(warning - auto open of stdout for logging)" ] ||
    fail "standard output does not begin with the log's notice: $out"
fi
[ -z "$(ls -A "$scratch/run")" ] || fail "files were made in the working directory"
echo "ok"
