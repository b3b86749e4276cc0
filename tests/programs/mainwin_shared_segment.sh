#!/usr/bin/env bash
# The client on an X server whose shared memory takes no file descriptors (an older server: a
# library loaded into the client makes the extension answer version 1.1), reached through its
# local socket: the client shares a System V segment for painting, proves by its content that
# the server attached that very segment, and paints the main display from it. The client's own
# text shows in its colours; the segment, of the screen's size, is attached by the client and by
# the X server; no memory of a file descriptor is shared for painting; and the log says nothing
# of painting through the connection.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

older_server="$build_dir/bin/libqm_shm_without_descriptors.so"
[ -f "$older_server" ] || fail "$older_server was not built"
cat >"$scratch/client_on_older_server" <<SCRIPT
#!/bin/sh
exec env LD_PRELOAD="$older_server\${LD_PRELOAD:+:\$LD_PRELOAD}" "$client" "\$@"
SCRIPT
chmod 700 "$scratch/client_on_older_server"
client="$scratch/client_on_older_server"

cat >"$scratch/session.txt" <<'SCRIPT'
text Welcome.\n
send kvp key=login kvalue=Ana
text The moor lies grey under the rain.\n\e[1m\e[31mThe wolf howls.\e[0m\n
SCRIPT
new_home 1
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_title "Quellmoor - Player Ana"

client_log() { cat "$HOME/.Quellmoor/wendle_log.txt" 2>/dev/null; }
painted() {
  main_display_shot "$scratch/display.ppm"
  python3 "$source_dir/tests/programs/lib/screen_colours.py" "$scratch/display.ppm" ff5555 \
    >/dev/null
}
wait_on_client "the main display painted" painted ||
  fail "the main display never showed the wolf's red line"

# The painting region: a System V segment of the screen's size (1280x1024, four bytes a pixel)
# that the client made, held by two: the client and the X server. A proof that failed would have
# detached it again.
region_bytes=$((1280 * 1024 * 4))
segments() {
  awk -v pid="$client_pid" -v size="$region_bytes" \
    'NR > 1 && $5 == pid && $4 == size { print "segment " $2 " held by " $7 }' /proc/sysvipc/shm
}
[ "$(segments)" != "" ] ||
  fail "the client holds no System V segment of $region_bytes bytes;" \
    "its log: $(client_log | grep -i 'vesk_row_painter\|shared memory' || true)"
[[ "$(segments)" == *" held by 2" ]] ||
  fail "the client's painting segment is not held by the client and the X server: $(segments)"
! grep -q 'memfd:quellmoor-paint' "/proc/$client_pid/maps" ||
  fail "the client shares memory of a file descriptor for painting, which the server does not take"
! client_log | grep -q "painting through the connection\|trying a System V segment" ||
  fail "the client did not paint from the segment: $(client_log | grep vesk_row_painter)"
type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
echo ok
