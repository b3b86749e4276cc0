#!/usr/bin/env bash
# The real client while its X server stops answering (stopped with SIGSTOP, as a server busy for
# a minute with a compositor's gigabytes looks to its other clients) with game text streaming in
# at 50 lines a second: the client's window system then holds its main loop up, wherever the
# toolkit waits on it. A line typed just before the stop reaches the server within 3 s all the
# same, and the server's keepalive is answered meanwhile, so the session holds through 20 s and
# more of it. Once the X server goes on, a line typed reaches the server on the same connection
# and the main display shows the game's text of the while.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

# A stopped X server ends only once it goes on again.
extra_cleanup() { [ -z "$xvfb_pid" ] || kill -CONT "$xvfb_pid" 2>/dev/null || true; }

new_home 1
# A login, then a line of game text every 20 ms for longer than the test takes.
awk 'BEGIN {
  print "text Welcome.\\n"
  print "send kvp key=login kvalue=Ana"
  for (i = 1; i <= 30000; i++) {
    printf "text Line %d: the wind moves over the moor and the heather bends.\\n\n", i
    print "wait 0.02"
  }
}' >"$scratch/session.txt"
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_record "service=versioninfo"
wait_for_title "Quellmoor - Player Ana"
type_line "say before the stop"
wait_for_sent 'say before the stop\n'

keepalives_answered() { grep -c '^# keepalive answered' "$scratch/record" || true; }
closed_note() {
  local last
  last=$(last_connection_note "$scratch/record")
  [[ $last != "# connection closed: "* ]] || echo "; the server closed the session (${last#"# connection closed: "})"
}
# While the X server is stopped nothing may ask it anything: only the record is read.
session_open() {
  ! record_holds "# connection closed" "$scratch/record" 1 ||
    fail "the session closed while the X server was stopped$(closed_note)"
  kill -0 "$client_pid" 2>/dev/null || fail "the client exited while the X server was stopped"
}

# The last game line the main display shows (its number), and the one it showed as the server
# stopped: every line the game sends meanwhile, 50 a second, is shown once the server goes on.
shown_line() {
  main_display=$(main_display_text)
  grep -o 'Line [0-9]*' <<<"$main_display" | awk '{ print $2 }' | sort -n | tail -n 1
}
shows_a_line() { line_at_stop=$(shown_line); [ -n "$line_at_stop" ]; }
wait_until shows_a_line || fail "the main display shows no game text: $(shown_on_main_display)"

mark=$(record_mark)
keepalives_before=$(keepalives_answered)
# The keys have reached the client once xdotool has ended: it waits for the server to carry out
# everything it asked before it closes its connection.
type_line "say as the server stops"
kill -STOP "$xvfb_pid"
stopped_at=$SECONDS
sent_at_stop() { session_open; [ "$(sent_view main "$mark" "" "")" = 'say as the server stops\n' ]; }
within=3
# (A slowed run, QM_SLOW_CLIENT, runs the client a quarter of the time and records late.)
[ -z "$slow_client" ] || within=$((4 * within + ${slow_client%.*} + 1))
wait_limit=$within wait_until sent_at_stop ||
  fail "a line typed as the X server stopped did not reach the server within $within s:" \
    "'$(sent_view main "$mark" "" "")'$(closed_note)"

# Stopped for 20 s at least (longer than the 15 s in which the server wants its keepalive
# answered), and until the server's next keepalive (every half minute) has been answered.
held_through() {
  session_open
  [ $((SECONDS - stopped_at)) -ge 20 ] && [ "$(keepalives_answered)" -gt "$keepalives_before" ]
}
wait_until held_through ||
  fail "no keepalive of the server was answered in the $((SECONDS - stopped_at)) s the X server" \
    "was stopped"
kill -CONT "$xvfb_pid"

mark=$(record_mark)
type_line "say after the stop"
wait_for_sent 'say after the stop\n' --since "$mark"
shows_later() {
  local shown
  shown=$(shown_line)
  [ -n "$shown" ] && [ "$shown" -ge $((line_at_stop + 1000)) ]
}
wait_until shows_later ||
  fail "the main display never showed the text that came while the X server was stopped" \
    "(line $line_at_stop then; it shows: $(shown_on_main_display))"
record_holds "# connection closed" "$scratch/record" 1 &&
  fail "the session closed after the X server went on$(closed_note)"
echo ok
