#!/usr/bin/env bash
# First and second start with a fresh HOME: the configuration directory, the log, the system
# configuration, the deleted boot-name file, and SIGTERM ending the client with code 6.
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"

new_home 1
config="$HOME/.Quellmoor"

start_client
wait_for_window

[ -d "$config" ] || fail "no $config"
[ "$(stat -c %a "$config")" = 700 ] || fail "mode of $config is $(stat -c %a "$config")"
[ "$(readlink "/proc/$client_pid/cwd")" = "$config" ] || fail "working directory is $(readlink "/proc/$client_pid/cwd")"

log="$config/wendle_log.txt"
grep -Eq '^[0-9]{14}: Opening logfile\.$' "$log" || fail "no stamped 'Opening logfile.' line"

cfg="$config/quellmoor.cfg"
[ -f "$cfg" ] || fail "no quellmoor.cfg"
xmllint --noout "$cfg" || fail "xmllint refuses quellmoor.cfg"
[ "$(head -n 1 "$cfg")" = '<?xml version="1.0" encoding="ISO-8859-1"?>' ] || fail "declaration: $(head -n 1 "$cfg")"
grep -Eq '^  <uuid>DFLT[0-9a-z]{20}</uuid>$' "$cfg" || fail "no default uuid in $(cat "$cfg")"
grep -q 'Unable to load initial config.  Starting from scratch.' "$scratch/stdout" || fail "no scratch message on a first start"

# The frame's timer drives the main loop: the watchdog, which reports a second tick without a
# pass, must stay quiet while the client idles. (Start-up itself may stall under a sanitizer on a
# loaded machine while GTK loads its styles; only reports after the window is up count.)
lags_before=$(grep -c 'Server lag detected' "$log")
sleep 3
lags_after=$(grep -c 'Server lag detected' "$log")
[ "$lags_after" = "$lags_before" ] || fail "no main-loop pass ran while idle"

terminate_client
[ "$exit_code" = 6 ] || fail "SIGTERM gave exit code $exit_code"
grep -q 'Last Time: ' "$log" || fail "no 'Last Time: ' in the SIGTERM report"
grep -q '^Section: boot complete$' "$log" || fail "no section in the SIGTERM report"
uuid=$(grep -o 'DFLT[0-9a-z]*' "$cfg")

# Second start: the log is appended to, the configuration is loaded as it is, and a stale
# boot-name file is deleted.
echo stale >"$config/bootname.txt"
start_client
wait_for_window
[ ! -e "$config/bootname.txt" ] || fail "bootname.txt still there"
[ "$(grep -Ec '^[0-9]{14}: Opening logfile\.$' "$log")" = 2 ] || fail "second start did not append"
if grep -q 'Unable to load initial config' "$scratch/stdout"; then fail "second start could not load the configuration"; fi
grep -q "<uuid>$uuid</uuid>" "$cfg" || fail "the install id changed"
terminate_client
[ "$exit_code" = 6 ] || fail "SIGTERM gave exit code $exit_code"
echo "ok"
