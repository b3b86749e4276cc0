#!/usr/bin/env bash
# First, second and third start with a fresh HOME: the configuration directory, the log, the
# deleted boot-name file, and SIGTERM ending the client with code 6. Loading never writes the
# system configuration: a first start leaves no quellmoor.cfg behind; the file appears with the
# first change that is saved (here the login, which stores the last character along with the
# default install id the version report used), and a later start loads it without rewriting it.
# The second start names its key directory relative to the folder it is started from
# (QUELLMOOR_KEY_DIR=keys), which the client has left for its configuration directory by the
# time it reads the key: it authenticates all the same.
# Args: <build dir> <source dir>.
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
# An audio output: without one the start-up switches sound off in the system configuration,
# and that change would save the file. It is a private PulseAudio null sink, reached through
# ALSA's pulse plugin as a desktop reaches its sound server: it takes samples in real time, so
# the audio thread waits for it as it would for a sound card (ALSA's null device never blocks,
# and the audio callback would run back to back, a whole core's worth).
source "$(dirname "$0")/lib/private_pulseaudio.bash"
extra_cleanup() { stop_private_pulseaudio; }
start_private_pulseaudio

new_home 1
config="$HOME/.Quellmoor"
cfg="$config/quellmoor.cfg"
log="$config/wendle_log.txt"

# First start, no game server (a closed loopback port): nothing changes, nothing is saved.
start_client
wait_for_window

[ -d "$config" ] || fail "no $config"
[ "$(stat -c %a "$config")" = 700 ] || fail "mode of $config is $(stat -c %a "$config")"
[ "$(readlink "/proc/$client_pid/cwd")" = "$config" ] || fail "working directory is $(readlink "/proc/$client_pid/cwd")"
grep -Eq '^[0-9]{14}: Opening logfile\.$' "$log" || fail "no stamped 'Opening logfile.' line"
grep -q 'Unable to load initial config.  Starting from scratch.' "$scratch/stdout" || fail "no scratch message on a first start"

# The frame's timer drives the main loop: the watchdog, which reports a second tick without a
# pass, must stay quiet while the client idles. (Start-up itself may stall under a sanitizer on a
# loaded machine while GTK loads its styles; only reports after the window is up count.)
lags_before=$(grep -c 'Server lag detected' "$log")
sleep 3
lags_after=$(grep -c 'Server lag detected' "$log")
[ "$lags_after" = "$lags_before" ] || fail "no main-loop pass ran while idle"
[ ! -e "$cfg" ] || fail "the first start wrote quellmoor.cfg: $(cat "$cfg")"

terminate_client
[ "$exit_code" = 6 ] || fail "SIGTERM gave exit code $exit_code"
grep -q 'Last Time: ' "$log" || fail "no 'Last Time: ' in the SIGTERM report"
grep -q '^Section: boot complete$' "$log" || fail "no section in the SIGTERM report"
[ ! -e "$cfg" ] || fail "quellmoor.cfg written at exit: $(cat "$cfg")"

# Second start, still without a file: the login is the first change, and it saves.
cat >"$scratch/session.txt" <<'SCRIPT'
send kvp key=login kvalue=Ana
SCRIPT
start_game_server "$scratch/session.txt"
mkdir -p "$scratch/run"
cp -r "$QUELLMOOR_KEY_DIR" "$scratch/run/keys"
QUELLMOOR_KEY_DIR=keys start_client
focus_client_window
config_saved() { grep -q '<curr_config>' "$cfg" 2>/dev/null; }
wait_on_client "it saved the login in quellmoor.cfg" config_saved ||
  fail "no last character in quellmoor.cfg after the login: $(cat "$cfg" 2>/dev/null)"
xmllint --noout "$cfg" || fail "xmllint refuses quellmoor.cfg"
[ "$(head -n 1 "$cfg")" = '<?xml version="1.0" encoding="ISO-8859-1"?>' ] || fail "declaration: $(head -n 1 "$cfg")"
grep -Eq '^  <uuid>DFLT[0-9a-z]{20}</uuid>$' "$cfg" || fail "no default uuid in $(cat "$cfg")"
grep -q '^  <curr_config>Ana</curr_config>$' "$cfg" || fail "no last character in $(cat "$cfg")"
grep -q 'Unable to load initial config.  Starting from scratch.' "$scratch/stdout" || fail "no scratch message on the second start"
terminate_client
[ "$exit_code" = 6 ] || fail "SIGTERM gave exit code $exit_code"
stop_game_servers
cp "$cfg" "$scratch/saved.cfg"

# Third start: the log is appended to, the configuration is loaded as it is and not rewritten,
# and a stale boot-name file is deleted.
export QUELLMOOR_GAME_HOST="127.0.0.1:1"
echo stale >"$config/bootname.txt"
start_client
wait_for_window
[ ! -e "$config/bootname.txt" ] || fail "bootname.txt still there"
[ "$(grep -Ec '^[0-9]{14}: Opening logfile\.$' "$log")" = 3 ] || fail "the starts did not append"
if grep -q 'Unable to load initial config' "$scratch/stdout"; then fail "third start could not load the configuration"; fi
terminate_client
[ "$exit_code" = 6 ] || fail "SIGTERM gave exit code $exit_code"
cmp -s "$cfg" "$scratch/saved.cfg" || fail "loading changed quellmoor.cfg: $(cat "$cfg")"
echo "ok"
