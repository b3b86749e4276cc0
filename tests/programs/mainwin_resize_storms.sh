#!/usr/bin/env bash
# Sizes and storms of sizes that a window manager or a player dragging a corner gives the real
# main window, without a window manager of its own: on a 1920 x 1080 screen one resize from
# 1920 x 1080 to 1000 x 150, then 40 rounds 20 ms apart between 1920 x 1080 and 200 x 100, and
# 40 between 1920 x 1080 and 640 x 100; on a 7680 x 4320 screen 40 rounds between 3840 x 2160
# and 200 x 100 while the server streams text. After each the client is still running and a
# line typed into it reaches the server on the same connection (its keepalive never lapsed). On
# a server without shared memory the client says so once in its log and paints all the same.
# Args: <build dir> <source dir>.
set -euo pipefail
test_screen=1920x1080x24
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

# storm W1 H1 W2 H2: 40 rounds, 20 ms apart, in one xdotool, as fast as a window manager does.
storm() {
  local steps=()
  for _ in $(seq 1 40); do
    steps+=(windowsize "$window" "$1" "$2" sleep 0.02 windowsize "$window" "$3" "$4" sleep 0.02)
  done
  xdotool "${steps[@]}"
  require_client_running "after 40 rounds between $1 x $2 and $3 x $4"
}
# typed_after WHAT: a line typed now reaches the server, on the connection the session began on.
typed_after() {
  local line="say after $1"
  type_line "$line"
  wait_for_sent "$line\\n" --since "$mark"
  mark=$(record_mark)
  record_holds "# connection closed" "$scratch/record" 1 &&
    fail "the connection closed $1; $(record_excerpt "$scratch/record")"
  return 0
}
# Ends the client and its server before the next part (their statuses are not judged).
next_session() {
  terminate_client
  stop_game_servers || true
}
# The client's log, once it has one.
client_log() { cat "$HOME/.Quellmoor/wendle_log.txt" 2>/dev/null; }

new_home 1
cat > "$scratch/session.txt" <<'SCRIPT'
text Welcome.\n
send kvp key=login kvalue=Ana
text The moor lies grey under the rain.\n
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_title "Quellmoor - Player Ana"
mark=$(record_mark)

resize_to 1920 1080
resize_to 1000 150
typed_after "1920 x 1080 to 1000 x 150"
storm 1920 1080 200 100
typed_after "rounds down to 200 x 100"
storm 1920 1080 640 100
typed_after "rounds down to 640 x 100"
grep -q "painting through the connection" <(client_log) &&
  fail "the client found no shared memory on a server that offers it"
next_session

# A large screen and text streaming in meanwhile: every paint is large, and the text keeps
# coming while the window changes.
stop_private_display
start_private_display -screen 0 7680x4320x24
new_home 2
{
  echo 'text Welcome.\n'
  echo 'send kvp key=login kvalue=Ana'
  for n in $(seq 1 1500); do
    echo "text \\e[1m\\e[32mLine $n: the wind drives the rain across the moor and the wolf howls\\e[0m\\n"
    echo "wait 0.02"
  done
} > "$scratch/flood.txt"
start_game_server "$scratch/flood.txt"
start_client
focus_client_window
wait_for_title "Quellmoor - Player Ana"
mark=$(record_mark)
storm 3840 2160 200 100
typed_after "rounds between 3840 x 2160 and 200 x 100 in a flood"
next_session

# Without shared memory the rows go through the connection; the wolf's red line shows.
stop_private_display
start_private_display -extension MIT-SHM
new_home 3
cat > "$scratch/plain.txt" <<'SCRIPT'
text Welcome.\n
send kvp key=login kvalue=Ana
text \e[1m\e[31mThe wolf howls.\e[0m\n
SCRIPT
start_game_server "$scratch/plain.txt"
start_client
focus_client_window
wait_for_title "Quellmoor - Player Ana"
mark=$(record_mark)
storm 1920 1080 200 100
typed_after "rounds without shared memory"
resize_to 984 728
# The bottom left of the main display (500 x 120 pixels above the lowest 170 rows of the window,
# right of its left border), where its newest lines stand.
red_line_shown() {
  import -window "$window" -crop "500x120+180+$((728 - 290))" -depth 8 "ppm:$scratch/crop.ppm" \
    2>/dev/null && convert "$scratch/crop.ppm" +repage -depth 8 "ppm:$scratch/plain.ppm" &&
    python3 "$source_dir/tests/programs/lib/screen_colours.py" "$scratch/plain.ppm" ff5555 >/dev/null
}
wait_on_client "the wolf's line painted without shared memory" red_line_shown ||
  fail "the window never showed the wolf's red line without shared memory"
no_shared_memory_noted() { client_log | grep -q "painting through the connection"; }
wait_on_client "the note on painting without shared memory" no_shared_memory_noted ||
  fail "the log never said that the client paints without shared memory"
notes=$(client_log | grep -c "painting through the connection" || true)
[ "$notes" = 1 ] || fail "the log says $notes times that the client paints without shared memory"
echo ok
