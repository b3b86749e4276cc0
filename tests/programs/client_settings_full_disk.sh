#!/usr/bin/env bash
# HOME on a full disk that still has free inodes: ~/.Quellmoor is taken (its empty probe file
# fits) and the log stays empty, which standard error says once, with the log's file and why;
# nor can any settings file be saved. Each save that fails says
# which file and why, on standard error and in the main display: the character's file and
# quellmoor.cfg when another character logs in; at "//quit" both are tried again, with the new
# character's file. The files already on the disk stay as they were, and no temporary file is
# left. The disk is a small
# tmpfs, which only root may mount: run otherwise, the test is skipped (exit 77).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/small_disk.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
mount -t tmpfs -o size=256k,mode=0700 tmpfs "$HOME"
extra_cleanup() { umount -l "$HOME"; }
config="$HOME/.Quellmoor"
mkdir -m 700 "$config" "$config/char_configs"
write_system_config "$config/quellmoor.cfg" DFLTfulldisk0000000000 Ana 0
printf '<single_config>\n  <name>Ana</name>\n</single_config>\n' >"$config/char_configs/Ana.cfg"
cp "$config/quellmoor.cfg" "$scratch/quellmoor.cfg"
cp "$config/char_configs/Ana.cfg" "$scratch/Ana.cfg"
fill_disk "$HOME"

start_client_logged_in Bea
told() { echo "Unable to save settings file '$config/$1': No space left on device"; }
at_login="$(told char_configs/Ana.cfg)
$(told quellmoor.cfg)"
said_at_login() { grep -F "Unable to save settings file" "$scratch/stderr"; }
wait_for_text --growing "the failed saves at the login on standard error" "$at_login" said_at_login
# Both failures show in the main display; the second may be painted after the first is read. The
# display wraps a long line: it is read as one.
says_both_failures() {
  require_client_running "while the test waited for its display to say both failures"
  main_display=$(main_display_text)
  local shown line
  shown=$(tr -d '\n' <<<"$main_display")
  for line in "$(told char_configs/Ana.cfg)" "$(told quellmoor.cfg)"; do
    grep -qF -- "$line" <<<"$shown" || return 1
  done
}
wait_until says_both_failures ||
  fail "the main display does not say both failed saves, '$(told char_configs/Ana.cfg)' and" \
    "'$(told quellmoor.cfg)'; it shows: $(shown_on_main_display)"

type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
[ "$(said_at_login)" = "$at_login
$(told char_configs/Ana.cfg)
$(told char_configs/Bea.cfg)
$(told quellmoor.cfg)" ] || fail "standard error: $(cat "$scratch/stderr")"
cmp -s "$config/quellmoor.cfg" "$scratch/quellmoor.cfg" || fail "quellmoor.cfg changed: $(cat "$config/quellmoor.cfg")"
cmp -s "$config/char_configs/Ana.cfg" "$scratch/Ana.cfg" || fail "Ana.cfg changed: $(cat "$config/char_configs/Ana.cfg")"
# (A settings file is written under no name, or a short temporary one beginning with '.'.)
leftovers=$(find "$config" "$config/char_configs" -mindepth 1 -maxdepth 1 -name '.*')
[ -z "$leftovers" ] || fail "temporary settings files left: $leftovers"
[ "$(ls -A "$config/char_configs")" = Ana.cfg ] ||
  fail "char_configs holds: $(ls -A "$config/char_configs")"
log_told=$(grep -F "log file" "$scratch/stderr" || true)
[ "$log_told" = "Unable to write log file '$config/wendle_log.txt': No space left on device" ] ||
  fail "standard error on the log: '$log_told'"
[ ! -s "$config/wendle_log.txt" ] || fail "the log on the full disk holds $(wc -c <"$config/wendle_log.txt") bytes"
echo ok
