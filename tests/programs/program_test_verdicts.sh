#!/usr/bin/env bash
# The shared helpers of the program tests give the right verdict: a test that passes and stops
# its own background processes (status 143 after SIGTERM) or the client prints no FAIL line and
# exits 0; a test whose own command fails, or that calls fail, prints FAIL and exits non-zero.
# Either way its background processes have ended and its scratch directory is gone at its end.
# The waits for a whole text (the record, a file) wait for all of it, and fail with the
# difference, a text that only grows as soon as it parts from the one expected; a client that
# waits in the open of a named pipe fails the test at once; the slowed client of QM_SLOW_CLIENT
# is paused and never left paused.
set -uo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d /tmp/qm_verdicts.XXXXXX)
trap 'rm -rf "$work"' EXIT

problems=0
problem() {
  echo "FAIL: $*" >&2
  problems=1
}

# check NAME SHELL_OPTIONS BODY EXPECTED_STATUS EXPECTED_STDERR_PATTERN: runs a test made of
# the helpers and BODY; an empty pattern means the standard error must hold no FAIL line.
check() {
  local name=$1 options=$2 body=$3 want_status=$4 want_stderr=$5
  local script="$work/$name.sh"
  {
    echo "set $options"
    echo "source '$source_dir/tests/programs/lib/client_run.bash'"
    echo "echo \"\$scratch\" >'$work/$name.scratch'"
    echo "sleep 300 &"
    echo "server_pid=\$!"
    # Started for real before anything can stop it (see stop_background).
    echo "started() { [ \"\$(cat /proc/\$server_pid/comm 2>/dev/null)\" = sleep ]; }"
    echo "wait_until started"
    echo "echo \"\$server_pid\" >'$work/$name.pid'"
    echo "extra_cleanup() { stop_background \"\$server_pid\"; }"
    printf '%s\n' "$body"
  } >"$script"
  bash "$script" "$build_dir" "$source_dir" >"$work/$name.out" 2>"$work/$name.err"
  local status=$?
  local err
  err=$(cat "$work/$name.err")
  if [ "$want_status" = nonzero ]; then
    [ "$status" != 0 ] || problem "$name: exit status 0"
  else
    [ "$status" = "$want_status" ] || problem "$name: exit status $status, not $want_status; stderr: $err"
  fi
  if [ -z "$want_stderr" ]; then
    ! grep -q FAIL <<<"$err" || problem "$name: a FAIL line on a passing run: $err"
  else
    grep -qE "$want_stderr" <<<"$err" || problem "$name: stderr does not match '$want_stderr': $err"
  fi
  local pid
  pid=$(cat "$work/$name.pid")
  if kill -0 "$pid" 2>/dev/null; then
    problem "$name: the background process still runs"
    kill "$pid"
  fi
  [ -s "$work/$name.scratch" ] && [ ! -e "$(cat "$work/$name.scratch")" ] ||
    problem "$name: the scratch directory is still there"
  # Nor does anything it started from its scratch directory (a stand-in client, a script).
  if [ -s "$work/$name.scratch" ]; then
    local left
    left=$(pgrep -f -- "$(cat "$work/$name.scratch")/" || true)
    if [ -n "$left" ]; then
      problem "$name: processes started from its scratch directory still run: $left"
      kill -KILL $left 2>/dev/null || true
    fi
  fi
}

# Passing tests: one without set -e that judges a status itself and stops one process itself,
# leaving the other to the cleanup; one with set -e and a step under set +e.
check passes_and_stops "-uo pipefail" '
count=$(grep -c absent /dev/null)
[ "$count" = 0 ] || exit 4
sleep 300 &
other=$!
stop_background "$other"
kill -0 "$other" 2>/dev/null && exit 3
echo ok' 0 ""
# Under set -e too, stopping a process that has already ended is no failure.
check stops_an_ended_process "-euo pipefail" '
true &
ended=$!
wait "$ended"
stop_background "$ended"
echo ok' 0 ""
check passes_under_errexit "-euo pipefail" '
set +e
false
set -e
echo ok' 0 ""
# A stand-in client that ends with status 6 on SIGTERM, as the client does, stopped under set -e.
check stops_the_client "-euo pipefail" '
bash -c "trap \"exit 6\" TERM; touch \"\$0\"; while :; do sleep 0.05; done" "$scratch/ready" &
client_pid=$!
wait_until test -e "$scratch/ready"
terminate_client
[ "$exit_code" = 6 ] || fail "exit code $exit_code"
echo ok' 0 ""
check own_command_fails "-euo pipefail" '
false
echo "not reached"' nonzero '^FAIL: own_command_fails\.sh:[0-9]+: false exited with 1$'
check calls_fail "-uo pipefail" 'fail "the reason"' 1 '^FAIL: the reason$'
# A client that has exited ends a wait on it at once, with its standard error: the limit is far
# beyond CTest's, so a wait that ran it out would take the test's whole budget.
check client_gone_ends_the_wait "-uo pipefail" '
bash -c "echo \"the stand-in says goodbye\" >&2; exit 5" 2>"$scratch/stderr" &
client_pid=$!
wait_limit=100000
wait_until client_shows_window || fail "no window within $wait_limit s"' 1 \
  '^FAIL: client exited with 5 before showing its window'
