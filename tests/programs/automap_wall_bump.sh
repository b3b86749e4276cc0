#!/usr/bin/env bash
# The automap's wall bump through the real audio path (PortAudio, ALSA's pulse plugin, a private
# PulseAudio null sink, recorded with parec): a failed move ("walkfail") at rest sounds the bump
# while sound effects are on, and nothing while they are off (music on keeps the output running).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/private_pulseaudio.bash"
extra_cleanup() { stop_private_pulseaudio; }

# The loudest sample of a raw s16le stereo recording.
peak() {
  python3 -c '
import struct, sys
data = open(sys.argv[1], "rb").read()
n = len(data) // 2
print(max((abs(v) for v in struct.unpack("<%dh" % n, data[: n * 2])), default=0))' "$1"
}

cat > "$scratch/session.txt" <<'SCRIPT'
send kvp key=login kvalue=Ana
text ;smap;X\n;emap;
wait 0.5
send kvp key=walkfail ivalue=0
text Bump.\n
wait 1.0
close
SCRIPT
start_private_pulseaudio

# run_session HOME_NUMBER RECORDING: one client through the session, recorded.
run_session() {
  start_game_server "$scratch/session.txt" "run$1"
  start_recording "$2"
  start_client
  focus_client_window
  wait_for_record "closes the connection" "run$1"
  sleep 0.5  # the output's own latency: the last buffers reach the sink
  set +e
  terminate_client
  set -e
}

new_home 1
run_session 1 "$scratch/on.raw"
loud=$(peak "$scratch/on.raw")
[ "$loud" -ge 4000 ] || fail "sound effects on: no bump in the recording (peak $loud)"

new_home 2
mkdir -p "$HOME/.Quellmoor"
cat > "$HOME/.Quellmoor/quellmoor.cfg" <<'CFG'
<?xml version="1.0" encoding="ISO-8859-1"?>
<system_config_list>
  <system_audio_enable>0</system_audio_enable>
  <system_music_enable>1</system_music_enable>
</system_config_list>
CFG
run_session 2 "$scratch/off.raw"
quiet=$(peak "$scratch/off.raw")
[ "$quiet" -lt 500 ] || fail "sound effects off: the bump sounded (peak $quiet)"
echo ok
