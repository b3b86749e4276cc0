#!/usr/bin/env bash
# The soundpack on a full disk: the client's updater installs the files that fit and says of the
# one that does not, in one line of its log at the start level, which file it was, the download's
# work file and the system's reason; the downloader adds no line of its own, and nothing of the
# failed file (nor its work file) stays. The disk is a small tmpfs mounted on the soundpack
# folder, which only root may mount: run otherwise, the test is skipped (exit 77).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/small_disk.bash"
source "$(dirname "$0")/lib/web_host.bash"

new_home 1
pack="$HOME/.Quellmoor/soundpack"
mkdir -p -m 700 "$HOME/.Quellmoor" "$pack"
mount -t tmpfs -o size=128k,mode=0700 tmpfs "$pack"
extra_cleanup() {
  stop_web_servers
  umount -l "$pack"
}

site="$scratch/site"
mkdir -p "$site/soundpack"
head -c 3000 /dev/urandom >"$site/soundpack/a.ogg"
head -c 600000 /dev/urandom >"$site/soundpack/big.ogg"
head -c 3000 /dev/urandom >"$site/soundpack/c.ogg"
write_soundpack_list "$site" a.ogg big.ogg c.ogg
start_web_server "$site" "$scratch/web.log"
export QUELLMOOR_WEB_HOST="127.0.0.1:$port"
start_client
wait_for_window

log="$HOME/.Quellmoor/wendle_log.txt"
# (The client works in its configuration directory and names its soundpack from there.)
told="Unable to update file 'big.ogg' - download failed: unable to write ./soundpack/tmp/update.tmp: No space left on device."
# A manifest that lists c.ogg is written after big.ogg's line: then the line is in the log.
c_listed() { grep -q ' c\.ogg$' "$pack/update_manifest.lst" 2>/dev/null; }
wait_on_client "it listed c.ogg" c_listed ||
  fail "the manifest did not list c.ogg within $wait_limit s; web log: $(cat "$scratch/web.log")"
grep -qxF -- "$told" "$log" || fail "the log does not say '$told'"
terminate_client

for f in a.ogg c.ogg; do
  cmp -s "$pack/$f" "$site/soundpack/$f" || fail "$f was not installed whole"
done
[ "$(grep -c 'big\.ogg' "$log")" = 1 ] || fail "the log names big.ogg other than once: $(grep 'big\.ogg' "$log")"
if grep -E 'vesk_http_download|Bailing|http data fetch failed' "$log" >&2; then
  fail "the downloader logged the failure itself"
fi
left=$(cd "$pack" && find . -mindepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = "./a.ogg ./c.ogg ./download.lck ./tmp ./update_manifest.lst " ] ||
  fail "the soundpack holds: $left"
echo ok
