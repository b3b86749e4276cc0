#!/usr/bin/env bash
# Every dialog and chooser lies wholly on the monitor of the main window, also when the main
# window hangs off the screen: under fluxbox and without a window manager (neither pulls a window
# back onto the screen), with the main window hanging off the screen's right and bottom edges,
# "Logoff Warning", the "Save Logfile" chooser and the font chooser show on the screen, frame and
# all.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/window_manager.bash"
source "$(dirname "$0")/lib/menus.bash"
source "$(dirname "$0")/lib/popup_placement.bash"

# The test's X server has one monitor, the whole screen (it can tell GTK of no other).
monitor="0 0 1280 1024"

# frame_rectangle WINDOW: where the window shows with the frame a window manager put around it:
# X Y WIDTH HEIGHT.
frame_rectangle() {
  local extents
  extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ,)
  xwininfo -id "$1" 2>/dev/null | awk -v extents="${extents:-0 0 0 0}" '
    /Absolute upper-left X:/ { x = $NF }
    /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF }
    /^ *Height:/ { h = $NF }
    END { split(extents, e, " "); print x - e[1], y - e[3], w + e[1] + e[2], h + e[3] + e[4] }'
}

# on_the_monitor TITLE: waits (bounded) until the client's window TITLE lies wholly on $monitor;
# one that has shown elsewhere for settle_seconds fails the test at once.
on_the_monitor() {
  client_window_titled "^$1\$"
  local shown=$found_window at='' since=$SECONDS
  within() {
    local x y w h mx my mw mh
    read -r x y w h <<<"$(frame_rectangle "$shown")"
    read -r mx my mw mh <<<"$monitor"
    [ "${at:-}" = "$x $y ${w}x$h" ] || since=$SECONDS
    at="$x $y ${w}x$h"
    [ -n "$w" ] && [ "$x" -ge "$mx" ] && [ "$y" -ge "$my" ] && [ $((x + w)) -le $((mx + mw)) ] &&
      [ $((y + h)) -le $((my + mh)) ] && return 0
    [ $((SECONDS - since)) -lt "$settle_seconds" ] ||
      fail "under $wm_name '$1' shows at $at, not wholly on the main window's monitor" \
        "($monitor as X Y WIDTH HEIGHT)"
    return 1
  }
  wait_on_client "'$1' on the monitor" within "$1" ||
    fail "under $wm_name '$1' shows at $at, not wholly on the main window's monitor ($monitor)"
}

# closed TITLE: the window manager's close box (or, without one, the same message) closes the
# client's window TITLE. A popup of the toolkit's own over it drops the message: the chooser's
# list of the names that complete the one typed (it pops up once the chooser has read its
# folder, later on a busy machine) holds GTK's grab, and GTK drops a close request for a window
# other than the one that holds it. A player's click at the close box closes that popup first,
# as any click outside it does, and reaches the window manager only after; so here, while a
# popup shows, a click at the window's corner closes the popup and the close box is clicked
# again.
closed() {
  client_window_titled "^$1\$"
  local shown=$found_window popups_closed=0
  close_box() { python3 "$source_dir/tests/programs/lib/close_window.py" "$shown" 2>/dev/null || true; }
  gone_or_popup_closed() {
    require_client_running "while '$1' was closed"
    dialog_gone "$1" && return 0
    popup_clicked_away "$shown" || return 1
    popups_closed=$((popups_closed + 1))
    close_box
    return 1
  }
  close_box
  wait_until gone_or_popup_closed "$1" ||
    fail "under $wm_name '$1' stayed up after its close box (clicked again after closing" \
      "$popups_closed popups over it)"
}

dialogs_on_the_monitor() {
  # The main window's right and lower parts lie off the screen.
  xdotool windowmove "$window" 900 700
  hangs_off() {
    local x y w h
    read -r x y w h <<<"$(frame_rectangle "$window")"
    [ "$x" -ge 880 ] && [ "$y" -ge 680 ]
  }
  wait_on_client "the main window's move" hangs_off ||
    fail "under $wm_name the main window shows at $(frame_rectangle "$window") after a move to 900,700"
  click_close_box
  on_the_monitor "Logoff Warning"
  closed "Logoff Warning"
  main_window_focused
  menu_keys alt+f s
  on_the_monitor "Save Logfile"
  closed "Save Logfile"
  main_window_focused
  menu_keys alt+t f
  on_the_monitor "Choose font"
  closed "Choose font"
}

new_home 1
start_window_manager fluxbox
start_client_logged_in Ana
dialogs_on_the_monitor
terminate_client
stop_window_manager

wm_name="no window manager"
start_client
focus_client_window '^Quellmoor - Player Ana$'
dialogs_on_the_monitor
echo ok
