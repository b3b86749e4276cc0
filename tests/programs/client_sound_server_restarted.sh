#!/usr/bin/env bash
# The private PulseAudio killed while the client's music plays and a new one started: the
# client says once in its main display that the sound output stopped, music started over and
# over while the server is away leaves no open file behind, and once the new server is there
# the output opens again by itself and a sound the game server sends is heard, with no switch
# touched.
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
write_system_config "$config/quellmoor.cfg" DFLTrestarted000000 Dara 1
make_ogg "$config/soundpack/beep.ogg" 1 0.4 sine 880
make_ogg "$config/soundpack/music/theme.ogg" 2 1.5 sine 300
make_ogg "$config/soundpack/music/other.ogg" 2 1.5 sine 450
start_private_pulseaudio

{
  printf 'send kvp key=login kvalue=Dara\nsend music channel_name=bgm op=1\n'
  printf 'send music channel_name=bgm op=10 filename=music/theme\ntext Playing.\\n\nawait away\\n\n'
  for i in $(seq 1 20); do
    printf 'send music channel_name=bgm op=10 filename=music/%s\n' "$([ $((i % 2)) = 0 ] && echo theme || echo other)"
  done
  printf 'text Switched.\\n\nawait back\\n\nsend sound short_clip_filename=beep\ntext Beeped.\\n\n'
} >"$scratch/session.txt"
start_game_server "$scratch/session.txt"
start_recording "$scratch/first.raw"
start_client
focus_client_window '^Quellmoor - Player Dara$'
theme_heard() {
  require_client_running "before its music sounded"
  [ "$(python3 "$tones" "$scratch/first.raw" 300)" = 300 ]
}
wait_until theme_heard || fail "the music is not in the recording"

kill -KILL "$(pulseaudio_process)"
stop_private_pulseaudio
notice="Sound output lost: the stream to the sound device ended by itself."
told() {
  require_client_running "before it told the lost output"
  main_display=$(main_display_text)
  grep -qF -- "$notice" <<<"$(tr -d '\n' <<<"$main_display")"
}
wait_until told || fail "the main display never said '$notice'; it shows: $(shown_on_main_display)"

# Music switched twenty times while the server is away: the playouts the output never took go.
open_files() { find "/proc/$client_pid/fd" -mindepth 1 -maxdepth 1 2>/dev/null | wc -l; }
before=$(open_files)
type_line "away"
wait_for_record 'text="away\\n"'
log="$config/wendle_log.txt"
ogg_files_open() { find "/proc/$client_pid/fd" -mindepth 1 -maxdepth 1 -lname '*.ogg' 2>/dev/null | wc -l; }
let_go() {
  require_client_running "while its music starts were let go"
  [ "$(ogg_files_open)" -le 1 ] && [ "$(open_files)" -le $((before + 1)) ]
}
wait_until let_go || fail "$(ogg_files_open) sound files and $(open_files) files open (were $before) while the server is away"

start_private_pulseaudio
start_recording "$scratch/second.raw"
# The output is open again once the client's stream is one of the new server's.
reopened() {
  require_client_running "before its output opened again"
  [ -n "$(pactl list short sink-inputs 2>/dev/null)" ]
}
wait_until reopened || fail "the output did not open again: $(record_excerpt "$log")"
type_line "back"
beep_heard() {
  require_client_running "before the beep sounded"
  [ "$(python3 "$tones" "$scratch/second.raw" 880)" = 880 ]
}
wait_until beep_heard || fail "no beep after the sound server came back"
[ "$(grep -c "the output stopped" "$log")" = 1 ] || fail "the lost output was logged other than once: $(record_excerpt "$log")"
grep -q "<system_audio_enable>1</system_audio_enable>" "$config/quellmoor.cfg" ||
  fail "the sound switch changed: $(cat "$config/quellmoor.cfg")"
echo ok