grep -q "the stand-in says goodbye" "$work/client_gone_ends_the_wait.err" ||
  problem "client_gone_ends_the_wait: the client's standard error is not shown"

# The waits of a test share its budget: one that would outlast it ends with it, its own message
# after a note that says so.
check budget_ends_a_wait "-uo pipefail" '
wait_limit=30
test_budget=$((SECONDS + 1))
start=$SECONDS
wait_until false || fail "the condition never held in $((SECONDS - start)) s"' 1 \
  '^FAIL: the condition never held in [1-5] s$'
grep -qx "(the test's waits have taken up its budget of [0-9]* s)" "$work/budget_ends_a_wait.err" ||
  problem "budget_ends_a_wait: no note of the budget: $(cat "$work/budget_ends_a_wait.err")"
# A client that does not end on SIGTERM fails the test at the wait limit; the cleanup ends it.
# (The stand-in ends by itself after ten seconds.)
check client_ignoring_sigterm "-uo pipefail" '
bash -c "trap \"\" TERM; touch \"\$0\"; for _ in \$(seq 200); do sleep 0.05; done" "$scratch/ready" &
client_pid=$!
wait_until test -e "$scratch/ready"
wait_limit=1
terminate_client
echo "not reached"' 1 '^FAIL: the client still runs 1 s after SIGTERM$'

# The same for the most used wait, on the test server's record: the stand-in client ends before
# it ever connects.
check client_gone_ends_the_record_wait "-uo pipefail" '
source "$source_dir/tests/programs/lib/game_server.bash"
: >"$scratch/empty.txt"
start_game_server "$scratch/empty.txt"
bash -c "echo \"the stand-in says goodbye\" >&2; exit 5" 2>"$scratch/stderr" &
client_pid=$!
wait_limit=100000
wait_for_record versioninfo' 1 \
  "^FAIL: client exited with 5 before the record main showed 'versioninfo'"
grep -q "the stand-in says goodbye" "$work/client_gone_ends_the_record_wait.err" ||
  problem "client_gone_ends_the_record_wait: the client's standard error is not shown"
# What the client sent just before its end still counts: a stand-in server, slow on purpose,
# records the client's last packet and the connection's close a second after the client's exit.
check record_of_a_client_gone_counts "-euo pipefail" '
source "$source_dir/tests/programs/lib/game_server.bash"
record="$scratch/record.main"
echo "# authenticated peer=stand-in" >"$record"
bash -c "exit 0" &
client_pid=$!
bash -c "while kill -0 \$1 2>/dev/null; do sleep 0.05; done; sleep 1
  echo \"packet service=versioninfo\" >>\"\$2\"; echo \"# connection closed: eof\" >>\"\$2\"" \
  _ "$client_pid" "$record" &
server_pid_of[main]=$!
server_pids+=("${server_pid_of[main]}")
wait_limit=100000
wait_for_record versioninfo
echo ok' 0 ""

# The record compared whole (wait_for_sent). Its texts as fixtures: a record line is one packet;
# late.1 ends inside a packet's line, as a reader may find the record while the server writes.
export fixtures="$work"
text_packet() {
  printf 'packet service=text_block type=vesk_client_rpc.text_block text="%s" payload=0a\n' "$@"
}
{
  text_packet 'say \"one\"\n'
  printf '%s' 'packet service=text_block type=vesk_client_rpc.text_block text="tw'
} >"$work/late.1"
printf '%s\n' 'o\n" payload=0a' >"$work/late.2"
printf '%s\n' 'say \"one\"\n' 'two\n' >"$work/late.expected"
text_packet 'say \"one\"\n' 'three\n' >"$work/unexpected"
{ text_packet 'one\n' 'two\n'; echo "# connection closed: eof"; } >"$work/after_end"

