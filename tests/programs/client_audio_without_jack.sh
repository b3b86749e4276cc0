#!/usr/bin/env bash
# PortAudio's start probes JACK (its JACK host API, and ALSA's jack device). The client answers
# those probes itself and never enters JACK's client library, whatever the shared-memory folder
# holds, so a machine so busy that the library's own threads start late cannot crash it: here a
# library preloaded into the client holds every thread libjack starts for 1.5 s, past the second
# that libjack waits for it, and records every connection libjack makes. The client starts, finds
# no sound device (ALSA's default names a card that does not exist, its other devices stay
# configured) and runs on; libjack has made no connection and started no thread. So it is
# without a JACK server's socket, and over three starts with a socket that a crashed JACK server
# left behind in /dev/shm (nothing listening; the client's own /dev/shm, in a mount namespace of
# its own, so that nothing else on the machine sees it): the socket makes no start slower, since
# nothing the start does depends on it. Before, that socket took the probes into libjack, which
# connected three times, started its threads and freed what a late thread runs on: 3 starts of 8
# crashed (SIGSEGV in libjack.so.0), the others started 5 to 8 s late.
# The starts with the socket need root (a mount namespace); run otherwise, only the start without
# it is made.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"

# The machine's ALSA configuration (its jack device among the rest), with a default that
# names no card.
printf '</usr/share/alsa/alsa.conf>\npcm.!default { type hw card 99 }\nctl.!default { type hw card 99 }\n' \
  >"$scratch/alsa.conf"
export ALSA_CONFIG_PATH="$scratch/alsa.conf"
delay="$build_dir/bin/libqm_jack_thread_delay.so"
[ -f "$delay" ] || fail "no $delay"
real_client=$client
# A client with late JACK threads, in the machine's /dev/shm.
client="$scratch/client-with-late-jack-threads"
printf '#!/bin/sh\nexec env LD_PRELOAD="%s${LD_PRELOAD:+:$LD_PRELOAD}" "%s" "$@"\n' \
  "$delay" "$real_client" >"$client"
chmod 700 "$client"
# The same in a /dev/shm of its own that holds a JACK server's socket with nothing listening (the
# socket is bound, and its maker gone).
stale_client="$scratch/client-beside-a-stale-jack-socket"
cat >"$stale_client" <<SCRIPT
#!/bin/sh
exec unshare --mount sh -c 'mount -t tmpfs -o mode=1777 qm-shm /dev/shm &&
  python3 -c "import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])" \
    /dev/shm/jack_default_\$(id -u)_0 && exec "\$0" "\$@"' "$client" "\$@"
SCRIPT
chmod 700 "$stale_client"

# The audio start is over (PortAudio has probed every device) once the log says it found none.
no_device() { grep -qF "vesk_portaudio_driver_start() - no device available." "$log" 2>/dev/null; }

# start_once N WHAT: start N of $client, checked as above, each a first start in a home of its
# own (a start without a device switches the sound off for the next).
start_once() {
  new_home "$1"
  shift
  log="$HOME/.Quellmoor/wendle_log.txt"
  export QM_JACK_THREAD_RECORD="$scratch/jack-record"
  : >"$QM_JACK_THREAD_RECORD"
  start_client
  wait_for_window
  wait_on_client "the audio start found no device ($1)" no_device ||
    fail "the log does not say that no sound device was found ($1)"
  local held connected
  held=$(grep -c '^held$' "$QM_JACK_THREAD_RECORD" || true)
  connected=$(grep -c '^connect$' "$QM_JACK_THREAD_RECORD" || true)
  [ "${connected:-0}" = 0 ] || fail "JACK's client library connected $connected times ($1)"
  [ "${held:-0}" = 0 ] || fail "JACK's client library started $held threads ($1)"
  require_client_running "after the audio start ($1)"
  terminate_client
}

start_once 0 "no JACK server's socket"
if [ "$(id -u)" != 0 ]; then
  echo "ok (the starts beside a stale JACK socket need root: not made)"
  exit 0
fi
client=$stale_client
for start in 1 2 3; do
  start_once "$start" "start $start beside a stale JACK socket"
done
echo ok
