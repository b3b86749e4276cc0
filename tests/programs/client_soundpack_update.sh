#!/usr/bin/env bash
# The client keeps its soundpack in step with the web host named by QUELLMOOR_WEB_HOST: five
# seconds after start its updater thread fetches the gzip list from a loopback http.server and
# downloads every file into the configuration directory's soundpack, blanks in names included,
# and a name of 1,003 characters, which a second start does not fetch again (the second list adds
# a file after it: once that is listed in the manifest, the pass is over).
# Entries that fail leave no directory behind, whatever the length of the player's home path:
# two clients whose home paths differ by one character are served a list with two entries
# nested far past the longest path the kernel takes, beside a file at the top and one in new
# folders. The second home's path holds a backslash, an ordinary character of a name: the
# client, started in another folder, makes its configuration directory inside that home and
# keeps everything there.
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/web_host.bash"
extra_cleanup() { stop_web_servers; }

site="$scratch/site"
long_folder=$(printf 'd%.0s' $(seq 1 199))
long="$long_folder/$long_folder/$long_folder/$long_folder/$(printf 'f%.0s' $(seq 1 199)).ogg"
[ "${#long}" = 1003 ] || fail "the long name has ${#long} characters"
mkdir -p "$site/soundpack/sub dir" "$site/soundpack/music" "$site/soundpack/$(dirname "$long")"
head -c 40000 /dev/urandom >"$site/soundpack/a.ogg"
head -c 90000 /dev/urandom >"$site/soundpack/sub dir/a b.ogg"
printf 'tiny' >"$site/soundpack/music/theme.ogg"
head -c 3000 /dev/urandom >"$site/soundpack/$long"
head -c 2000 /dev/urandom >"$site/soundpack/late.ogg"
files=(a.ogg "sub dir/a b.ogg" music/theme.ogg "$long")
write_soundpack_list "$site" "${files[@]}"
start_web_server "$site" "$scratch/web.log"

new_home 1
export QUELLMOOR_WEB_HOST="127.0.0.1:$port"
start_client
wait_for_window

pack="$HOME/.Quellmoor/soundpack"
pack_matches() {
  require_client_running "before the soundpack matched"
  for f in "${files[@]}"; do
    [ "$(sha256sum "$pack/$f" 2>/dev/null | cut -c1-64)" = "$(sha256sum "$site/soundpack/$f" | cut -c1-64)" ] ||
      return 1
  done
}
wait_until pack_matches || fail "the soundpack did not match within $wait_limit s; web log: $(cat "$scratch/web.log")"
# listed NAME: the manifest lists NAME.
listed() { grep -qxF -- "$(sha256sum "$site/soundpack/$1" | cut -c1-64) $(printf '%10d' "$(stat -c %s "$site/soundpack/$1")") $1" "$pack/update_manifest.lst" 2>/dev/null; }
# The manifest is written in place: each look reads it whole again.
all_listed() {
  local f
  for f in "$@"; do listed "$f" || return 1; done
}
wait_on_client "it listed every file in the manifest" all_listed "${files[@]}" ||
  fail "the manifest does not list every file: $(cat "$pack/update_manifest.lst")"
head -n 1 "$pack/update_manifest.lst" | grep -q '^# This is an automatically generated file - do not modify$' ||
  fail "no manifest header"
grep -q '"GET /soundpack/sub%20dir/a%20b.ogg HTTP/1.1" 200' "$scratch/web.log" || fail "no request for the encoded name"
terminate_client
long_inode=$(stat -c %i "$pack/$long")

# The second start finds the long name listed, and fetches only the new file after it.
write_soundpack_list "$site" "${files[@]}" late.ogg
start_client
wait_for_window
wait_on_client "it listed late.ogg" listed late.ogg || fail "late.ogg not listed within $wait_limit s"
[ "$(stat -c %i "$pack/$long")" = "$long_inode" ] || fail "the long name was fetched again"
late_fetched() { grep -qF '"GET /soundpack/late.ogg HTTP/1.1" 200' "$scratch/web.log"; }
wait_until late_fetched || fail "the web log lacks the request for late.ogg: $(cat "$scratch/web.log")"
[ "$(grep -cF "\"GET /soundpack/$long HTTP/1.1\"" "$scratch/web.log")" = 1 ] ||
  fail "the long name was requested $(grep -cF "GET /soundpack/$long " "$scratch/web.log") times"
if grep -F 'string overflow' "$HOME/.Quellmoor/wendle_log.txt" >&2; then fail "a manifest line was read cut"; fi
terminate_client

# The failing entries: listed with a made-up hash, never served.
deep=$(printf 'a/%.0s' $(seq 1 2100))x.ogg
deep_site="$scratch/deep_site"
mkdir -p "$deep_site/soundpack/d/e"
head -c 3000 /dev/urandom >"$deep_site/soundpack/beep.ogg"
head -c 2000 /dev/urandom >"$deep_site/soundpack/d/e/good.ogg"
bogus=$(printf 'b%.0s' $(seq 1 64))
(
  printf '%s 5 %s\n%s 5 bb/%s\n' "$bogus" "$deep" "$bogus" "$deep"
  cd "$deep_site/soundpack"
  for f in beep.ogg d/e/good.ogg; do
    printf '%s %d %s\n' "$(sha256sum "$f" | cut -c1-64)" "$(stat -c %s "$f")" "$f"
  done
) | gzip -n >"$deep_site/soundpack/file_manifest_audio.txt.gz"
start_web_server "$deep_site" "$scratch/deep_web.log"
export QUELLMOOR_WEB_HOST="127.0.0.1:$port"
homes="$scratch/homes"
for home in 's/bs' 's/b\s'; do
  new_home "$home"
  config="$HOME/.Quellmoor"
  pack="$config/soundpack"
  start_client
  wait_for_window
  [ "$(readlink "/proc/$client_pid/cwd")" = "$config" ] ||
    fail "working directory is $(readlink "/proc/$client_pid/cwd"), not $config"
  # The manifest is written at the end of the pass, after the failed entries' undo, and in
  # place: it is waited for whole, listing what is there: the files it names, and nothing else.
  manifest_names() {
    grep -v '^#\|^$' "$pack/update_manifest.lst" 2>/dev/null | sed 's/^[^ ]* *[0-9]* //' |
      LC_ALL=C sort
  }
  wait_for_text "the manifest of home $HOME" "beep.ogg
d/e/good.ogg" manifest_names
  for f in beep.ogg d/e/good.ogg; do
    cmp -s "$pack/$f" "$deep_site/soundpack/$f" || fail "$f differs (home $HOME)"
  done
  directories=$(cd "$pack" && find . -mindepth 1 -type d | LC_ALL=C sort | head -n 5 | tr '\n' ' ')
  [ "$directories" = "./d ./d/e ./tmp " ] ||
    fail "the soundpack of home $HOME (${#HOME} characters) holds directories: $directories"
  terminate_client
  # (Without a sound device the start switches sound off, and that change saves the settings.)
  for f in wendle_log.txt quellmoor.cfg; do
    [ -s "$config/$f" ] || fail "no $f in $config"
  done
done
# Nothing beside the homes, nothing in the folder the clients started in.
beside=$(cd "$homes" && find . -mindepth 1 -maxdepth 1 | LC_ALL=C sort | tr '\n' ' ')
[ "$beside" = './b\s ./bs ' ] || fail "beside the homes: $beside"
[ -z "$(ls -A "$scratch/run")" ] || fail "the start folder holds: $(ls -A "$scratch/run")"
echo "ok"
