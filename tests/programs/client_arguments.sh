#!/usr/bin/env bash
# Launcher arguments, unknown arguments and bytes above 127 do not disturb the start; the
# client comes up and ends with 6 on SIGTERM. (What each argument does is checked by the unit
# tests of the command-line step.) The display has no GL at all: the start-up GL check finds no
# configuration, says so in its one error line, and the start goes on. A launcher version with
# letters above 127 shows on the version screen with one '_' for each such letter.
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
stop_private_display
start_private_display -extension GLX

new_home 1
start_client -l 2.5 -n --unknown $'\xc3\xa9t\xe9' -L
wait_for_window
terminate_client
[ "$exit_code" = 6 ] || fail "SIGTERM gave exit code $exit_code"
gl_lines=$(grep -a 'autodetect_gl_config' "$HOME/.Quellmoor/wendle_log.txt")
[ "$gl_lines" = "Error in autodetect_gl_config() - no valid configurations found." ] ||
  fail "GL check without GL wrote '$gl_lines', not its one error line"

# "v1", a-umlaut and one-half in UTF-8 (two bytes each), then an argument that is not UTF-8.
new_home 2
start_client -l $'v1\xc3\xa4\xc2\xbd' --unknown $'\xc3\xa9t\xe9'
focus_client_window
type_line "//version"
wait_for_main_display "Launcher Version:"
shown=$(grep -F "Launcher Version:" <<<"$main_display")
[ "$shown" = "Launcher Version:          v1__" ] || fail "the version screen shows '$shown'"
terminate_client
[ "$exit_code" = 6 ] || fail "SIGTERM gave exit code $exit_code"
echo "ok"
