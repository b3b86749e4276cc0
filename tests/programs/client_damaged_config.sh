#!/usr/bin/env bash
# A damaged or unreadable quellmoor.cfg: the scratch message, default values, and the client
# still comes up. A damaged file is left as it is for the player.
set -uo pipefail
source "$(dirname "$0")/lib/client_run.bash"
# An audio output: without one the start-up switches sound off in the system configuration,
# and that change would save the file. It is a private PulseAudio null sink, reached through
# ALSA's pulse plugin as a desktop reaches its sound server: it takes samples in real time, so
# the audio thread waits for it as it would for a sound card (ALSA's null device never blocks,
# and the audio callback would run back to back, a whole core's worth).
source "$(dirname "$0")/lib/private_pulseaudio.bash"
extra_cleanup() { stop_private_pulseaudio; }
start_private_pulseaudio

# Damaged: no XML declaration.
new_home 1
mkdir -m 700 "$HOME/.Quellmoor"
printf 'garbage\n<system_config_list>\n' >"$HOME/.Quellmoor/quellmoor.cfg"
start_client
wait_for_window
[ "$(cat "$scratch/stdout")" = "Unable to load initial config.  Starting from scratch." ] || fail "stdout: $(cat "$scratch/stdout")"
[ "$(cat "$HOME/.Quellmoor/quellmoor.cfg")" = $'garbage\n<system_config_list>' ] || fail "damaged file was changed"
terminate_client
[ "$exit_code" = 6 ] || fail "SIGTERM gave exit code $exit_code"

# Unreadable: the name is a directory.
new_home 2
mkdir -m 700 "$HOME/.Quellmoor"
mkdir "$HOME/.Quellmoor/quellmoor.cfg"
start_client
wait_for_window
[ "$(cat "$scratch/stdout")" = "Unable to load initial config.  Starting from scratch." ] || fail "stdout: $(cat "$scratch/stdout")"
terminate_client
[ "$exit_code" = 6 ] || fail "SIGTERM gave exit code $exit_code"
echo "ok"
