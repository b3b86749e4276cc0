#!/usr/bin/env bash
# The real client under a tiling window manager (i3, on the test's own X server and with a
# configuration of the test's own), as the third window side by side on a 1280-pixel screen:
# it is given less width than its menu bar needs, which the manager keeps whatever the client
# hints. The client takes that size: a line typed into it reaches the server, it rests (its CPU
# time over a few seconds stays far below the spin of a client that asks for a bigger size again
# and again), and it draws its window; GTK never complains of a size.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/window_manager.bash"

new_home 1
placeholder_pids=()
extra_cleanup() {
  local pid
  for pid in "${placeholder_pids[@]}"; do stop_background "$pid"; done
}
start_window_manager i3

# Two other windows first, so that the client's is the third side by side.
for name in "tile one" "tile two"; do
  setpriv --pdeathsig TERM xev -name "$name" >/dev/null 2>&1 &
  placeholder_pids+=($!)
  wait_until xdotool search --onlyvisible --name "^$name\$" >/dev/null 2>&1 ||
    fail "the window '$name' never showed"
done

cat > "$scratch/session.txt" <<'SCRIPT'
text Hello from the server.\n
send kvp key=login kvalue="Ana the Bold"
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_record "versioninfo"
wait_for_title "Quellmoor - Player Ana"

# The client hints the width its menu bar needs, and the manager gives it less.
least_width() { least_size "$window" | sed 's/x.*//'; }
window_width() { window_size "$window" | sed 's/x.*//'; }
narrower_than_hinted() {
  local least
  least=$(least_width)
  [ -n "$least" ] && [ "$(window_width)" -lt "$least" ]
}
wait_on_client "a width below the hinted least width" narrower_than_hinted ||
  fail "the window is $(window_width) wide; the least width hinted is '$(least_width)'"

type_line "say side by side"
wait_for_sent 'say side by side\n'

# At rest the client costs what it costs at any size: its CPU time over a span of wall time
# (this wait measures; it waits for nothing) is far below the 40 % of a core that asking for a
# size again and again costs, also in the sanitizer build and on a busy machine.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$client_pid/stat"; }
require_client_running "before the test measured its CPU time"
ticks_before=$(cpu_ticks)
start_ns=$(date +%s%N)
sleep 4
require_client_running "while the test measured its CPU time"
ticks=$(($(cpu_ticks) - ticks_before))
wall_ms=$((($(date +%s%N) - start_ns) / 1000000))
tick_ms=$((1000 / $(getconf CLK_TCK)))
percent=$((ticks * tick_ms * 100 / wall_ms))
echo "client at rest: $((ticks * tick_ms)) ms of CPU in $wall_ms ms ($percent %)"
[ "$percent" -le 10 ] || fail "the client used $percent % of a core at rest"

wait_on_client "the window drawn" window_drawn "$window" ||
  fail "the client's window shows $(window_colours "$window") colours"
if grep -E "Gtk-CRITICAL|Gtk-WARNING" "$scratch/stderr"; then
  fail "GTK complained"
fi
echo ok
