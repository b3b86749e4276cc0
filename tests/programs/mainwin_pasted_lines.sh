#!/usr/bin/env bash
# The real client against the test game server: a text pasted into the command line (Control+V,
# as a player pastes) and entered goes out as the lines the player sees, whatever ends them (CR,
# CR LF, LF), with no carriage return; each line is taken as if entered alone, so a client
# command on any line runs and the lines around it reach the server in order, and after a
# //disconnect the lines left are put back into the command line; a selection offered as STRING
# (Latin-1) or as UTF8_STRING alone pastes, transliterated as typed text is, and bytes that are
# not UTF-8 in a UTF8_STRING are no line end and no end of the text; a selection without text
# pastes nothing and the display says so.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/selection.bash"

new_home 1
cat > "$scratch/second.txt" <<'SCRIPT'
send kvp key=login kvalue=Bram
SCRIPT
start_game_server "$scratch/second.txt" second
second_port=$server_port
cat > "$scratch/session.txt" <<'SCRIPT'
send kvp key=login kvalue=Ana
SCRIPT
start_game_server "$scratch/session.txt"
start_client
focus_client_window '^Quellmoor - Player Ana$'
wait_for_record "versioninfo"

extra_cleanup() { stop_selection; }

# Lines ended by CR, CR LF, LF CR and LF (and a mix) each reach the server as those lines, every
# one ended by a line feed alone. The record writes a line feed as \n and a carriage return as
# \r.
cases=(
  'say cr one\rsay cr two\rsay cr three' 'say cr one\nsay cr two\nsay cr three\n'
  'say crlf one\r\nsay crlf two\r\n\r\nsay crlf four' 'say crlf one\nsay crlf two\n\nsay crlf four\n'
  'say lf one\nsay lf two' 'say lf one\nsay lf two\n'
  'say mixed one\rsay mixed two\r\nsay mixed three\n' 'say mixed one\nsay mixed two\nsay mixed three\n\n'
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  mark=$(record_mark)
  paste STRING "${cases[i]}"
  xdotool key Return
  wait_for_sent "${cases[i + 1]}" --since "$mark"
done

# A client command on the first line runs, and the line after it reaches the server; the echo
# and the command's output show in the order they happened.
mark=$(record_mark)
paste STRING '//echo first line\nsay after the echo'
xdotool key Return
wait_for_sent 'say after the echo\n' --since "$mark"
wait_for_main_display ">say after the echo<"
grep -xF -e ">//echo first line<" -e "first line" -e ">say after the echo<" <<<"$main_display" |
  tail -n 3 >"$scratch/order"
printf '%s\n' ">//echo first line<" "first line" ">say after the echo<" |
  diff - "$scratch/order" >/dev/null ||
  fail "the echo, the command's output and the line sent are out of order: $main_display"

# A client command between lines for the server: the lines before it go first, then it runs,
# then the lines after it go; a "//" word that is no client command is sent like any line.
mark=$(record_mark)
paste STRING 'say one\r\nsay two\r\n//lag\r\nsay three\r\n//nosuch word'
xdotool key Return
wait_for_sent 'say one\nsay two\n
say three\n//nosuch word\n' --since "$mark"

# A selection offered as STRING holds Latin-1; one offered as UTF8_STRING alone (xclip's
# default) holds UTF-8: both paste, as their characters do when typed. Bytes in a UTF8_STRING
# that are not UTF-8 (Latin-1 text, an overlong line end, a stray continuation byte) become dots:
# the lines stay the pasted lines, whole, and no client command comes of them. (Each paste is
# waited for: the next one ends the xclip that serves it.)
cases=(
  STRING 'say K\xf6ln' 'say Koeln\n'
  UTF8_STRING 'say Gr\xc3\xbc\xc3\x9f dich' 'say Gruess dich\n'
  UTF8_STRING 'say plain ascii' 'say plain ascii\n'
  UTF8_STRING 'say la f\xeate finale' 'say la f.te finale\n'
  UTF8_STRING 'say one\xc0\x8a//echo injected' 'say one.//echo injected\n'
  UTF8_STRING 'say a\x80b\nsay c' 'say a.b\nsay c\n'
)
for ((i = 0; i < ${#cases[@]}; i += 3)); do
  mark=$(record_mark)
  paste "${cases[i]}" "${cases[i + 1]}"
  xdotool key Return
  wait_for_sent "${cases[i + 2]}" --since "$mark"
done

# A selection that offers no text pastes nothing, and the display says so.
paste image/png 'not an image'
wait_for_main_display "Nothing was pasted: no text is selected."

# //disconnect on a line: the lines before it reach the server, the session ends, and the lines
# after it are not taken but put back into the command line; Enter then takes them.
mark=$(record_mark)
paste STRING "say before the end\\n//disconnect\\nconnect $second_port"
xdotool key Return
wait_for_sent 'say before the end\n' --since "$mark"
wait_for_record "connection closed"
wait_for_main_display \
  "The lines after that command were not entered: they are back in the command line."
xdotool key Return
wait_for_record "service=versioninfo" second
type_line "say on the second server"
wait_for_record 'text="say on the second server\\n"' second

type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
echo ok
