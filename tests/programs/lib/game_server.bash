# Helpers for program tests that run the client against the test game server (sourced after
# client_run.bash). Each server listens on a free loopback port and records what the client
# sends; all are stopped at exit.

source "$(dirname "${BASH_SOURCE[0]}")/server_record.bash"

server="$build_dir/bin/quellmoor-testserver"
server_pids=()
# The pid of each server by its NAME.
declare -gA server_pid_of=()
xvfb_pid=
export QUELLMOOR_KEY_DIR="$source_dir/data/keys"
# The cleanup at exit. A test that needs a step of its own defines a function extra_cleanup
# (run first) instead of replacing the trap. set +e: a step that fails (wait reports a killed
# client) must not skip the rest.
game_test_cleanup() {
  local status=$?
  set +e
  if declare -F extra_cleanup >/dev/null; then extra_cleanup; fi
  stop_client_quietly
  stop_game_servers
  if declare -F stop_window_manager >/dev/null; then stop_window_manager; fi
  stop_private_display
  remove_scratch "$status"
}
trap game_test_cleanup EXIT

# Keys typed with xdotool go to the focused window of the display: tests that type get an X
# server of their own, so that tests running side by side never type into each other's client.
# Arguments are further options of the X server. The screen is 1280x1024 at 24 bits, or what a test
# sets in test_screen before it sources this file. The server never resets: without -noreset it
# resets whenever its last client leaves (a polling xdotool is often that client), and a client
# starting meanwhile fails to open the display. Keys never repeat: on a loaded machine the release
# xdotool sends may reach the server after the repeat delay, and the key would be typed twice.
# A test whose X server runs in namespaces of its own sets private_display_prefix to the command
# that puts it there (unshare --ipc, say) before it starts one.
private_display_prefix=()
start_private_display() {
  # A fresh file for each server: the background job opens its end only once it runs, so a
  # file shared with an earlier server would still hold that server's number at the first look.
  local number_file
  number_file=$(mktemp "$scratch/display.XXXXXX")
  # The server ends with this script, however the script ends (CTest kills one that times out).
  "${private_display_prefix[@]}" setpriv --pdeathsig TERM Xvfb -displayfd 3 \
    -screen 0 "${test_screen:-1280x1024x24}" \
    -nolisten tcp -noreset -r "$@" 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  # The number comes with its line feed once the server accepts connections.
  display_reported() {
    kill -0 "$xvfb_pid" 2>/dev/null || fail "Xvfb did not start"
    grep -qx '[0-9][0-9]*' "$number_file" && [ -z "$(tail -c 1 "$number_file")" ]
  }
  wait_until display_reported || fail "Xvfb reported no display"
  export DISPLAY=":$(head -1 "$number_file")"
}

stop_private_display() {
  if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  xvfb_pid=
}
start_private_display

# start_game_server SCRIPT [NAME]: starts a server playing SCRIPT; its port lands in
# $scratch/port.NAME and $server_port, its record in $scratch/record.NAME (NAME defaults to
# "main"; $scratch/record names the main one). Points the client at it (QUELLMOOR_GAME_HOST).
start_game_server() {
  local name=${2:-main}
  local port_file="$scratch/port.$name"
  rm -f "$port_file"
  # (A slowed run, QM_SLOW_CLIENT, has the server record late: see client_run.bash.) The server
  # ends itself no sooner than CTest ends the test: the cleanup ends it first.
  "$server" --port 0 --port-file "$port_file" --record "$scratch/record.$name" --script "$1" \
    --max-seconds 600 ${slow_client:+--record-delay "$slow_client"} \
    2>"$scratch/server.$name.log" &
  local pid=$!
  server_pids+=("$pid")
  server_pid_of[$name]=$pid
  server_reported_port() {
    kill -0 "$pid" 2>/dev/null || fail "server did not start: $(cat "$scratch/server.$name.log")"
    [ -s "$port_file" ]
  }
  wait_until server_reported_port || fail "server reported no port"
  [ "$name" = main ] && ln -sf "$scratch/record.main" "$scratch/record"
  server_port=$(cat "$port_file")
  export QUELLMOOR_GAME_HOST="127.0.0.1:$server_port"
}

# start_login_server CHARACTER [NAME]: start_game_server with a session that logs CHARACTER in
# at once.
start_login_server() {
  local script="$scratch/login.${2:-main}.txt"
  printf 'send kvp key=login kvalue=%s\n' "$1" >"$script"
  start_game_server "$script" "${2:-main}"
}

# start_client_logged_in NAME [LINE...]: a test server whose script greets ("Hello from the
# server.") and logs the character NAME in, then goes on with the script's LINEs, and the client,
# whose main window is focused once its title names NAME.
start_client_logged_in() {
  local name=$1
  shift
  { printf 'text Hello from the server.\\n\nsend kvp key=login kvalue=%s\n' "$name"
    [ "$#" = 0 ] || printf '%s\n' "$@"; } >"$scratch/session.txt"
  start_game_server "$scratch/session.txt"
  start_client
  focus_client_window
  wait_for_title "Quellmoor - Player $name"
}

