#!/usr/bin/env bash
# A server that sends its text in many small packets, 100 a second for 90 s (each packet a TLS
# record of its own, as a busy battle or a channel pushed line by line gives), keeps the player:
# the server's keepalive is answered all along, the last line shows, and a line typed at the end
# reaches the server on the same connection.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

packets=9000
new_home 1
{
  printf 'text Welcome.\\n\nsend kvp key=login kvalue=Ana\nnote stream starts\n'
  seq 1 "$packets" | awk '{ printf "text Line %d of the battle: the wolf snarls at you.\\n\nwait 0.01\n", $1 }'
  printf 'note stream sent\n'
} >"$scratch/session.txt"
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_title "Quellmoor - Player Ana"
wait_for_record "^# stream starts"
started=$SECONDS

# Until the server has sent the whole stream; a connection that closes meanwhile fails the test
# at once.
stream_over() {
  if grep -q '^# connection closed' "$scratch/record"; then
    fail "the session ended $((SECONDS - started)) s into the stream:" \
      "$(grep '^# connection closed' "$scratch/record")"
  fi
  grep -q '^# stream sent' "$scratch/record"
}
wait_on_client "the end of the stream" stream_over || fail "the stream did not end within $wait_limit s"
# The script's waits add up, so the stream cannot end early; one that did would test less.
took=$((SECONDS - started))
[ "$took" -ge 85 ] || fail "$packets packets at 100 a second took only $took s"
# The server pings every 27 to 33 s and gives up on a ping unanswered for 15 s.
answered=$(grep -c '^# keepalive answered' "$scratch/record" || true)
[ "$answered" -ge 2 ] || fail "the server's keepalive was answered $answered times in $took s"

wait_for_main_display "Line $packets of the battle: the wolf snarls at you."
mark=$(record_mark)
type_line "say the wolf is gone"
wait_for_sent 'say the wolf is gone\n' --since "$mark"
if grep -q '^# connection closed' "$scratch/record"; then
  fail "the session ended at the typed line: $(grep '^# connection closed' "$scratch/record")"
fi
echo ok