# Packets that reach the record a second after the wait began, the last line written in two
# pieces, are waited for, and counted only once whole; joined, they are the same text.
check sent_text_arriving_late "-euo pipefail" '
source "$source_dir/tests/programs/lib/game_server.bash"
record="$scratch/record.main"
echo "# authenticated peer=stand-in" >"$record"
sleep 300 &
client_pid=$!
(sleep 1; cat "$fixtures/late.1" >>"$record"; sleep 0.5; cat "$fixtures/late.2" >>"$record") &
writer=$!
wait_limit=100000
wait_for_sent "$(cat "$fixtures/late.expected")"
wait_for_sent "$(tr -d "\n" <"$fixtures/late.expected")" --joined
[ "$(record_mark)" = 2 ] || fail "record_mark counts $(record_mark) packets"
wait_for_sent "two\\n" --since 1
wait "$writer"
echo ok' 0 ""
# A packet that is not the one expected next ends the wait at once, with the difference.
check sent_text_unexpected "-uo pipefail" '
source "$source_dir/tests/programs/lib/game_server.bash"
{ echo "# authenticated peer=stand-in"; cat "$fixtures/unexpected"; } >"$scratch/record.main"
sleep 300 &
client_pid=$!
wait_limit=100000
wait_for_sent "$(cat "$fixtures/late.expected")"' 1 \
  '^FAIL: the record main does not hold the text expected: a packet that is not expected came\. Expected 19 characters, found 21; they part at byte 16\.$'
grep -qx -- '-two\\n' "$work/sent_text_unexpected.err" &&
  grep -qx -- '+three\\n' "$work/sent_text_unexpected.err" ||
  problem "sent_text_unexpected: no diff of the packets: $(cat "$work/sent_text_unexpected.err")"
# Once the client has exited, the record is compared when all it sent is in: a packet after the
# expected text, which a stand-in server records with the connection's close a moment after the
# client's end, fails the wait, at once and with the client's status.
check sent_text_after_the_end "-euo pipefail" '
source "$source_dir/tests/programs/lib/game_server.bash"
record="$scratch/record.main"
echo "# authenticated peer=stand-in" >"$record"
bash -c "exit 0" &
client_pid=$!
bash -c "while kill -0 \$1 2>/dev/null; do sleep 0.05; done; sleep 0.5; cat \"\$2\" >>\"\$3\"" \
  _ "$client_pid" "$fixtures/after_end" "$record" &
server_pid_of[main]=$!
server_pids+=("${server_pid_of[main]}")
wait_limit=100000
wait_for_sent "one\\n"' 1 \
  '^FAIL: client exited with 0 before the record main held the text expected\. Expected 5 characters, found 11; they part after byte 5\.'
# A file's text compared whole (wait_for_text): one that stays different fails at the limit,
# with the difference.
check text_stays_different "-euo pipefail" '
printf "a\nb\n" >"$scratch/file"
wait_limit=1
wait_for_text "the file" "$(printf "a\nc")" cat "$scratch/file"' 1 \
  '^FAIL: the file: not the text expected within 1 s\. Expected 3 characters, found 3; they part at byte 3\.'
# A text that only grows (--growing) and parts from the one expected fails at once, with the
# difference, however far off the limit is.
check growing_text_parts "-euo pipefail" '
printf "a\nb\n" >"$scratch/file"
wait_limit=60
wait_for_text --growing "the file" "$(printf "a\nc")" cat "$scratch/file"' 1 \
  '^FAIL: the file: not the text expected\. Expected 3 characters, found 3; they part at byte 3\.'
# A client that waits in the open of a named pipe fails the test at once, which names the pipe.
check client_held_by_a_pipe "-euo pipefail" '
mkfifo "$scratch/pipe"
client="$scratch/stand-in"
printf "#!/bin/bash\nexec 3<\"%s\"\n" "$scratch/pipe" >"$client"
chmod +x "$client"
wait_limit=60
start_client
wait_for_window' 1 \
  '^FAIL: the client waits in the open of a named pipe before showing its window: /.*/pipe$'

# QM_SLOW_CLIENT: the client (a stand-in that ends with 6 on SIGTERM) is paused in bursts; the
# pauses end with it, and a client whose pauses are stopped runs on, never left stopped.
check slowed_client "-euo pipefail" '
slow_client=0.5
client="$scratch/stand-in"
printf "#!/bin/bash\ntrap \"exit 6\" TERM\nwhile :; do sleep 0.01; done\n" >"$client"
chmod +x "$client"
state() { cut -d " " -f 3 "/proc/$client_pid/stat"; }
stopped() { [ "$(state)" = T ]; }
start_client
wait_until stopped || fail "the client was never paused"
stop_slowing
! stopped || fail "the client was left paused"
terminate_client
[ "$exit_code" = 6 ] || fail "exit code $exit_code"
start_client
wait_until stopped || fail "the client was never paused"
slowing=$slowing_pid
terminate_client
[ "$exit_code" = 6 ] || fail "exit code $exit_code"
! kill -0 "$slowing" 2>/dev/null || fail "the pauses outlived the client"
echo ok' 0 ""

[ "$problems" = 0 ] || exit 1
echo ok