# A server that a test holds (SIGSTOP) while the client connects to it goes on again here: a
# stopped server can neither end nor be ended.
stop_game_servers() {
  local pid
  for pid in "${server_pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then
      kill -CONT "$pid" 2>/dev/null
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
    fi
  done
  server_pids=()
  server_pid_of=()
}

# wait_for_record PATTERN [NAME] [COUNT]: waits (bounded) until the record of server NAME (main)
# holds COUNT (1) lines matching the grep pattern. A client that has exited ends the wait at once
# (see record_shows: what it sent before its end still counts).
wait_for_record() {
  local name=${2:-main}
  local file="$scratch/record.$name"
  wait_on_client "the record $name showed '$1'" \
    record_shows "$1" "$file" "${server_pid_of[$name]:-}" "${3:-1}" && return 0
  fail "record $name never showed '$1'${3:+ $3 times}; $(record_excerpt "$file")"
}

# A session script marks how far the client has come with an install id ("send kvp key=uuid
# kvalue=ID") right behind the text it sends: the client saves the id at once, so once its file
# holds ID the text before it has been handled. wait_for_install_id ID waits (bounded) for that.
install_id_saved() { grep -q "<uuid>$1</uuid>" "$HOME/.Quellmoor/quellmoor.cfg" 2>/dev/null; }
wait_for_install_id() {
  wait_on_client "it handled the text before the install id $1" install_id_saved "$1" ||
    fail "the client never handled the text before the install id $1"
}

# Starts the client towards a closed port, so that it shows itself disconnected (the player then
# types "connect PORT"), and focuses its window.
start_client_disconnected() {
  QUELLMOOR_GAME_HOST=127.0.0.1:1 start_client "$@"
  focus_client_window
  wait_for_main_display "To log in again, type 'connect'"
}

# Waits (bounded) for the client's main window (its title changes at login), then focuses it
# for typing; its id lands in $window. An argument names the title to wait for as a pattern
# (the automap's frame is a "Quellmoor" window too).
focus_client_window() {
  client_window_titled "${1:-^Quellmoor}"
  window=$found_window
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
}

# Waits (bounded) for a shown window of the client whose title matches the pattern; its id
# lands in $found_window. Fails when the client exits first or no such window comes. (It sets a
# variable rather than printing: inside $(...) a failure would end only the subshell.)
client_window_titled() {
  found_window=
  window_found() {
    require_client_running "while waiting for a window titled $1"
    found_window=$(xdotool search --all --onlyvisible --pid "$client_pid" --name "$1" 2>/dev/null | head -1 || true)
    [ -n "$found_window" ]
  }
  wait_until window_found "$1" || fail "no client window titled $1"
}

# How many windows the client shows: its main window and, while one is up, a tooltip.
client_windows() { xdotool search --onlyvisible --pid "$client_pid" 2>/dev/null | wc -l; }
# Whether a tooltip shows beside the client's only window (the main window); shows_no_tooltip,
# whether only that window shows. Either fails the test when the client has exited.
tooltip_shown() {
  require_client_running "while the test waited for a tooltip"
  [ "$(client_windows)" = 2 ]
}
shows_no_tooltip() {
  require_client_running "while the test waited for a tooltip to go"
  [ "$(client_windows)" = 1 ]
}

# resize_to WIDTH HEIGHT: gives the main window ($window) that size, as a window manager would,
# and waits (bounded) until the X server reports it.
resize_to() {
  xdotool windowsize "$window" "$1" "$2"
  sized() {
    require_client_running "before its window took the size $1 x $2"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$WIDTH" = "$1" ] && [ "$HEIGHT" = "$2" ]
  }
  wait_until sized "$1" "$2" || fail "the window did not take the size $1 x $2"
}

# Waits (bounded) until the main window ($window) has the title TITLE (it changes at login).
wait_for_title() {
  window_titled() {
    require_client_running "while waiting for the title $1"
    [ "$(xdotool getwindowname "$window")" = "$1" ]
  }
  wait_until window_titled "$1" && return 0
  fail "window title '$(xdotool getwindowname "$window")', not '$1'"
}

# Prints what the main display of the client's main window ($window) shows, read as a player
# copies it: a drag of the mouse across the display selects its visible lines, which the client
# puts into the primary selection. The drag starts some rows below the menu bar, so the top two
# or three lines of the display (and the left of the first one read) are not read: the newest
# text, at the bottom, is. The display lies in the columns from 180 to 110 before the right edge
# and above the lowest 170 rows, which hold the other panels and the command line. The drag
# locks the display's scrolling; the next client message unlocks it again.
main_display_text() {
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove --window "$window" 185 60 mousedown 1 \
    mousemove --window "$window" $((WIDTH / 2)) $((HEIGHT / 3)) \
    mousemove --window "$window" $((WIDTH - 115)) $((HEIGHT - 175)) mouseup 1
  timeout 5 xclip -o -selection primary 2>/dev/null || true
}

