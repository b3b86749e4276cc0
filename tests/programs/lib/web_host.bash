# A web host for the soundpack tests (sourced after client_run.bash): python3's http.server on a
# free loopback port, serving a site whose soundpack/ holds the files and their gzip list. A test
# stops its servers in its extra_cleanup (stop_web_servers).

web_pids=()
stop_web_servers() {
  local pid
  for pid in "${web_pids[@]}"; do stop_background "$pid"; done
  web_pids=()
}

# write_soundpack_list SITE FILE...: the gzip list of these files of SITE/soundpack.
write_soundpack_list() {
  local site=$1
  shift
  (
    cd "$site/soundpack"
    for f in "$@"; do
      printf '%s %d %s\n' "$(sha256sum "$f" | cut -c1-64)" "$(stat -c %s "$f")" "$f"
    done
  ) | gzip -n >"$site/soundpack/file_manifest_audio.txt.gz"
}

# start_web_server SITE LOG: serves SITE on a free loopback port, which lands in $port.
start_web_server() {
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$1" >"$2" 2>&1 &
  web_pids+=($!)
  port=
  web_port_known() {
    port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$1" | head -n 1)
    [ -n "$port" ]
  }
  wait_until web_port_known "$2" || fail "the web server did not start: $(cat "$2")"
}
