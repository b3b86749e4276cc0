# Shared helpers of the client's program tests (sourced, not run by CTest).
# Each test gets a fresh HOME under a scratch directory that is removed at exit; the client is
# started on the display that CTest runs under (DISPLAY is set by xvfb-run).

build_dir=$1
source_dir=$2
client="$build_dir/bin/quellmoor"
# No test reaches the real web host: the soundpack updater (five seconds after start) and the
# logo link go to a closed loopback port unless a test names a web host of its own. Nor does a
# test reach whatever game server listens on the machine (the built-in host is localhost, port
# 3103): the client connects to a closed loopback port until a test names a game host of its own
# (start_game_server does).
export QUELLMOOR_WEB_HOST="127.0.0.1:1"
export QUELLMOOR_GAME_HOST="127.0.0.1:1"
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
  local status=$?
  trap - ERR
  set +e
  if declare -F extra_cleanup >/dev/null; then extra_cleanup; fi
  stop_client_quietly
  remove_scratch "$status"
}
# remove_scratch STATUS: removes the scratch folder; after a failure (STATUS not 0) it keeps the
# files a failure message pointed to rather than showed whole (see record_excerpt), and only
# those.
remove_scratch() {
  local list="$scratch/kept_on_failure" entry
  if [ "$1" = 0 ] || [ ! -s "$list" ]; then
    rm -rf "$scratch"
    return
  fi
  for entry in "$scratch"/* "$scratch"/.[!.]*; do
    { [ -e "$entry" ] || [ -L "$entry" ]; } && [ "$entry" != "$list" ] || continue
    grep -qxF -- "$entry" "$list" || rm -rf "$entry"
  done
  echo "kept for a look: $(sort -u "$list" | tr '\n' ' ')" >&2
  rm -f "$list"
}
# keep_on_failure FILE: a file a failure message points to stays when the test fails.
keep_on_failure() {
  echo "$1" >>"$scratch/kept_on_failure"
}
# record_excerpt FILE: for a failure message, the last lines of a record (or any long file), each
# cut short, and where the whole of it stays: a test that fails keeps the file.
record_excerpt() {
  if [ ! -f "$1" ]; then
    echo "(there is no $1)"
    return
  fi
  keep_on_failure "$1"
  echo "its last lines of $(wc -l <"$1") (the whole of it stays in $1):"
  tail -n 15 "$1" | cut -c 1-200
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
# machine (CTest ends a program test after 600 s).
wait_limit=${QM_WAIT_LIMIT:-120}
# How long all the waits of one test may take together, in seconds from its start. Every wait
# gives up by then, whatever is left of its own limit: a test of many steps, each waiting its
# limit for a fault that is back, still fails with the message of the wait it is in, not by
# CTest's timeout. Far above a whole test's run: the longest take about 100 s under the
# sanitizers two at a time on two busy cores, and up to 330 s eight at a time on two cores.
test_budget=${QM_TEST_BUDGET:-540}

# wait_deadline: the value of SECONDS at which a wait that begins now gives up.
wait_deadline() {
  local deadline=$((SECONDS + wait_limit))
  [ "$deadline" -le "$test_budget" ] || deadline=$test_budget
  echo "$deadline"
}
# wait_gave_up: says so when a wait that gave up was cut short by the test's budget (its own
# message follows).
wait_gave_up() {
  [ "$SECONDS" -lt "$test_budget" ] ||
    echo "(the test's waits have taken up its budget of $test_budget s)" >&2
}

# wait_until COMMAND...: runs COMMAND until it succeeds (0) or wait_limit seconds have passed, or
# the test's budget (1).
wait_until() {
  local deadline
  deadline=$(wait_deadline)
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || { wait_gave_up; return 1; }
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

# write_system_config FILE ID CHARACTER SOUND: a system configuration as the client writes it,
# with the install id ID, the last character CHARACTER and both sound switches SOUND (0: a start
# without an audio device would switch them off, and save).
write_system_config() {
  cat >"$1" <<CFG
<?xml version="1.0" encoding="ISO-8859-1"?>
<system_config_list>
  <uuid>$2</uuid>
  <uuid_create_time>0</uuid_create_time>
  <curr_config>$3</curr_config>
  <system_audio_enable>$4</system_audio_enable>
  <system_music_enable>$4</system_music_enable>
</system_config_list>

CFG
}

# A machine without a sound device for the clients started from here on: ALSA's default names a
# card that does not exist.
without_sound_device() {
  printf 'pcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n' \
    >"$scratch/alsa-none.conf"
  export ALSA_CONFIG_PATH="$scratch/alsa-none.conf"
}

# Starts the client in the background in $scratch/run (standard output to $scratch/stdout).
start_client() {
  mkdir -p "$scratch/run"
  stop_slowing
  (cd "$scratch/run" && exec "$client" "$@" >"$scratch/stdout" 2>"$scratch/stderr") &
  client_pid=$!
  start_slowing
}

# QM_SLOW_CLIENT=LAG (seconds; 2 is enough) runs the tests as a fast machine would show a test
# that looks before what it compares has arrived: such a test then fails every time instead of
# now and then. The client is paused (SIGSTOP) and resumed (SIGCONT) in bursts, running 10 ms of
# every 40, so that whatever it does after what a test waited for comes late; and the test server
# records each packet LAG seconds after it arrived (game_server.bash), longer than a test takes
# from what it waited for (a line in the display, say) to its next look at the record. Unset or
# empty, the tests run at full speed.
slow_client=${QM_SLOW_CLIENT:-}
if [ -n "$slow_client" ] && ! [[ $slow_client =~ ^[0-9]+(\.[0-9]+)?$ ]]; then
  echo "FAIL: QM_SLOW_CLIENT='$slow_client' is not a number of seconds" >&2
  exit 1
fi
slowing_pid=
start_slowing() {
  [ -n "$slow_client" ] || return 0
  python3 "$source_dir/tests/programs/lib/pause_in_bursts.py" "$client_pid" 10 30 600 &
  slowing_pid=$!
}
# The pauses end with the client; this reaps them (and resumes a client still paused).
stop_slowing() {
  stop_background "$slowing_pid"
  slowing_pid=
}

# Ends the test at once, with the client's standard error and log, when the client started last
# has exited, or waits in the open of a named pipe (see require_client_unheld): a wait for its
# window, its display or its sound would otherwise run out the whole limit. Call it from the
# test's own shell, never inside $(...), where fail ends only the subshell. WHAT says what the
# test was waiting for.
require_client_running() {
  [ -n "$client_pid" ] || return 0
  if kill -0 "$client_pid" 2>/dev/null; then
    require_client_unheld "${1:-during a wait}"
    return 0
  fi
  local status=0
  wait "$client_pid" || status=$?
  client_pid=
  stop_slowing
  fail "client exited with $status ${1:-during a wait}; stdout: $(cat "$scratch/stdout" 2>/dev/null)"
}

# Ends the test at once when a thread of the client started last waits in the open of a named
# pipe for the pipe's other end: no test's pipe ever gets one, so the client would show nothing
# more until the limit. (The system names that wait wait_for_partner.) WHAT as above.
require_client_unheld() {
  [ -n "$client_pid" ] || return 0
  local task place
  for task in /proc/"$client_pid"/task/*; do
    place=
    # (A thread that ends meanwhile takes its folder with it: quietly nothing to read.)
    { read -r place <"$task/wchan"; } 2>/dev/null || true
    [ "$place" = wait_for_partner ] &&
      fail "the client waits in the open of a named pipe $1$(held_pipe_name "$task")"
  done
  return 0
}
# held_pipe_name TASK: the name that the open the thread TASK (its /proc folder) is in was given,
# read from the client's memory where the system allows it (the tests run as root); nothing
# otherwise.
held_pipe_name() {
  python3 - "$1" 2>/dev/null <<'PY' || true
import sys
task = sys.argv[1]
call = open(task + "/syscall").read().split()
# open(name, ...) and openat(folder, name, ...) on x86-64 and on arm64 (openat only).
name_at = {"2": 1, "257": 2, "56": 2}.get(call[0])
if name_at:
    with open(task.rsplit("/task/", 1)[0] + "/mem", "rb") as mem:
        mem.seek(int(call[name_at], 16))
        print(": " + mem.read(4096).split(b"\0")[0].decode(errors="replace"), end="")
PY
}

# Whether the client started last has ended (bash has taken its status: it waits in $client_pid).
client_gone() { ! kill -0 "$client_pid" 2>/dev/null; }

# Whether the client started last is still running (true when there is none: nothing to end a
# wait then).
client_is_running() {
  [ -z "$client_pid" ] || kill -0 "$client_pid" 2>/dev/null
}

# wait_on_client WHAT COMMAND...: wait_until COMMAND, for something the client does. When the
# client has exited, COMMAND is tried once more (what the client did just before its end counts),
# and then the test ends at once, saying "client exited with STATUS before WHAT", with the
# client's standard error and log; so it does when the client waits in the open of a named pipe.
# 1 when the limit passes first: the caller says what failed.
wait_on_client() {
  local what=$1
  shift
  wait_until client_did "$what" "$@"
}
client_did() {
  local what=$1
  shift
  "$@" && return 0
  if client_is_running; then
    require_client_unheld "before $what"
    return 1
  fi
  "$@" && return 0
  require_client_running "before $what"
}

# wait_for_text [--growing] WHAT EXPECTED COMMAND...: waits (bounded, as wait_on_client) until
# COMMAND prints the whole of EXPECTED and nothing else (compared as $(...) keeps it, without its
# last line feeds): a text that something writes a piece at a time (a file written in place, say)
# is compared only once all of it is there. --growing: the text only grows (standard error, a
# file written on at its end), so one that no longer begins as EXPECTED fails the test at once.
# Fails the test with the difference when the limit passes or the client has exited without it.
# (The record has its own: wait_for_sent.)
wait_for_text() {
  local growing=
  if [ "$1" = --growing ]; then
    growing=1
    shift
  fi
  local what=$1 expected=$2
  shift 2
  shown_text=
  if wait_on_client "$what" text_settled "$expected" "$growing" "$@"; then
    [ "$shown_text" = "$expected" ] && return 0
    fail "$what: not the text expected. $(text_difference "$expected" "$shown_text")"
  fi
  fail "$what: not the text expected within $wait_limit s." \
    "$(text_difference "$expected" "$shown_text")"
}
# text_settled EXPECTED GROWING COMMAND...: whether COMMAND prints EXPECTED, or, when GROWING is
# set, a text that does not begin as EXPECTED does (what it printed: $shown_text).
text_settled() {
  local expected=$1 growing=$2
  shift 2
  shown_text=$("$@")
  [ "$shown_text" = "$expected" ] || { [ -n "$growing" ] && [[ $expected != "$shown_text"* ]]; }
}

# text_difference EXPECTED FOUND: how FOUND differs from EXPECTED, readable also for long texts:
# their lengths, where they part, and a diff of the two, its lines shortened (a text as the
# record writes it is cut into lines after each "\n").
text_difference() {
  local at
  at=$(cmp <(printf '%s' "$1") <(printf '%s' "$2") 2>&1 |
    sed -n -e 's/.*differ: \(byte [0-9]*\).*/at \1/p' -e 's/.*EOF on .* empty.*/at byte 1/p' \
      -e 's/.*EOF on [^ ]* after \(byte [0-9]*\).*/after \1/p') || true
  echo "Expected ${#1} characters, found ${#2}; they part ${at:-nowhere}."
  echo "--- expected / +++ found:"
  diff -u <(lines_of_text "$1") <(lines_of_text "$2") | tail -n +3 | head -n 40 | cut -c 1-200 ||
    true
}
lines_of_text() {
  printf '%s\n' "$1" | sed 's/\\n\(.\)/\\n\n\1/g'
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
# caller's to judge: it never ends a test under set -e by itself. A client that does not end
# (bounded, as any wait) fails the test.
terminate_client() {
  kill -TERM "$client_pid"
  wait_until client_gone || fail "the client still runs $wait_limit s after SIGTERM"
  exit_code=0
  wait "$client_pid" || exit_code=$?
  client_pid=
  stop_slowing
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

# start_connection_listener PORT...: listens on the loopback ports (0: a free one) and records
# in $scratch/connections each connection it is offered (see connection_listener.py); the ports
# it listens on are in $scratch/ports, its pid in $listener_pid (a test stops it in its
# extra_cleanup).
start_connection_listener() {
  python3 "$source_dir/tests/programs/lib/connection_listener.py" "$scratch/ports" \
    "$scratch/connections" "$scratch/listener.done" "$@" &
  listener_pid=$!
  wait_until connection_listener_listens || fail "the listener reported no port"
}
connection_listener_listens() {
  kill -0 "$listener_pid" 2>/dev/null || fail "the listener did not start"
  [ -s "$scratch/ports" ]
}
# finish_connection_listener: the listener takes the connections still waiting, ends its record
# with "done" and exits.
finish_connection_listener() {
  touch "$scratch/listener.done"
  wait_until connection_listener_done || fail "the listener did not finish"
}
connection_listener_done() { grep -qx done "$scratch/connections" 2>/dev/null; }

stop_client_quietly() {
  if [ -n "$client_pid" ] && kill -0 "$client_pid" 2>/dev/null; then
    kill -KILL "$client_pid" 2>/dev/null
    wait "$client_pid" 2>/dev/null
  fi
  client_pid=
  stop_slowing
}
