#!/usr/bin/env bash
# The client works in the very folder it checked at start: ~/.Quellmoor is the player's link to
# shared/alice, and while the client runs that folder is renamed and a link to another folder
# put in its place. The login's save of quellmoor.cfg, and the character's file at "//quit", go
# into the renamed folder, and nothing into the other one. (The rename here is the test's own:
# under the rule for the way there, nobody but the player and root may change shared/.)
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
folder="$scratch/shared/alice"
moved="$scratch/shared/moved"
theirs="$scratch/theirs"
mkdir -p -m 700 "$folder" "$theirs"
ln -s "$folder" "$HOME/.Quellmoor"
cat >"$scratch/session.txt" <<'SCRIPT'
text Hello from the server.\n
await swapped\n
send kvp key=login kvalue=Ana
SCRIPT
start_game_server "$scratch/session.txt"
start_client
# The window is up: the folder was checked and entered long before.
focus_client_window
mv "$folder" "$moved"
ln -s "$theirs" "$folder"
type_line "swapped"
wait_for_title "Quellmoor - Player Ana"
config_saved() { grep -q '<curr_config>Ana</curr_config>' "$moved/quellmoor.cfg" 2>/dev/null; }
wait_on_client "it saved the login" config_saved ||
  fail "no last character in $moved/quellmoor.cfg: $(ls -la "$moved" "$theirs")"
[ "$(readlink "/proc/$client_pid/cwd")" = "$moved" ] ||
  fail "working directory is $(readlink "/proc/$client_pid/cwd"), not $moved"
type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
[ -f "$moved/char_configs/Ana.cfg" ] || fail "no settings file for Ana in $moved: $(ls -laR "$moved")"
[ -z "$(ls -A "$theirs")" ] || fail "written into the other folder: $(ls -laR "$theirs")"
echo ok