# main_display_shot FILE: a screenshot (PPM) of the main display's part of the client's window
# ($window); the columns beside it and the rows below it hold the background, the buttons and
# the command line with its blinking caret.
main_display_shot() {
  require_client_running "while the test read its display"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window "$window" -depth 8 "ppm:$scratch/full.ppm"
  convert "$scratch/full.ppm" -crop "$((WIDTH - 180 - 110))x$((HEIGHT - 170))+180+0" +repage \
    -depth 8 "ppm:$1"
}

# wait_for_main_display_shot REFERENCE WHAT: waits (bounded) until a screenshot of the main
# display (main_display_shot) is the reference screenshot, pixel for pixel: a slow client paints
# late, so the screen is compared only once all of it has been painted. Fails the test with the
# number of pixels that differ, saying WHAT was compared.
wait_for_main_display_shot() {
  shows_reference() {
    main_display_shot "$scratch/now.ppm"
    cmp -s "$scratch/now.ppm" "$1"
  }
  wait_until shows_reference "$1" && return 0
  local differing
  differing=$(compare -metric AE "$scratch/now.ppm" "$1" null: 2>&1 || true)
  keep_on_failure "$scratch/now.ppm"
  keep_on_failure "$1"
  fail "$2: the display differs from $(basename "$1") in $differing pixels (both stay in $scratch)"
}

# pixel SCREENSHOT X Y: the colour of a screenshot's pixel (taken with import, say), as RRGGBB.
pixel() {
  convert "$1" -crop "1x1+$2+$3" +repage -depth 8 -format '%[hex:u.p{0,0}]' info: | cut -c1-6
}

# window_colours WINDOW: how many colours a screenshot of the window shows (0 when none could be
# taken).
window_colours() {
  import -window "$1" -depth 8 "ppm:$scratch/window.ppm" 2>/dev/null || { echo 0; return; }
  convert "$scratch/window.ppm" -format %k info:
}

# window_drawn WINDOW: whether the client has drawn the window. A window GTK never drew shows one
# or two colours; the client's menu bar, panels and text show many more, at any size.
window_drawn() {
  require_client_running "while the test looked at its window"
  [ "$(window_colours "$1")" -ge 16 ]
}

# shown_on_main_display: what the main display showed when last read ($main_display), for a
# failure message; when that was nothing, says so, and what the primary selection holds now.
shown_on_main_display() {
  if [ -n "${main_display//[$' \t\n']/}" ]; then
    printf '%s' "$main_display"
    return
  fi
  local selection
  selection=$(timeout 5 xclip -o -selection primary 2>/dev/null | head -c 300) || true
  echo "no text: a drag across the display selected none (the primary selection holds" \
    "'$selection')"
}

# wait_for_main_display TEXT: waits (bounded) until the main display shows a line with the fixed
# text; what it shows then is in $main_display.
wait_for_main_display() {
  main_display_shows() {
    require_client_running "while the test waited for its display to show '$1'"
    main_display=$(main_display_text)
    grep -qF -- "$1" <<<"$main_display"
  }
  wait_until main_display_shows "$1" ||
    fail "the main display never showed '$1'; it shows: $(shown_on_main_display)"
}

# wait_for_main_display_rather TEXT WRONG WHAT: as wait_for_main_display, but a line with the
# fixed text WRONG ends the wait as well, and then fails the test at once, saying WHAT: a fault
# that is back fails fast rather than at the wait's limit.
wait_for_main_display_rather() {
  main_display_shows_either() {
    require_client_running "while the test waited for its display to show '$1'"
    main_display=$(main_display_text)
    grep -qF -e "$1" -e "$2" <<<"$main_display"
  }
  wait_until main_display_shows_either "$1" "$2" ||
    fail "the main display never showed '$1'; it shows: $(shown_on_main_display)"
  grep -qF -- "$1" <<<"$main_display" || fail "$3; the main display shows: $(shown_on_main_display)"
}

# A stand-in for the browser, first on PATH: each address the client opens is added to
# $scratch/browser, one a line.
use_stand_in_browser() {
  mkdir -p "$scratch/bin"
  cat >"$scratch/bin/chromium-browser" <<'STUB'
#!/bin/sh
printf '%s\n' "$@" >> "$QM_BROWSER_RECORD"
STUB
  chmod 700 "$scratch/bin/chromium-browser"
  export QM_BROWSER_RECORD="$scratch/browser"
  export PATH="$scratch/bin:$PATH"
}

type_line() {
  xdotool type --delay 5 -- "$1"
  xdotool key Return
}

# Waits (bounded) for the client to end; its exit code lands in $exit_code.
wait_for_exit() {
  wait_until client_gone || fail "client still running"
  set +e
  wait "$client_pid"
  exit_code=$?
  set -e
  client_pid=
  stop_slowing
}

# The close box of the client's main window ($window), as a window manager delivers it.
click_close_box() {
  python3 "$source_dir/tests/programs/lib/close_window.py" "$window"
}
