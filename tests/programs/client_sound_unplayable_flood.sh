#!/usr/bin/env bash
# The game server asks for a 48,000 Hz sound effect 400 times in a row (a 9 s file the client
# cannot play): the client refuses it from its headers and looks into the file once, not at
# every request (one line at debug level 2 for all 400), and a line the player types afterwards
# reaches the server. (Decoded at every request, the flood held the main loop for 7 s.)
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/private_pulseaudio.bash"
extra_cleanup() { stop_private_pulseaudio; }

new_home 1
config="$HOME/.Quellmoor"
mkdir -p "$config/soundpack"
sox -n -r 48000 -c 2 -b 16 "$scratch/wide.wav" synth 9 sine 440 vol 0.4
oggenc -Q -o "$config/soundpack/wide.ogg" "$scratch/wide.wav"
start_private_pulseaudio
{
  printf 'send kvp key=login kvalue=Esme\nawait go\\n\n'
  for _ in $(seq 1 400); do printf 'send sound short_clip_filename=wide\n'; done
  printf 'text Flooded.\\n\n'
} >"$scratch/session.txt"
start_game_server "$scratch/session.txt"
start_client
focus_client_window '^Quellmoor - Player Esme$'
# Each refusal of the file says why at debug level 2.
type_line "//debuglevel 2"
type_line "go"
wait_for_main_display "Flooded."
type_line "after the flood"
wait_for_record 'text="after the flood\\n"'
log="$config/wendle_log.txt"
refused=$(grep -c "wide.ogg' had unusable sample rate 48000" "$log" || true)
[ "$refused" = 1 ] || fail "the 48,000 Hz file was looked into $refused times for 400 requests: $(grep -m5 wide "$log")"
echo ok
