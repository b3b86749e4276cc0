#!/usr/bin/env bash
# The real client while its X server stops answering (stopped with SIGSTOP, as a server busy for
# a minute with a compositor's gigabytes looks to its other clients) with game text streaming in
# at 50 lines a second: the client's window system then holds its main loop up, wherever the
# toolkit waits on it. The server's keepalive is answered meanwhile, so the session holds through
# 20 s and more of it, and a line typed just before the stop is not lost. Once the X server goes
# on, a line typed reaches the server on the same connection, after the one typed before the
# stop, and the main display shows the game's text of the while.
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
# A typed key reaches the client only once the X server has sent it (xdotool ends once the server
# has carried out its keys), and the client's main thread takes it only when that thread is not
# itself waiting on the X server: GDK, turning a key press into an event with no window manager
# running, asks the server once in 15 s whether one has come (it reads the root window's
# _NET_SUPPORTING_WM_CHECK before it sets the window's _NET_WM_USER_TIME), and a main thread held
# there has the keys in its queue and takes them once the server goes on. So the line typed here,
# with the server stopped right after, reaches the game either while the server is stopped (the
# keeper sends a line the client had taken) or once it goes on: never lost, whole, once, and
# before the line typed after the stop; that is checked there.
type_line "say as the server stops"
kill -STOP "$xvfb_pid"
stopped_at=$SECONDS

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

type_line "say after the stop"
wait_for_sent 'say as the server stops\n
say after the stop\n' --since "$mark"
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
