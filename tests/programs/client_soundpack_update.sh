#!/usr/bin/env bash
# The client keeps its soundpack in step with the web host named by QUELLMOOR_WEB_HOST: five
# seconds after start its updater thread fetches the gzip list from a loopback http.server and
# downloads every file into the configuration directory's soundpack, blanks in names included.
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"

server_pid=
extra_cleanup() { stop_background "$server_pid"; }

site="$scratch/site"
mkdir -p "$site/soundpack/sub dir" "$site/soundpack/music"
head -c 40000 /dev/urandom >"$site/soundpack/a.ogg"
head -c 90000 /dev/urandom >"$site/soundpack/sub dir/a b.ogg"
printf 'tiny' >"$site/soundpack/music/theme.ogg"
(
  cd "$site/soundpack"
  for f in a.ogg "sub dir/a b.ogg" music/theme.ogg; do
    printf '%s %d %s\n' "$(sha256sum "$f" | cut -c1-64)" "$(stat -c %s "$f")" "$f"
  done
) | gzip -n >"$site/soundpack/file_manifest_audio.txt.gz"

python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$site" >"$scratch/web.log" 2>&1 &
server_pid=$!
port=
web_port_known() {
  port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$scratch/web.log" | head -n 1)
  [ -n "$port" ]
}
wait_until web_port_known
[ -n "$port" ] || fail "the web server did not start: $(cat "$scratch/web.log")"

new_home 1
export QUELLMOOR_WEB_HOST="127.0.0.1:$port"
start_client
wait_for_window

pack="$HOME/.Quellmoor/soundpack"
pack_matches() {
  require_client_running "before the soundpack matched"
  for f in a.ogg "sub dir/a b.ogg" music/theme.ogg; do
    [ "$(sha256sum "$pack/$f" 2>/dev/null | cut -c1-64)" = "$(sha256sum "$site/soundpack/$f" | cut -c1-64)" ] ||
      return 1
  done
}
wait_until pack_matches || fail "the soundpack did not match within $wait_limit s; web log: $(cat "$scratch/web.log")"
wait_until test -f "$pack/update_manifest.lst"
head -n 1 "$pack/update_manifest.lst" | grep -q '^# This is an automatically generated file - do not modify$' ||
  fail "no manifest header"
grep -q ' sub dir/a b.ogg$' "$pack/update_manifest.lst" || fail "manifest lacks 'sub dir/a b.ogg'"
grep -q '"GET /soundpack/sub%20dir/a%20b.ogg HTTP/1.1" 200' "$scratch/web.log" || fail "no request for the encoded name"
terminate_client
echo "ok"
