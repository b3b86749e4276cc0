# Shared helpers of the client's program tests (sourced, not run by CTest).
# Each test gets a fresh HOME under a scratch directory that is removed at exit; the client is
# started on the display that CTest runs under (DISPLAY is set by xvfb-run).

build_dir=$1
source_dir=$2
client="$build_dir/bin/quellmoor"
# No test reaches the real web host: the soundpack updater (five seconds after start) and the
# logo link go to a closed loopback port unless a test names a web host of its own.
export QUELLMOOR_WEB_HOST="127.0.0.1:1"
scratch=$(mktemp -d /tmp/qm_program_test.XXXXXX)
# The client's sound output reaches PulseAudio through ALSA's pulse plugin whether or not a test
# starts a server of its own. Without a runtime directory libpulse makes one under /tmp, linked
# from the test's HOME, and it outlives the test; this one goes with the scratch directory.
mkdir -m 700 "$scratch/runtime"
export XDG_RUNTIME_DIR="$scratch/runtime"
client_pid=
# The cleanup at exit. A test that needs a step of its own defines a function extra_cleanup
# (run first) instead of replacing the trap. The verdict is in by then: a process told to stop
# reports it in its status (143 after SIGTERM), so no status of the cleanup is a failure.
client_test_cleanup() {
  trap - ERR
  set +e
  if declare -F extra_cleanup >/dev/null; then extra_cleanup; fi
  stop_client_quietly
  rm -rf "$scratch"
}
trap client_test_cleanup EXIT
# A test's own command that fails under set -e ends it without a word; this names it. Without
# set -e (a test that judges statuses itself, a step under set +e) a non-zero status is no
# failure, and bash runs the trap all the same: it stays quiet then.
trap 'report_failed_command $? "${BASH_SOURCE[0]##*/}" "$LINENO" "$BASH_COMMAND"' ERR
report_failed_command() {
  [[ $- == *e* ]] && echo "FAIL: $2:$3: $4 exited with $1" >&2
  return 0
}

# How long any wait of these tests gives its condition, in seconds. A test waits for what it
# needs to see, never for a fixed span; this bound only ends a run that is broken. It is far
# above what a client needs to start, log in or quit under the sanitizers on a busy two-core
# machine (CTest ends a test after 300 s).
wait_limit=${QM_WAIT_LIMIT:-120}

# wait_until COMMAND...: runs COMMAND until it succeeds (0) or wait_limit seconds have passed (1).
wait_until() {
  local deadline=$((SECONDS + wait_limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

fail() {
  echo "FAIL: $*" >&2
  if [ -s "$scratch/stderr" ]; then
    echo "--- client's standard error:" >&2
    tail -c 20000 "$scratch/stderr" >&2
  fi
  if [ -n "${HOME:-}" ] && [ -f "$HOME/.Quellmoor/wendle_log.txt" ]; then
    echo "--- log:" >&2
    cat "$HOME/.Quellmoor/wendle_log.txt" >&2
  fi
  exit 1
}

new_home() {
  export HOME="$scratch/home$1"
  mkdir -p "$HOME"
}

# Starts the client in the background in $scratch/run (standard output to $scratch/stdout).
start_client() {
  mkdir -p "$scratch/run"
  (cd "$scratch/run" && exec "$client" "$@" >"$scratch/stdout" 2>"$scratch/stderr") &
  client_pid=$!
}

# Ends the test at once, with the client's standard error and log, when the client started last
# has exited: a wait for its window, its display or its sound would otherwise run out the whole
# limit. Call it from the test's own shell, never inside $(...), where fail ends only the
# subshell. WHAT says what the test was waiting for.
require_client_running() {
  [ -n "$client_pid" ] || return 0
  kill -0 "$client_pid" 2>/dev/null && return 0
  local status=0
  wait "$client_pid" || status=$?
  client_pid=
  fail "client exited with $status ${1:-during a wait}; stdout: $(cat "$scratch/stdout" 2>/dev/null)"
}

# Whether the client started last is still running (true when there is none: nothing to end a
# wait then).
client_is_running() {
  [ -z "$client_pid" ] || kill -0 "$client_pid" 2>/dev/null
}

# wait_on_client WHAT COMMAND...: wait_until COMMAND, for something the client does. When the
# client has exited, COMMAND is tried once more (what the client did just before its end counts),
# and then the test ends at once, saying "client exited with STATUS before WHAT", with the
# client's standard error and log. 1 when the limit passes first: the caller says what failed.
wait_on_client() {
  local what=$1
  shift
  wait_until client_did "$what" "$@"
}
client_did() {
  local what=$1
  shift
  "$@" && return 0
  client_is_running && return 1
  "$@" && return 0
  require_client_running "before $what"
}

# Whether the client shows its main frame (GTK makes a hidden leader window with the same
# process id earlier); fails the test when the client has exited.
client_shows_window() {
  require_client_running "before showing its window"
  xdotool search --all --onlyvisible --pid "$client_pid" --name '^Quellmoor$' >/dev/null 2>&1
}

wait_for_window() {
  wait_until client_shows_window || fail "no window within $wait_limit s"
}

# Sends SIGTERM and gives back the exit code in $exit_code. The client's status is the
# caller's to judge: it never ends a test under set -e by itself.
terminate_client() {
  kill -TERM "$client_pid"
  exit_code=0
  wait "$client_pid" || exit_code=$?
  client_pid=
}

# Ends a background process of the test (a web server, ...) and reaps it. The status of a
# process that was told to stop is no failure, so the result is 0; an empty or ended pid is fine.
# One that has not ended two seconds after SIGTERM is killed: a SIGTERM that arrives between
# bash's fork and the program's start can be lost.
stop_background() {
  [ -n "${1:-}" ] || return 0
  # Each step may find the process gone already: no status here ends a test under set -e.
  kill "$1" 2>/dev/null || true
  for _ in $(seq 1 40); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.05
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  return 0
}

stop_client_quietly() {
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
    kill -KILL "$client_pid" 2>/dev/null
    wait "$client_pid" 2>/dev/null
  fi
  client_pid=
}
