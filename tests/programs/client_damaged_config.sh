#!/usr/bin/env bash
# A damaged or unreadable quellmoor.cfg: the scratch message, default values, and the client
# still comes up. A damaged file is left as it is for the player. A file that is there but
# cannot be read, and anything but a regular file at the log's name, is said on standard error
# with the file and why, is never waited on (a named pipe), never followed (a link), and is
# left as it is: named pipes at quellmoor.cfg and at the log's name; a named pipe at the last
# character's file, said in the window too and not written over at "//quit"; a dangling link
# at the log's name, which makes nothing where it points.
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
source "$(dirname "$0")/lib/game_server.bash"

# wait_for_said WHAT EXPECTED: standard error's lines that begin "Unable to" are EXPECTED
# (bounded; other programs' warnings are passed over).
wait_for_said() {
  said_by_client() { grep '^Unable to' "$scratch/stderr"; }
  wait_for_text --growing "$1" "$2" said_by_client
}
kept="(left as it is: this run's changes to it are not saved)"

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
wait_for_said "standard error" \
  "Unable to read settings file '$HOME/.Quellmoor/quellmoor.cfg': not a regular file $kept"
terminate_client
[ "$exit_code" = 6 ] || fail "SIGTERM gave exit code $exit_code"

# Named pipes at quellmoor.cfg and at the log's name: the window still comes, the log goes to
# standard output, and the pipes stay pipes.
new_home 3
config="$HOME/.Quellmoor"
mkdir -m 700 "$config"
mkfifo "$config/quellmoor.cfg" "$config/wendle_log.txt"
start_client
wait_for_window
wait_for_said "standard error" "Unable to open log file '$config/wendle_log.txt': not a regular file
Unable to read settings file '$config/quellmoor.cfg': not a regular file $kept"
grep -qx "Unable to load initial config.  Starting from scratch." "$scratch/stdout" ||
  fail "stdout: $(cat "$scratch/stdout")"
terminate_client
[ -p "$config/quellmoor.cfg" ] && [ -p "$config/wendle_log.txt" ] || fail "a pipe was replaced: $(ls -la "$config")"

# A named pipe at the last character's file and a dangling link at the log's name.
new_home 4
config="$HOME/.Quellmoor"
mkdir -m 700 "$config" "$config/char_configs" "$scratch/outside"
write_system_config "$config/quellmoor.cfg" DFLTpipedcharacter000000 Ana 1
mkfifo "$config/char_configs/Ana.cfg"
ln -s "$scratch/outside/log.txt" "$config/wendle_log.txt"
start_client
focus_client_window
told="Unable to read settings file '$config/char_configs/Ana.cfg': not a regular file $kept"
wait_for_said "standard error" "Unable to open log file '$config/wendle_log.txt': a symbolic link
$told"
wait_for_main_display "Unable to read settings file"
grep -qF -- "$told" <<<"$(tr -d '\n' <<<"$main_display")" || fail "the main display does not say '$told': $main_display"
type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
[ -p "$config/char_configs/Ana.cfg" ] || fail "Ana.cfg was replaced: $(ls -la "$config/char_configs")"
[ -z "$(ls -A "$scratch/outside")" ] || fail "the log's link made $(ls -A "$scratch/outside")"
[ "$(readlink "$config/wendle_log.txt")" = "$scratch/outside/log.txt" ] || fail "the log's link was changed"
echo "ok"
