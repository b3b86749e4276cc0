#!/usr/bin/env bash
# The real client at password prompts of a test server (telnet DONT ECHO hides the typed text),
# driven with xdotool as a player drives it, and read as accessibility tools read it: what the
# toolkit itself offers in the line never reaches the secret. Control+/ (the toolkit's second
# select-all key), the line's own context menu (right click, the Menu key, Shift+F10) and the
# emoji keys (Control+. and Control+;) typed in the middle of the secret select nothing, open
# nothing and lose nothing: the whole secret goes out, and the primary selection still holds what
# another program put there. On the accessibility bus the line is a password field that gives no
# text, and no change event carries the secret. A dead key pending when the prompt ends is gone,
# never shown nor sent. The emoji keys eat nothing in the shown line either.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/accessibility.bash"

new_home 1
# The first prompt comes before the login, where Shift+F10 is no function key of the game's. An
# install id comes right behind each prompt and each end of one: the client saves it at once, so
# once the file holds it the server's text before it has been handled. F5 (the text "f05") asks
# the server to end the second prompt.
cat >"$scratch/session.txt" <<'SCRIPT'
text Password: \xff\xfe\x01
send kvp key=uuid kvalue=first-prompt
await Zq7hunter2\n
text \xff\xfd\x01Password accepted.\n
send kvp key=login kvalue=Ana
text Second password: \xff\xfe\x01
send kvp key=uuid kvalue=second-prompt
await f05\n
text \xff\xfd\x01No second password after all.\n
send kvp key=uuid kvalue=prompt-over
SCRIPT
start_game_server "$scratch/session.txt"
extra_cleanup() {
  stop_background "${primary_owner_pid:-}"
  stop_accessibility_bus
}
start_accessibility_bus
listen_to_text_changes "$scratch/text-changes"
# A dead key of the player's layout, on a key the test server's keyboard leaves free.
free_key=$(xmodmap -pke | awk 'NF == 3 && $2 > 8 && !free { free = $2 } END { print free }')
xmodmap -e "keycode $free_key = dead_acute"

start_client
focus_client_window
wait_for_install_id first-prompt

# Another program owns the primary selection.
printf 'theirs' >"$scratch/theirs"
xclip -quiet -i -selection primary "$scratch/theirs" >/dev/null 2>&1 &
primary_owner_pid=$!
primary_text() { timeout 20 xclip -o -selection primary 2>/dev/null || true; }
primary_served() { [ "$(primary_text)" = theirs ]; }
wait_until primary_served || fail "xclip never served the primary selection"

# wait_for_line ROLE TEXT: waits (bounded) until accessibility tools find the line with that role,
# giving that text, once the client has taken the keys typed. A menu or popup of the client's, a
# second text field (the emoji chooser's search field), another role or a text that is not the
# beginning of TEXT (a character of the secret, one that a key pending in the input method made)
# fails the test at once, and so does a function still_right, when the test has one, that fails.
wait_for_line() {
  line_is() {
    require_client_running "while the test read the line through the accessibility bus"
    if declare -F still_right >/dev/null; then still_right; fi
    [ "$(xdotool search --onlyvisible --pid "$client_pid" 2>/dev/null | wc -l)" -le 1 ] ||
      fail "a menu or popup of the client opened while the line waited for '$2'"
    read_line_field
    local role text
    role=$(cut -f 1 <<<"$line_field")
    text=$(cut -f 2 <<<"$line_field")
    [ "$(wc -l <<<"$line_field")" = 1 ] && [ "$role" = "$1" ] && [[ $2 == "$text"* ]] ||
      fail "accessibility tools read the line as '$(cut -f 1,2 <<<"$line_field")' where it" \
        "was to become '$1<tab>$2'"
    [ "$text" = "$2" ]
  }
  wait_until line_is "$1" "$2" ||
    fail "accessibility tools read the line as '$(cut -f 1,2 <<<"$line_field")', not '$1<tab>$2'"
}

# The line as accessibility tools find it: role, text and place (see accessible_text.py).
read_line_field() {
  line_field=$("${accessible_text[@]}" fields "$client_pid" 2>"$scratch/fields.err") ||
    fail "accessibility tools could not read the client: $(cat "$scratch/fields.err")"
}
read_line_field
[ "$(wc -l <<<"$line_field")" = 1 ] ||
  fail "not one text field on the accessibility bus: $line_field"
read -r line_x line_y line_width line_height <<<"$(cut -f 3 <<<"$line_field")"

xdotool type --delay 5 -- "Zq7"
xdotool key ctrl+slash shift+F10 Menu
xdotool mousemove $((line_x + line_width / 2)) $((line_y + line_height / 2)) click 3
xdotool type --delay 5 -- "hun"
xdotool key ctrl+period
xdotool type --delay 5 -- "ter"
xdotool key ctrl+semicolon
xdotool type --delay 5 -- "2"
# Ten characters typed: the line is a password field that gives ten placeholders, and the
# primary selection is still the other program's.
still_right() {
  [ "$(primary_text)" = theirs ] ||
    fail "the primary selection holds '$(primary_text)', not the other program's text"
}
wait_for_line "password text" "●●●●●●●●●●"
xdotool key Return
wait_for_sent 'Zq7hunter2\n'
still_right
unset -f still_right

# A dead key pending when the prompt ends goes with it: the text shown next holds no accent.
wait_for_install_id second-prompt
xdotool type --delay 5 -- "ab"
xdotool key dead_acute F5
wait_for_sent 'Zq7hunter2\n
f05\n'
wait_for_install_id prompt-over
xdotool key space
# Shown again, the emoji keys eat nothing either.
xdotool type --delay 5 -- "l"
xdotool key ctrl+period
xdotool type --delay 5 -- "o"
xdotool key ctrl+semicolon
xdotool type --delay 5 -- "ok"
wait_for_line text " look"
xdotool key Return
wait_for_sent 'Zq7hunter2\n
f05\n
 look\n'

# No change event that accessibility tools were sent carried a character of the secrets: only
# placeholders, and the text typed shown (a character of a secret fails at once).
shown_changes() {
  grep '^insert ' "$scratch/text-changes" | cut -c 8- | sed 's/●//g' | tr -d '\n'
}
changes_complete() {
  local changes
  changes=$(shown_changes)
  [ "$changes" = " look" ] && return 0
  [[ " look" == "$changes"* ]] ||
    fail "the line's change events carried '$changes', not ' look' and placeholders"
  return 1
}
wait_until changes_complete ||
  fail "the line's change events carried '$(shown_changes)', not ' look' and placeholders"

type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
echo ok
