#!/usr/bin/env bash
# The real client on an X server at depth 8, whose default visual is PseudoColor: GTK would draw
# its window black, so the client ends before any window with exit code 1, the reason (the
# display, its visual and depth, and what the client needs) on standard error, and nothing made
# in HOME. On the same depth with a TrueColor default visual it starts and draws its window.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
test_screen=640x480x8
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
start_client
# A client that does not refuse shows its window: that ends the wait as well.
ended_or_shown() {
  ! client_is_running ||
    xdotool search --all --onlyvisible --pid "$client_pid" --name '^Quellmoor$' >/dev/null 2>&1
}
wait_until ended_or_shown || fail "the client neither ended nor showed a window"
client_is_running && fail "the client shows its window on a PseudoColor display"
code=0
wait "$client_pid" || code=$?
client_pid=
[ "$code" = 1 ] || fail "exit code $code on a PseudoColor display"
expected="Sorry, unable to show the client: the display $DISPLAY shows PseudoColor at depth 8, and"
expected+=" the client draws only on a TrueColor visual (such as an X server's at depth 24)."
# (A sanitizer's report of its own may follow.)
[ "$(head -n 1 "$scratch/stderr")" = "$expected" ] ||
  fail "standard error on a PseudoColor display: $(text_difference "$expected" "$(head -n 1 "$scratch/stderr")")"
[ ! -s "$scratch/stdout" ] || fail "standard output on a PseudoColor display: $(cat "$scratch/stdout")"
[ -z "$(ls -A "$HOME")" ] && [ -z "$(ls -A "$scratch/run")" ] ||
  fail "the client made files on a PseudoColor display: $(ls -AR "$HOME" "$scratch/run")"

stop_private_display
start_private_display -cc 4  # TrueColor
new_home 2
start_client
client_window_titled '^Quellmoor$'
wait_until window_drawn "$found_window" ||
  fail "the window shows $(window_colours "$found_window") colours on a TrueColor display at depth 8"
echo ok
