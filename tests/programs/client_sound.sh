#!/usr/bin/env bash
# The real client plays the server's sounds and music through PortAudio, ALSA's pulse plugin and
# a private PulseAudio null sink, recorded with parec: the "beep" of a "sound" message and the
# music of a "music" start are in the recording; a sound named "../x" (a file that exists just
# outside the soundpack) plays nothing. After the server closes the connection and the player
# connects to a second server, that server's music plays again.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/private_pulseaudio.bash"
extra_cleanup() { stop_private_pulseaudio; }

tones="$(dirname "$0")/lib/tones_in_recording.py"

new_home 1
config="$HOME/.Quellmoor"
mkdir -p "$config/soundpack/music"
make_ogg "$config/soundpack/beep.ogg" 1 0.4 sine 880
make_ogg "$config/soundpack/music/theme.ogg" 2 1.5 sine 300
make_ogg "$config/soundpack/music/second.ogg" 2 1.5 sine 600
make_ogg "$config/x.ogg" 1 0.4 sine 1500
start_private_pulseaudio

cat >"$scratch/second.txt" <<'SCRIPT'
send kvp key=login kvalue=Bram
send music channel_name=bgm op=1
send music channel_name=bgm op=10 filename=music/second
text Second server.\n
SCRIPT
start_game_server "$scratch/second.txt" second
second_port=$server_port

cat >"$scratch/first.txt" <<'SCRIPT'
send kvp key=login kvalue=Ana
send sound short_clip_filename=../x
send sound short_clip_filename=beep
send music channel_name=bgm op=1
send music channel_name=bgm op=1
send music channel_name=bgm op=7
send music channel_name=bgm op=10 filename=music/theme
text Playing.\n
await heard\n
close
SCRIPT
start_game_server "$scratch/first.txt"
start_recording "$scratch/first.raw"
start_client -debuglevel 1
focus_client_window
# The connection's close stops all sound: the server holds it until the test has heard both.
found=
both_heard() {
  require_client_running "before both tones sounded"
  found=$(python3 "$tones" "$scratch/first.raw" 880 300 1500 | tr '\n' ' ')
  [[ "$found" == *"880 "* && "$found" == *"300 "* ]]
}
wait_until both_heard || fail "first session: tones found '$found', expected beep (880) and theme (300)"
[ "$found" = "880 300 " ] || fail "first session: tones found '$found', expected beep (880) and theme (300) only"
type_line "heard"
wait_for_record "closes the connection"
# The title goes back to the plain name once the client shows itself disconnected.
wait_for_title "Quellmoor"

log="$HOME/.Quellmoor/wendle_log.txt"
grep -q "channel 'bgm' already exists" "$log" || fail "duplicate channel not logged"
grep -q "operation 7 currently unimplemented" "$log" || fail "op 7 not logged"
grep -q "refused name '../x'" "$log" || fail "the name '../x' was not refused in the log"

start_recording "$scratch/second.raw"
type_line "connect $second_port"
wait_for_record "service=versioninfo" second
# The music plays once, for 1.5 s: the whole recording counts (it began after the first
# connection's close had stopped all sound), so no poll can miss it.
second_heard() {
  require_client_running "before the music after the reconnect sounded"
  [ "$(python3 "$tones" "$scratch/second.raw" 600)" = 600 ]; }
wait_until second_heard || fail "music after the reconnect is not in the recording"

set +e
terminate_client
echo ok
