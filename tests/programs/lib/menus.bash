# Menus and dialogs of the client's main window ($window), driven from the keyboard as a player
# does (sourced after game_server.bash, which focuses the window).

# Whether a visible window of the client has a title matching the whole pattern; wait_dialog
# waits (bounded) for one.
dialog_shown() {
  xdotool search --all --onlyvisible --pid "$client_pid" --name "^$1\$" >/dev/null 2>&1
}
wait_dialog() {
  client_dialog_shown() {
    require_client_running "before the dialog '$1' appeared"
    dialog_shown "$1"
  }
  wait_until client_dialog_shown "$1" || fail "dialog '$1' never appeared"
}
dialog_gone() { ! dialog_shown "$1"; }

# The client's shown windows besides the main one (the open menus), one id a line.
menus_shown() {
  xdotool search --all --onlyvisible --pid "$client_pid" --name '.*' 2>/dev/null |
    grep -vx "$window" | sort || true
}
# popup_clicked_away DIALOG: while a window of the client other than the main window and DIALOG
# shows (the file chooser's list of the names that complete the one in its name field, which
# holds GTK's grab, or a tooltip), a click at DIALOG's corner closes it, as a player's first
# click outside it does. 1 when none showed.
popup_clicked_away() {
  [ -n "$(menus_shown | grep -vx "$1")" ] || return 1
  xdotool mousemove --window "$1" 2 2 click 1 2>/dev/null || true
}
# keyboard_and_windows: for a failure, the window that holds the keyboard focus and the client's
# shown windows, each as its id and title.
keyboard_and_windows() {
  local id focus shown=
  focus=$(xdotool getwindowfocus 2>/dev/null || true)
  for id in $(xdotool search --all --onlyvisible --pid "$client_pid" --name '.*' 2>/dev/null); do
    shown+="${shown:+, }$id \"$(xdotool getwindowname "$id" 2>/dev/null || true)\""
  done
  echo "the keyboard focus is on ${focus:-no window}${focus:+ \"$(xdotool getwindowname \
    "$focus" 2>/dev/null || true)\"}, the main window is $window, the client shows ${shown:-none}"
}
# menu_keys KEY... ITEM: each KEY opens a menu or moves to the next one, ITEM picks an item of
# the last (a mnemonic, or for an item without one several keys in one word, "Up Up Return").
# Each key is pressed once the one before it has taken effect (a key pressed before the menu has
# its grab would go to the command line): a key that opens a menu or moves to the
# next one has taken effect once a menu shows that did not before and none of those shown before
# does; ITEM, once none of those shown before it does. (A menu whose first item holds a submenu
# opens that submenu a moment after it shows, so the count of menus shown tells nothing.)
menu_keys() {
  local before
  # None of the menus shown before the key is shown now; a new one is, when $1 says so.
  menus_replaced() {
    local now
    require_client_running "before the menus changed"
    now=$(menus_shown)
    [ -z "$(comm -12 <(echo "$before") <(echo "$now") | grep .)" ] || return 1
    [ "$1" = none ] || [ -n "$(comm -13 <(echo "$before") <(echo "$now") | grep .)" ]
  }
  while [ $# -gt 1 ]; do
    before=$(menus_shown)
    xdotool key "$1"
    wait_until menus_replaced new || fail "no new menu after $1: $(keyboard_and_windows)"
    shift
  done
  before=$(menus_shown)
  # shellcheck disable=SC2086 # the keys of ITEM go to xdotool one by one
  xdotool key $1
  wait_until menus_replaced none ||
    fail "the menus did not close after $1: $(keyboard_and_windows)"
}
