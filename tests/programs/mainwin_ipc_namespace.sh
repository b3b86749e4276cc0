#!/usr/bin/env bash
# The client in an IPC namespace of its own, as in a container that does not share the host's,
# on an X server in another one that holds other programs' System V segments under the numbers
# a fresh namespace hands out first (0 to 7), every pixel of them magenta: the main display shows
# the client's own text and none of their magenta. Through the server's local socket the client
# hands it its memory as a file descriptor; over TCP, where no descriptor travels, it finds that
# what the server attached is not its own, paints through the connection and says so once in its
# log. (The logo is drawn by the toolkit, from cairo's own segments, and is not looked at.)
# Namespaces need root: run otherwise, the test is skipped (exit 77).
# Args: <build dir> <source dir>.
set -euo pipefail
if [ "$(id -u)" != 0 ]; then
  echo "skipped: namespaces of the test's own need root"
  exit 77
fi
# The X server listens on TCP only on the loopback of a network namespace of the test's own.
if [ -z "${QM_TEST_OWN_NETWORK:-}" ]; then
  exec env QM_TEST_OWN_NETWORK=1 unshare --net bash "$0" "$@"
fi
ip link set lo up
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

stop_private_display
private_display_prefix=(unshare --ipc)
start_private_display -listen tcp
display_number=${DISPLAY#:}

segments_pid=
extra_cleanup() { stop_background "$segments_pid"; }
# Larger than any region the client shares on this screen, so that a server painting from one
# of them finds all it reads there.
nsenter --ipc --target "$xvfb_pid" python3 "$source_dir/tests/programs/lib/foreign_segments.py" \
  8 6000000 ff00ff "$scratch/segments" &
segments_pid=$!
segments_made() {
  kill -0 "$segments_pid" 2>/dev/null || fail "the other programs' segments were not made"
  [ -s "$scratch/segments" ]
}
wait_until segments_made || fail "the other programs' segments were not made in time"
[ "$(head -1 "$scratch/segments")" = 0 ] ||
  fail "the X server's namespace numbered its first segment $(head -1 "$scratch/segments"), not 0"

cat >"$scratch/client_in_namespace" <<SCRIPT
#!/bin/sh
exec unshare --ipc "$client" "\$@"
SCRIPT
chmod 700 "$scratch/client_in_namespace"
client="$scratch/client_in_namespace"

cat >"$scratch/session.txt" <<'SCRIPT'
text Welcome.\n
send kvp key=login kvalue=Ana
text The moor lies grey under the rain.\n\e[1m\e[31mThe wolf howls.\e[0m\n
SCRIPT

client_log() { cat "$HOME/.Quellmoor/wendle_log.txt" 2>/dev/null; }
magenta_pixels() {
  convert "$1" -format %c histogram:info: | awk '/#FF00FF/ { n += $1 } END { print n + 0 }'
}
# painted: the main display shows the wolf's red line or the other programs' magenta.
painted() {
  main_display_shot "$scratch/display.ppm"
  [ "$(magenta_pixels "$scratch/display.ppm")" -gt 0 ] ||
    python3 "$source_dir/tests/programs/lib/screen_colours.py" "$scratch/display.ppm" ff5555 \
      >/dev/null
}
# shows_own_text HOW: the client's text and none of the magenta, on a display reached HOW.
shows_own_text() {
  wait_on_client "the main display painted $1" painted ||
    fail "$1: the main display never showed the wolf's red line"
  local magenta
  magenta=$(magenta_pixels "$scratch/display.ppm")
  [ "$magenta" = 0 ] ||
    fail "$1: the main display shows another program's memory ($magenta magenta pixels)"
}
run_client_on() {
  new_home "$2"
  export DISPLAY=$1
  start_game_server "$scratch/session.txt"
  start_client
  focus_client_window
  wait_for_title "Quellmoor - Player Ana"
}

run_client_on ":$display_number" 1
shows_own_text "through the local socket"
if client_log | grep -q "painting through the connection"; then
  fail "through the local socket the client found no shared memory: $(client_log | grep vesk_row_painter)"
fi
terminate_client
stop_game_servers

run_client_on "127.0.0.1:$display_number" 2
shows_own_text "over TCP"
noted() { client_log | grep -q "not this client's.*painting through the connection"; }
wait_on_client "the note on the X server's memory" noted ||
  fail "over TCP the log never said that the X server's memory was not the client's:" \
    "$(client_log | grep vesk_row_painter || true)"
echo ok
