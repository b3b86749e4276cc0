#!/usr/bin/env bash
# A QUELLMOOR_GAME_HOST that names no server is named in the window, in the words of the warning
# on standard error (the variable, the value and what is wrong), on the start screen and at
# every "connect", with a port or without: no lookup is made, so the window never says that the
# address could not be looked up. (A player who starts the client from a desktop launcher never
# sees standard error.) Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
value="127.0.0.1 :3103"
warning="Warning - QUELLMOOR_GAME_HOST '$value' refused: the host holds a blank, which no host name"
warning+=" holds; no other host or port is used in its place."
QUELLMOOR_GAME_HOST=$value start_client
focus_client_window

# shows_warning N: whether the main display shows the warning on N lines of its own, and never
# the failed lookup.
shows_warning() {
  main_display=$(main_display_text)
  [ "$(grep -cxF -- "$warning" <<<"$main_display")" = "$1" ] &&
    ! grep -qF "Unable to look up address" <<<"$main_display"
}
count=1
for line in "" "connect" "connect 3103"; do
  [ -z "$line" ] || type_line "$line"
  wait_on_client "the window named the refused value $count times" shows_warning "$count" ||
    fail "the window does not show the warning '$warning' $count times; it shows: $main_display"
  count=$((count + 1))
done
[ "$(grep -cxF "$warning" "$scratch/stderr")" = 1 ] ||
  fail "standard error does not hold the warning once: $(cat "$scratch/stderr")"
echo ok
