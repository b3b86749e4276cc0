#!/usr/bin/env bash
# The game panels against the test game server, driven as a player drives them: clicks on the
# direction pad and on a hint button the server set up, a function key, and the popup key that
# opens and closes the server's "stats" window, all of which reach the server's record; then,
# disconnected, the "Quit" hint button ends the client.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
# The popup and the function key come before the hint buttons: once a hint button works, the
# client has them too.
cat > "$scratch/session.txt" <<'SCRIPT'
send kvp key=login kvalue="Ana"
send kvp key=config kvalue="direction_buttons enable"
send kvp key=dirs ivalue=5
send fkey button_number=1 action_string=score
send popup_window_create name=stats display_name="Statistics" columns=40 rows=12 command=score
send hint button_number=5 display_string="Look" action_string=look tt_string="Look around"
send hint button_number=13 display_string="Bogus" action_string=bogus
text Ready.\n
SCRIPT
start_game_server "$scratch/session.txt"
start_client
wait_for_record "versioninfo"
# The main window by its title after the login.
focus_client_window '^Quellmoor - Player Ana$'

# Where the client area starts inside the window: below the menu bar, whose light rows come
# first in the right-hand column (the client area there is dark: background and buttons).
eval "$(xdotool getwindowgeometry --shell "$window")"
width=$WIDTH
pad_x=$((width - 99))
client_top=0
menu_bar_found() {
  require_client_running "before its menu bar showed"
  import -window "$window" "$scratch/window.png"
  client_top=$(convert "$scratch/window.png" -crop "1x120+$((pad_x + 20))+0" -depth 8 txt:- |
    awk -F'[(),]+' 'NR > 1 { if (!done && $3 >= 200 && $4 >= 200 && $5 >= 200) n++; else done = 1 }
                    END { print n + 0 }')
  [ "$client_top" -gt 0 ]
}
wait_until menu_bar_found || fail "no menu bar at the top of the window"

# A click may come as the client ends (the "Quit" button): that is no failure of the click.
click_at() {
  xdotool mousemove --window "$window" "$1" "$((client_top + $2))" click 1 2>/dev/null || true
}

# Clicks until the record shows the line: the panels fill in as the server's messages arrive.
# A click gets a second to show before the next.
click_until() {
  click_and_look() {
    grep -q "$3" "$scratch/record" && return 0
    require_client_running "before clicks at $1, $2 sent '$3'"
    click_at "$1" "$2"
    for _ in $(seq 1 20); do
      grep -q "$3" "$scratch/record" && return 0
      sleep 0.05
    done
    return 1
  }
  wait_until click_and_look "$@" || fail "clicks at $1, $2 never sent '$3'"
}

# "N" of the pad (33, 33 in the pad, 31 x 31) and hint button 5 (the hints start under the pad
# at 134; button 5 is 16 + 4 x 33 further down, 97 x 26).
click_until $((pad_x + 48)) $((2 + 48)) 'text="north\\n"'
click_until $((pad_x + 48)) $((134 + 16 + 4 * 33 + 13)) 'text="look\\n"'

# The function key sends its name; the popup key opens "stats", which asks for its text.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key F1
wait_for_record 'text="f01\\n"'
xdotool key ctrl+1
wait_for_record 'text="wendlewindow open stats\\n"'
wait_for_record 'text="score\\n"'
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key ctrl+1
wait_for_record 'text="wendlewindow close stats\\n"'

# A click that landed while the record was being written may repeat a line. Hint button 13 was
# never set up: nothing sent its "bogus".
wait_for_sent 'north\n
look\n
f01\n
wendlewindow open stats\n
score\n
wendlewindow close stats\n' --unique

# Disconnected, the hint column offers "Connect" (button 1) and "Quit" (button 12); "Quit"
# ends the client.
xdotool windowfocus --sync "$window" 2>/dev/null || true
type_line "//disconnect"
click_quit() {
  kill -0 "$client_pid" 2>/dev/null || return 0
  click_at $((pad_x + 48)) $((134 + 16 + 11 * 33 + 13))
  sleep 0.1
  return 1
}
wait_until click_quit || true
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
