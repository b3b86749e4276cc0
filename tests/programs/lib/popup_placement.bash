# The popup windows' placements under one window manager, as a player meets them over an evening
# (sourced after window_manager.bash). A test calls popup_session_setup NAME, starts the client
# and calls popup_evening: one client session in steps, each a bounded wait on what the X server
# or the test server's record shows. The server's popups "Map" and "Who is online", neither
# placed before, open on places of their own, and a command typed right after each opens
# reaches the server (the main window keeps the keyboard). The player moves and resizes "Who is
# online", closes it and opens it again; closes it, the server drops the connection, the player
# connects again and opens it: each time it shows where and as large as the player left it.
# Moved and resized again and left open, it comes back so after a disconnect, a quit and a new
# start of the client.

# popup_geometry WINDOW: where the window's inside shows on the screen and its size, as
# X,Y WIDTHxHEIGHT; empty while it is not shown. The window manager's frame around it is the
# same each time it shows, so the inside shows where and as large as the whole window does.
popup_geometry() {
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X:/ { x = $NF }
    /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF }
    /^ *Height:/ { h = $NF }
    /Map State:/ { shown = ($NF == "IsViewable") }
    END { if (shown) print x "," y " " w "x" h }'
}

# focused_window: the window that has the keyboard focus, as a failure names it: its id and title.
focused_window() {
  local id
  id=$(xdotool getwindowfocus 2>/dev/null) || { echo "no window"; return 0; }
  echo "$id \"$(xdotool getwindowname "$id" 2>/dev/null || true)\""
}

