#!/usr/bin/env bash
# A folder where the soundpack's manifest belongs (update_manifest.lst): the update pass that
# cannot save the manifest fails, and that is all. The client keeps running and its session stays
# up (a line typed afterwards reaches the server); the main display tells the player once, with
# the file and the reason, and the log holds the updater's message with them. The files of the
# pass are installed, and the folder is left as it was.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/web_host.bash"
extra_cleanup() { stop_web_servers; }

site="$scratch/site"
mkdir -p "$site/soundpack"
head -c 3000 /dev/urandom >"$site/soundpack/beep.ogg"
head -c 2000 /dev/urandom >"$site/soundpack/bell.ogg"
write_soundpack_list "$site" beep.ogg bell.ogg
start_web_server "$site" "$scratch/web.log"
export QUELLMOOR_WEB_HOST="127.0.0.1:$port"

new_home 1
config="$HOME/.Quellmoor"
mkdir -p -m 700 "$config/soundpack/update_manifest.lst"
touch "$config/soundpack/update_manifest.lst/kept"
start_client_logged_in Bea

wait_for_main_display "Soundpack update failed"
# The display wraps a long line: it is read as one.
shown=$(tr -d '\n' <<<"$main_display")
told="Unable to save soundpack manifest file '$config/soundpack/update_manifest.lst': Is a directory.  Soundpack update failed, trying again in ten minutes."
grep -qF -- "$told" <<<"$shown" || fail "the main display does not say '$told': $main_display"
[ "$(grep -cF "Unable to save soundpack manifest file" <<<"$shown")" = 1 ] ||
  fail "the main display tells it more than once: $main_display"

type_line "say still here"
wait_for_sent 'say still here\n'
require_client_running "after the failed pass"

log="$config/wendle_log.txt"
logged() {
  grep -xF "Error - unable to save manifest file.  Bailing out.  File './soundpack/update_manifest.lst': Is a directory." "$log" &&
    grep -xF "Soundpack update failed?  Trying again in ten minutes." "$log"
}
logged >/dev/null || fail "the log lacks the failed pass: $(cat "$log")"
for f in beep.ogg bell.ogg; do
  cmp -s "$config/soundpack/$f" "$site/soundpack/$f" || fail "$f was not installed"
done
[ "$(ls -A "$config/soundpack/update_manifest.lst")" = kept ] ||
  fail "the folder holds: $(ls -A "$config/soundpack/update_manifest.lst")"
terminate_client
echo ok
