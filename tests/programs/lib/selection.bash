# The X primary selection offered by another program, for the program tests that paste into the
# client (sourced after client_run.bash). A test that pastes calls stop_selection in its
# extra_cleanup.

selection_pid=

# paste FORM TEXT: TEXT (printf's escapes) becomes the primary selection, offered by an xclip in
# the one form FORM (STRING, UTF8_STRING, ...) until the next paste takes its place, and
# Control+V pastes it into the command line.
paste() {
  stop_selection
  printf "$2" >"$scratch/selection"
  xclip -quiet -t "$1" -i -selection primary "$scratch/selection" >/dev/null 2>&1 &
  selection_pid=$!
  selection_served() {
    [ "$(timeout 20 xclip -o -t "$1" -selection primary 2>/dev/null | wc -c)" = \
      "$(wc -c <"$scratch/selection")" ]
  }
  wait_until selection_served "$1" || fail "xclip never served the selection as $1"
  xdotool key ctrl+v
}

stop_selection() {
  stop_background "$selection_pid"
  selection_pid=
}
