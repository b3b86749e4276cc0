# The keyboard and the client's dialogs (sourced after typed_lines.bash, and window_manager.bash
# for a test under a window manager): "Logoff Warning" (the close box while a character is
# logged in) and the font chooser hold the keyboard once they show, as a window manager gives it
# to a new window or, without one, the client; and once they are answered or gone, the line the
# player types reaches the server whole, also when it is begun 40 ms after the Return or Space
# that answered the dialog, while that key is still down.

# The packets of the close box ("quit -check") and of "&Logoff", as sent_view prints them.
quit_check='quit -check\n
'
forced_logoff='\n
recall\n
quit -f\n
recall\n
quit -f\n
'

# dialog_takes_keyboard TITLE: waits (bounded) for the client's window titled TITLE and until it
# holds the keyboard; its id lands in $dialog. One that has shown for settle_seconds without the
# keyboard fails the test at once.
dialog_takes_keyboard() {
  client_window_titled "^$1\$"
  dialog=$found_window
  local since=$SECONDS
  has_keyboard() {
    require_client_running "while '$1' was to take the keyboard"
    [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$dialog" ] && return 0
    [ $((SECONDS - since)) -lt "$settle_seconds" ] ||
      fail "under $wm_name '$1' has shown for $settle_seconds s without the keyboard, which is" \
        "on $(focused_window)"
    return 1
  }
  wait_until has_keyboard "$1" ||
    fail "under $wm_name '$1' never took the keyboard, which is on $(focused_window)"
}

# pointer_to X Y: moves the pointer to the point of the screen (xdotool's --sync would wait for a
# move that never comes when it is there already).
pointer_to() {
  local X= Y= SCREEN= WINDOW=
  eval "$(xdotool getmouselocation --shell 2>/dev/null)"
  [ "$X $Y" = "$1 $2" ] || xdotool mousemove --sync "$1" "$2"
}

# answer_then_type KEY LINE: as a player who types fast: KEY goes down, LINE's first letter is
# typed 40 ms later while KEY is still down, then KEY comes up and the rest of LINE and Return
# follow.
answer_then_type() {
  xdotool keydown "$1"
  sleep 0.04
  xdotool key "${2:0:1}"
  xdotool keyup "$1"
  xdotool type --delay 5 -- "${2:1}"
  xdotool key Return
}

# answer_logoff_warnings KEY...: for each KEY, the close box shows "Logoff Warning", which takes
# the keyboard; KEY answers it ("&Logoff") and the line begun 40 ms later reaches the server
# whole, after the log-off lines. Before each line is typed, the pointer goes to $outside when
# set (a point of the screen beside the main window).
answer_logoff_warnings() {
  local key n=0
  for key in "$@"; do
    n=$((n + 1))
    mark=$(record_mark)
    click_close_box
    dialog_takes_keyboard "Logoff Warning"
    [ -z "${outside:-}" ] || pointer_to $outside
    typed_line_arrives "with a line begun 40 ms after $key answered 'Logoff Warning'" \
      "say after $key $n" "$quit_check$forced_logoff" answer_then_type "$key" "say after $key $n"
    wait_until dialog_gone "Logoff Warning" || fail "'Logoff Warning' stayed up after $key"
  done
}
