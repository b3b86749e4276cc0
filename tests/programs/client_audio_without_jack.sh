#!/usr/bin/env bash
# PortAudio's start probes JACK (its JACK host API, and ALSA's jack device). With no JACK server
# running the client answers those probes itself and never enters JACK's client library, so a
# machine so busy that the library's own threads start late cannot crash it: here a library
# preloaded into the client holds every thread libjack starts for 1.5 s, past the second that
# libjack waits for it. The client starts, finds no sound device (ALSA's default names a card
# that does not exist, its other devices stay configured) and runs on, and libjack has started
# no thread. Before, libjack freed what its late thread runs on, and the thread crashed the
# client (SIGSEGV in libjack.so.0, after a start-up stall in vesk_portaudio_driver_start).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"

for entry in /dev/shm/jack_* /dev/shm/jack-*; do
  if [ -S "$entry" ] || { [ -d "$entry" ] && [ "${entry#/dev/shm/jack-}" != "$entry" ]; }; then
    echo "skipped: a JACK server seems to be running ($entry)"
    exit 77
  fi
done

new_home 1
# The machine's ALSA configuration (its jack device among the rest), with a default that
# names no card.
printf '</usr/share/alsa/alsa.conf>\npcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n' \
  >"$scratch/alsa.conf"
export ALSA_CONFIG_PATH="$scratch/alsa.conf"
export QM_JACK_THREAD_RECORD="$scratch/jack-threads"
delay="$build_dir/bin/libqm_jack_thread_delay.so"
[ -f "$delay" ] || fail "no $delay"
real_client=$client
client="$scratch/client-with-late-jack-threads"
printf '#!/bin/sh\nexec env LD_PRELOAD="%s${LD_PRELOAD:+:$LD_PRELOAD}" "%s" "$@"\n' \
  "$delay" "$real_client" >"$client"
chmod 700 "$client"

start_client
wait_for_window
log="$HOME/.Quellmoor/wendle_log.txt"
# The audio start is over (PortAudio has probed every device) once the log says it found none.
no_device() { grep -qF "vesk_portaudio_driver_start() - no device available." "$log" 2>/dev/null; }
wait_on_client "the audio start found no device" no_device ||
  fail "the log does not say that no sound device was found"
held=$(grep -c '^held$' "$QM_JACK_THREAD_RECORD" 2>/dev/null || true)
[ "${held:-0}" = 0 ] || fail "JACK's client library started $held threads while no JACK server runs"
require_client_running "after the audio start"
terminate_client
echo ok
