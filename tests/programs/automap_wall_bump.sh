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

tones="$(dirname "$0")/lib/tones_in_recording.py"

# Music the server starts right after the failed move: all the client mixed before it (the
# bump, if it sounds) reaches the recording before it does, however slow the client is. It is
# quiet (a peak near 330), below what counts as a sound here.
marker=600
marker_ogg() {
  mkdir -p "$HOME/.Quellmoor/soundpack/music"
  sox -n -r 44100 -c 2 -b 16 "$scratch/marker.wav" synth 3 sine "$marker" vol 0.01
  oggenc -Q -o "$HOME/.Quellmoor/soundpack/music/marker.ogg" "$scratch/marker.wav"
}

cat > "$scratch/session.txt" <<'SCRIPT'
send kvp key=login kvalue=Ana
text ;smap;X\n;emap;
wait 0.5
send kvp key=walkfail ivalue=0
text Bump.\n
send music channel_name=bgm op=1
send music channel_name=bgm op=10 filename=music/marker
await heard\n
close
SCRIPT
start_private_pulseaudio

# run_session HOME_NUMBER RECORDING: one client through the session, recorded until the marker
# sounds; $loud is the loudest sample before it. The connection closes (which stops all sound)
# only then.
run_session() {
  marker_ogg
  start_game_server "$scratch/session.txt" "run$1"
  start_recording "$2"
  start_client
  focus_client_window
  marker_heard() {
    require_client_running "before the marker music sounded"
    loud=$(python3 "$tones" --peak-before "$marker" "$1"); [ -n "$loud" ]; }
  wait_until marker_heard "$2" || fail "the marker music never sounded (home $1)"
  type_line "heard"
  wait_for_record "closes the connection" "run$1"
  set +e
  terminate_client
  set -e
}

new_home 1
run_session 1 "$scratch/on.raw"
echo "sound effects on: peak $loud before the marker"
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
echo "sound effects off: peak $loud before the marker"
[ "$loud" -lt 500 ] || fail "sound effects off: the bump sounded (peak $loud)"
echo ok
