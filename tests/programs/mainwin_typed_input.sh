#!/usr/bin/env bash
# The real client against the test game server: lines and keys typed into the main window (as a
# player types them, with xdotool) reach the server, or are the client's own commands; text
# pasted into the command line reaches it line for line, and what is cut to fit a buffer is said
# in the main display. (The window's sizes, its fonts and its end have a test of their own,
# mainwin_sizes_and_quit.sh: under the sanitizers on a busy machine both together took nearly the
# whole budget of one test's waits.)
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
cat > "$scratch/session.txt" <<'SCRIPT'
text Hello from the server.\n
send kvp key=login kvalue="Ana the Bold"
text \e[1;31mRed alert.\e[0m\n
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window
wait_for_record "versioninfo"
wait_for_title "Quellmoor - Player Ana"

type_line "say hi"
type_line " //quit"
type_line "//foo"
type_line "//pin"
type_line "//echo not sent"
xdotool key KP_Up
xdotool key F5 shift+F5 alt+F5 ctrl+shift+F5
xdotool key ctrl+c ctrl+backslash
type_line "last line"
wait_for_sent 'say hi\n
 //quit\n
//foo\n
north\n
f05\n
sf05\n
af05\n
cf05\n
\x03\n
\x1a\n
last line\n'

# paste_file FILE: the file's text becomes the primary selection, served by an xclip that runs
# until stop_selection (or until something else takes the selection), and Control+V pastes it
# into the command line, as a player pastes. The text is offered as STRING (the forms a
# selection may offer have a test of their own).
selection_pid=
extra_cleanup() { stop_background "$selection_pid"; }
paste_file() {
  xclip -quiet -t STRING -i -selection primary "$1" >/dev/null 2>&1 &
  selection_pid=$!
  selection_served() {
    [ "$(timeout 20 xclip -o -selection primary 2>/dev/null | wc -c)" = "$(wc -c <"$1")" ]
  }
  wait_until selection_served "$1" || fail "xclip never served $1"
  xdotool key ctrl+v
}
stop_selection() {
  stop_background "$selection_pid"
  selection_pid=
}

# A paste of 400 lines and Enter: every line reaches the server, whole and in order (in as many
# packets as they need), and the echo ends with the last of them.
mark=$(record_mark)
expected=
for i in $(seq -f %03g 1 400); do
  printf 'say line %s of the paste...' "$i" >>"$scratch/lines"
  [ "$i" = 400 ] || echo >>"$scratch/lines"
  expected+="say line $i of the paste...\\n"
done
paste_file "$scratch/lines"
xdotool key Return
wait_for_sent "$expected" --since "$mark" --joined
stop_selection
wait_for_main_display "say line 400 of the paste...<"

# A single line longer than a packet carries goes out cut to 5997 characters, with its line
# feed; the echo shows just that (with line wrap off, the echo is one line of the display, which
# the display copies whole), and the display says so.
type_line "//linewrap"
head -c 20000 /dev/zero | tr '\0' x >"$scratch/long"
mark=$(record_mark)
paste_file "$scratch/long"
xdotool key Return
wait_for_sent "$(head -c 5997 "$scratch/long")\\n" --since "$mark"
stop_selection
wait_for_main_display \
  "Line 1 was too long to send whole: only its first 5997 of 20000 characters were sent."
grep -qx ">x\{5997\}<" <<<"$main_display" || fail "the echo of the long line is not what was sent"
type_line "//linewrap"

# Two lines that together would fill the send buffer to its last byte go in two packets: a
# packet of whole lines is never logged as an overflow, and neither is the cut line above, which
# the display has told of.
{ head -c 2999 /dev/zero | tr '\0' a; echo; head -c 2998 /dev/zero | tr '\0' b; } >"$scratch/full"
mark=$(record_mark)
paste_file "$scratch/full"
xdotool key Return
wait_for_sent "$(sed 's/$/\\n/' "$scratch/full")" --since "$mark"
stop_selection
client_log="$HOME/.Quellmoor/wendle_log.txt"
! grep -q "String Buffer overflow" "$client_log" ||
  fail "a send was logged as an overflow: $(grep "String Buffer overflow" "$client_log")"

# A paste longer than the clipboard's buffer is cut there, and one longer than an entered line
# may be is cut at Enter: the display says each. The lines that fit go out; so does the start of
# the line the cut falls in.
awk 'BEGIN { for (i = 1; i <= 17242; i++) printf "big %05d of the long paste.\n", i }' \
  >"$scratch/big"
paste_file "$scratch/big"
wait_for_main_display "The pasted text was too long: only its first 499999 characters were pasted."
mark=$(record_mark)
xdotool key Return
wait_for_main_display "The entered text was too long: only its first 99999 characters were used."
stop_selection
# The display tells of the cut at once; the last packets may still be on their way.
wait_for_sent "$(head -c 99999 "$scratch/big" | sed 's/$/\\n/' | tr -d '\n')" --since "$mark" \
  --joined

echo ok
