#!/usr/bin/env bash
# The real client against the test game server while a connection is being made: the server is
# stopped, so the system takes the TCP connect and the TLS handshake waits. A second connect,
# typed, changes nothing and says so in one line: no failed look-up, no disconnected screen; one
# pasted after the first is kept for the game, and entered it stays in the command line. Lines
# put back after a connect and entered again before the session is up are neither echoed nor
# dropped: they stay in the command line, and once the session is up Enter sends them. The
# session logs in once.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/selection.bash"

new_home 1
start_login_server Ana
port=$server_port
server=${server_pid_of[main]}
extra_cleanup() { stop_selection; }
kill -STOP "$server"

start_client_disconnected

already="A connection to the game server is already being made: nothing was changed."
kept="Not connected: these lines were not sent, and stay in the command line."
paste STRING "connect $port\\nconnect $port"
xdotool key Return
wait_for_main_display \
  "The lines after that command were not entered: they are back in the command line."
xdotool key Return
wait_for_main_display "$kept"
xdotool key ctrl+k
type_line "connect $port"
wait_for_main_display "$already"
type_line "login"
connect_answered() {
  require_client_running "while the test waited for the typed connect's answer"
  main_display=$(main_display_text)
  [ "$(grep -cF -- "$already" <<<"$main_display")" = 2 ]
}
wait_until connect_answered ||
  fail "the typed connect words were not answered alike: $main_display"
# (The first screen may have scrolled out of what is read; a second one would be in it.)
if grep -q "Unable to look up" <<<"$main_display" ||
  [ "$(grep -c "To log in again" <<<"$main_display")" -gt 1 ]; then
  fail "a connect while connecting showed a failure: $main_display"
fi

# Lines put back after a connect stay in the command line while no session is up.
paste STRING "connect $port\\nsay hello\\nsay second"
xdotool key Return
wait_for_main_display \
  "The lines after that command were not entered: they are back in the command line."
xdotool key Return
kept_again() {
  require_client_running "while the test waited for the lines to be kept again"
  main_display=$(main_display_text)
  [ "$(grep -cF -- "$kept" <<<"$main_display")" -ge 2 ]
}
wait_until kept_again || fail "the lines put back were not kept again: $main_display"
if grep -q ">say hello<" <<<"$main_display"; then
  fail "the lines put back were echoed: $main_display"
fi

kill -CONT "$server"
wait_for_title "Quellmoor - Player Ana"
wait_for_record "service=versioninfo"
xdotool key Return
wait_for_sent 'say hello\nsay second\n'

type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
# Everything the client sent is in: the two lines once, and one session.
wait_for_sent 'say hello\nsay second\n'
wait_for_record_end
[ "$(grep -c '^# authenticated ' "$scratch/record")" = 1 ] ||
  fail "not one session; $(record_excerpt "$scratch/record")"
echo ok