# main_window_focused: waits (bounded) until the main window ($window) has the keyboard focus,
# asking for it again meanwhile. A window manager settles the focus in its own time after a
# window maps or closes, and a key pressed before then goes elsewhere.
main_window_focused() {
  has_focus() {
    require_client_running "while the main window was given the keyboard focus"
    [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$window" ] && return 0
    xdotool windowfocus "$window" 2>/dev/null || true
    return 1
  }
  wait_until has_focus ||
    fail "under $wm_name the main window ($window) never took the keyboard focus: it is on $(focused_window)"
}

# open_popup KEY TITLE COUNT: the popup key, pressed in the main window, opens the window TITLE,
# which the record shows COUNT times opened; its id lands in $popup once it shows. A key that
# never opened it names where the keyboard focus was when it was pressed and where it is.
open_popup() {
  main_window_focused
  local focus_before
  focus_before=$(focused_window)
  xdotool key "$1"
  wait_on_client "the record showed '$2' opened" record_shows "wendlewindow open $3" \
    "$scratch/record.main" "${server_pid_of[main]:-}" "$4" ||
    fail "under $wm_name $1 never opened '$2' (the record main shows 'wendlewindow open $3'" \
      "fewer than $4 times): the key went to $focus_before, the focus is now on" \
      "$(focused_window), the main window is $window; $(record_excerpt "$scratch/record.main")"
  client_window_titled "^$2\$"
  popup=$found_window
}

# type_after_popup LINE: types LINE into the client right after a popup opened, and waits
# (bounded) for the server to have it. A popup that took the keyboard from the main window fails
# the test at once: the line would never come.
type_after_popup() {
  type_line "$1"
  line_or_popup_focused() {
    require_client_running "while a line typed after a popup opened went out"
    grep -qF -- "text=\"$1\\n\"" "$scratch/record.main" && return 0
    local focused
    focused=$(xdotool getwindowfocus 2>/dev/null || true)
    [ "$focused" != "$popup" ] ||
      fail "under $wm_name the popup $(xdotool getwindowname "$popup") took the keyboard as it opened"
    return 1
  }
  wait_until line_or_popup_focused "$1" || fail "'$1', typed after a popup opened, never reached the server"
}

# place_popup X Y WIDTH HEIGHT: the player moves and resizes the popup ($popup); what the window
# manager made of it (its rules differ) lands in $placed once the popup shows at the new size
# and elsewhere than before.
place_popup() {
  local before
  before=$(popup_geometry "$popup")
  xdotool windowsize "$popup" "$3" "$4" windowmove "$popup" "$1" "$2"
  moved_and_sized() {
    placed=$(popup_geometry "$popup")
    [[ $placed == *" $3x$4" ]] && [ "${placed%% *}" != "${before%% *}" ]
  }
  wait_on_client "the popup moved and resized" moved_and_sized "$@" ||
    fail "under $wm_name the popup shows at '$placed' after a move to $1,$2 at ${3}x$4 (before: $before)"
}

# popup_shows_at GEOMETRY WHEN: waits (bounded) until the popup ($popup) shows at GEOMETRY. A
# popup that has settled elsewhere fails the test at once: every manager places a window before
# it maps its frame, so one that shows has its place, and one that has shown at the same other
# place for settle_seconds was not given the one asked for.
settle_seconds=5
popup_shows_at() {
  local elsewhere='' since=0
  shows_geometry() {
    local now
    now=$(popup_geometry "$popup")
    [ "$now" = "$1" ] && return 0
    if [ -z "$now" ] || [ "$now" != "$elsewhere" ]; then
      elsewhere=$now
      since=$SECONDS
    elif [ $((SECONDS - since)) -ge "$settle_seconds" ]; then
      fail "under $wm_name the popup opened $2 at $now, not where the player left it: $1" \
        "(it has shown there for $settle_seconds s)"
    fi
    return 1
  }
  wait_on_client "the popup at $1" shows_geometry "$1" "$2" && return 0
  fail "under $wm_name the popup opened $2 at $(popup_geometry "$popup"), not where the player left it: $1"
}

# popup_session_setup NAME: a home for the client, the window manager NAME and a test server
# whose every connection brings the two popups, logs "Ana" in and drops the connection when the
# player types "drop".
popup_session_setup() {
  new_home 1
  start_window_manager "$1"
  # The login comes after the popups: once the title names the character, both exist. Each
  # connection plays the whole script.
  cat >"$scratch/session.txt" <<'SCRIPT'
send popup_window_create name=map display_name="Map" columns=20 rows=6 command=map
send popup_window_create name=who display_name="Who is online" columns=30 rows=8 command=who
send kvp key=login kvalue="Ana"
await drop\n
drop
SCRIPT
  start_game_server "$scratch/session.txt"
}

# popup_evening: the steps, from the client's first start on.
popup_evening() {
  local port=$server_port
  focus_client_window '^Quellmoor - Player Ana$'

  # Neither popup was placed before: each opens on a place of its own, and keeps clear of the
  # other's title bar. (The newest popup is the first.)
  open_popup ctrl+1 "Who is online" who 1
  type_after_popup "say after who"
  local who map
  who=$(popup_geometry "$popup")
  open_popup ctrl+2 Map map 1
  type_after_popup "say after map"
  map=$(popup_geometry "$popup")
  local who_x=${who%%,*} who_y=${who#*,} map_x=${map%%,*} map_y=${map#*,}
  who_y=${who_y%% *}
  map_y=${map_y%% *}
  [ $((who_x - map_x)) -ge 20 ] || [ $((map_x - who_x)) -ge 20 ] ||
    fail "under $wm_name the new popups open over each other: Who is online at $who, Map at $map"
  [ $((who_y - map_y)) -ge 20 ] || [ $((map_y - who_y)) -ge 20 ] ||
    fail "under $wm_name the new popups open over each other: Who is online at $who, Map at $map"
  xdotool key ctrl+2
  wait_for_record "wendlewindow close map"

  # Moved, resized and closed by its close box, it opens again as it was; closed again, the
  # server drops the connection and the player connects again.
  client_window_titled '^Who is online$'
  popup=$found_window
  place_popup 700 200 300 150
  local left=$placed
  python3 "$source_dir/tests/programs/lib/close_window.py" "$popup"
  wait_for_record "wendlewindow close who"
  open_popup ctrl+1 "Who is online" who 2
  popup_shows_at "$left" "again"
  xdotool key ctrl+1
  wait_for_record "wendlewindow close who" main 2
  type_line "drop"
  wait_for_title "Quellmoor"
  type_line "connect $port"
  wait_for_title "Quellmoor - Player Ana"
  open_popup ctrl+1 "Who is online" who 3
  popup_shows_at "$left" "after a drop and a new connection"

  # Moved and resized again and left open; the player disconnects, quits and starts again.
  place_popup 400 300 260 120
  left=$placed
  type_line "//disconnect"
  wait_for_title "Quellmoor"
  type_line "quit"
  wait_for_exit
  [ "$exit_code" = 0 ] || fail "the client quit with $exit_code"
  start_client
  focus_client_window '^Quellmoor - Player Ana$'
  open_popup ctrl+1 "Who is online" who 4
  popup_shows_at "$left" "after a quit and a new start"
  type_after_popup "say after a new start"
  echo ok
}
