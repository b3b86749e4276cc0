#!/usr/bin/env bash
# A sound server that is there but answers nothing (the private PulseAudio stopped with SIGSTOP)
# holds neither the window, the game connection nor a quit. Two cases of one shape: the server
# frozen before the client starts, and frozen while the client's music plays. In both, with the
# server frozen throughout: the window comes and a typed line reaches the game server; the
# player switches Music off (sounds are off, so the audio output stops) and a line typed after
# that reaches the server too; "//quit" ends the client with exit code 0 and its settings saved
# (the character's file written, Music saved off; the frozen server is no reason to switch
# sounds or music off by itself).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/private_pulseaudio.bash"
source "$(dirname "$0")/lib/menus.bash"
extra_cleanup() { stop_private_pulseaudio; }

tones="$(dirname "$0")/lib/tones_in_recording.py"
# A client held by the frozen server shows nothing until the server's connection gives up
# (two minutes): the waits here give up well before that, and still far above a start under the
# sanitizers on two busy cores.
held_limit=60

for when in before_start while_music_plays; do
  new_home "$when"
  config="$HOME/.Quellmoor"
  mkdir -p "$config/soundpack/music"
  write_system_config "$config/quellmoor.cfg" DFLTfrozen$when Cara 1
  sed -i 's|<system_audio_enable>1<|<system_audio_enable>0<|' "$config/quellmoor.cfg"
  make_ogg "$config/soundpack/music/theme.ogg" 2 1.5 sine 300
  start_private_pulseaudio
  cat >"$scratch/$when.txt" <<'SCRIPT'
send kvp key=login kvalue=Cara
send music channel_name=bgm op=1
send music channel_name=bgm op=10 filename=music/theme
text Playing.\n
SCRIPT
  start_game_server "$scratch/$when.txt" "$when"
  if [ "$when" = before_start ]; then
    freeze_private_pulseaudio
  else
    start_recording "$scratch/$when.raw"
  fi
  start_client
  if [ "$when" = while_music_plays ]; then
    theme_heard() {
      require_client_running "before its music sounded"
      [ "$(python3 "$tones" "$scratch/$when.raw" 300)" = 300 ]
    }
    wait_until theme_heard || fail "$when: the music is not in the recording"
    freeze_private_pulseaudio
  fi
  wait_limit=$held_limit focus_client_window '^Quellmoor - Player Cara$'
  type_line "hello $when"
  wait_limit=$held_limit wait_for_record "text=\"hello $when\\\\n\"" "$when"

  # "Enable Music" is the second item from the end of Preferences (reached from "&Themes").
  menu_keys alt+t Left "Up Up Return"
  type_line "after music $when"
  wait_limit=$held_limit wait_for_record "text=\"after music $when\\\\n\"" "$when"
  [ -n "$(pulseaudio_process)" ] && [ "$(awk '{print $3}' "/proc/$frozen_pulse/stat")" = T ] ||
    fail "$when: the sound server went on before the test let it"

  type_line "//quit"
  wait_limit=$held_limit wait_for_exit
  [ "$exit_code" = 0 ] || fail "$when: exit code $exit_code after //quit"
  [ -s "$config/char_configs/Cara.cfg" ] || fail "$when: the character's settings were not saved"
  for line in "<system_audio_enable>0</system_audio_enable>" \
    "<system_music_enable>0</system_music_enable>"; do
    grep -qF "$line" "$config/quellmoor.cfg" || fail "$when: quellmoor.cfg lacks $line: $(cat "$config/quellmoor.cfg")"
  done
  stop_private_pulseaudio
  stop_game_servers
done
echo ok
