# The X primary selection offered by another program, for the program tests that paste into the
# client (sourced after client_run.bash). A test that pastes calls stop_selection in its
# extra_cleanup.

selection_pid=

# paste FORM TEXT [SELECTION]: TEXT (printf's escapes) becomes the primary selection (or the
# SELECTION named: clipboard, which a GTK text entry pastes), offered by an xclip in the one form
# FORM (STRING, UTF8_STRING, ...) until the next paste takes its place, and Control+V pastes it
# into the focused window (the client's command line takes the primary selection).
paste() {
  local selection=${3:-primary}
  stop_selection
  printf "$2" >"$scratch/selection"
  xclip -quiet -t "$1" -i -selection "$selection" "$scratch/selection" >/dev/null 2>&1 &
  selection_pid=$!
  selection_served() {
    [ "$(timeout 20 xclip -o -t "$1" -selection "$selection" 2>/dev/null | wc -c)" = \
      "$(wc -c <"$scratch/selection")" ]
  }
  wait_until selection_served "$1" || fail "xclip never served the selection as $1"
  xdotool key ctrl+v
}

# own_selection [TARGET...]: a program of the test's own becomes the primary selection's owner
# in place of the one before: one that never answers, or answers only which forms it offers (see
# selection_owner.py).
own_selection() {
  stop_selection
  rm -f "$scratch/owner"
  python3 "$source_dir/tests/programs/lib/selection_owner.py" "$@" >"$scratch/owner" &
  selection_pid=$!
  owns() {
    kill -0 "$selection_pid" 2>/dev/null || fail "the selection owner did not start"
    grep -qx owner "$scratch/owner" 2>/dev/null
  }
  wait_until owns || fail "the test's program never owned the selection"
}

stop_selection() {
  stop_background "$selection_pid"
  selection_pid=
}
