#!/usr/bin/env bash
# The demonstration (scripts/run-client.sh, in a copy of the tree whose install and build steps do
# nothing, with the real client and test server) as a newcomer plays it: the session says which
# name to type and waits for it (the window stays without a character until then); another line
# is answered with the name to type, and the name typed in small letters logs Ana in. Each item of
# the Help menu that asks the game (Basic Commands, More Commands, About's server version) shows
# the session's answer. Closing the window then brings up "Logoff Warning", whose Logoff (Return)
# logs the character off as a game does: the session answers the log-off lines and closes the
# connection, and the client ends, and with it the server and the demonstration, which says so.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/demo_tree.bash"
source "$(dirname "$0")/lib/menus.bash"

new_home 1
tree="$scratch/tree"
mkdir -p "$scratch/tmp"
demo_tree "$tree" "$source_dir" "$build_dir"
ln -s "$(cd "$build_dir/bin" && pwd)/quellmoor" "$tree/build/bin/quellmoor"
unset QUELLMOOR_KEY_DIR QUELLMOOR_DEMO_SCRIPT QUELLMOOR_GAME_HOST

demo_pid=
extra_cleanup() {
  # The demonstration waits for its client; once that is gone it stops its server by itself.
  stop_client_quietly
  [ -n "$demo_pid" ] && stop_background "$demo_pid"
}
(cd / && TMPDIR="$scratch/tmp" exec bash "$tree/scripts/run-client.sh" >"$scratch/terminal" 2>&1) &
demo_pid=$!

# The client is the demonstration's child.
client_started() {
  kill -0 "$demo_pid" 2>/dev/null || fail "the demonstration ended early: $(cat "$scratch/terminal")"
  client_pid=$(ps --ppid "$demo_pid" -o pid=,comm= | awk '$2 == "quellmoor" { print $1 }')
  [ -n "$client_pid" ]
}
wait_until client_started || fail "the demonstration started no client: $(cat "$scratch/terminal")"
record=$(sed -n "s/^The server's record of what the client sends: //p" "$scratch/terminal")
[ -n "$record" ] || fail "the terminal names no record: $(cat "$scratch/terminal")"

focus_client_window
# (What the session says before the login is the unit tests' to read: until then the main
# display reaches lower than this test's reading of it.) Once the session is up, no character is
# logged in until the name is typed.
wait_on_client "the session was up" grep -q "^# authenticated" "$record" ||
  fail "the session never came up; $(record_excerpt "$record")"
[ "$(xdotool getwindowname "$window")" = Quellmoor ] ||
  fail "logged in before the name was typed: the title is $(xdotool getwindowname "$window")"
type_line hello
told_name() { grep -qxF "# told which name to type" "$record"; }
wait_on_client "the session answered a line before the name" told_name ||
  fail "a line before the name got no answer; $(record_excerpt "$record")"
type_line ana
wait_for_title "Quellmoor - Player Ana"
wait_for_main_display "ends the client."
menu_keys alt+h b
wait_for_main_display "Type help me for more."
menu_keys alt+h m
wait_for_main_display "The buttons under the map and the function keys send these too."
menu_keys alt+h a
wait_for_main_display "Server: the Quellmoor demonstration, a test game server playing a session script."

click_close_box
client_window_titled "^Logoff Warning\$"
xdotool windowfocus --sync "$found_window" 2>/dev/null || xdotool windowfocus "$found_window"
xdotool key Return

demo_over() { ! kill -0 "$demo_pid" 2>/dev/null; }
wait_until demo_over ||
  fail "the demonstration still runs after Logoff; $(record_excerpt "$record")"
status=0
wait "$demo_pid" || status=$?
demo_pid=
client_pid=
[ "$status" = 0 ] || fail "the demonstration ended with status $status: $(cat "$scratch/terminal")"
grep -qxF "The demonstration has ended. The server's record stays in $record" "$scratch/terminal" ||
  fail "the terminal does not say the demonstration ended: $(cat "$scratch/terminal")"
for line in 'text="quit -check\n"' 'text="quit -f\n"'; do
  grep -qF "$line" "$record" || fail "the record lacks $line; $(record_excerpt "$record")"
done
grep -qxF "# script closes the connection" "$record" ||
  fail "the session did not close the connection; $(record_excerpt "$record")"
tail -n 1 "$record" | grep -qxF "# stopping" ||
  fail "the server did not stop with the client; $(record_excerpt "$record")"
[ -f "$HOME/.Quellmoor/char_configs/Ana.cfg" ] || fail "Ana's settings were not saved at the end"
echo ok
