#!/usr/bin/env bash
# The real client against the test game server: a paste from a selection whose owner never
# answers (a frozen program), or answers which forms it offers and never gives the text, waits
# about two seconds, says that the selection's owner did not answer, and then takes what the
# player typed meanwhile; a selection offered only as TEXT or COMPOUND_TEXT says that its form is
# not read.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/selection.bash"

new_home 1
cat > "$scratch/session.txt" <<'SCRIPT'
send kvp key=login kvalue=Ana
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window '^Quellmoor - Player Ana$'
wait_for_record "versioninfo"

extra_cleanup() { stop_selection; }

# A paste from an owner that never answers at all, and from one that answers only which forms
# it offers: the line typed right after the paste key waits until the paste gives up, a few
# seconds after the key (not the half minute of each unanswered question); then the display says
# why nothing was pasted, and the line is taken.
n=0
for offered in "" "UTF8_STRING STRING"; do
  n=$((n + 1))
  # shellcheck disable=SC2086
  own_selection $offered
  mark=$(record_mark)
  start=$SECONDS
  xdotool key shift+Insert
  type_line "say typed during paste $n"
  wait_for_sent "say typed during paste $n\n" --since "$mark"
  waited=$((SECONDS - start))
  [ "$waited" -le 12 ] ||
    fail "a paste from an owner offering '$offered' held the command line for $waited s"
  wait_for_main_display ">say typed during paste $n<"
  before=$(grep -v '^$' <<<"$main_display" | grep -B1 -xF -- ">say typed during paste $n<" |
    head -n 1)
  [ "$before" = "Nothing was pasted: the selection's owner did not answer." ] ||
    fail "the line shown before the typed one is '$before', not the reason: $main_display"
done

# Text offered only in the forms the client does not read is no missing text.
own_selection TEXT COMPOUND_TEXT
xdotool key shift+Insert
wait_for_main_display \
  "Nothing was pasted: the selected text is offered only in a form the client does not read."

type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
echo ok
