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
# in place of the one before: one that never answers, or answers only which forms it offers; or,
# with --held TEXT first, one that gives TEXT slowly, the end only once release_selection lets it
# (see selection_owner.py). What it prints goes to $scratch/owner.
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

# wait_for_owner LINE: waits (bounded) until the test's selection owner has printed the line.
wait_for_owner() {
  owner_said() {
    require_client_running "while the test waited for the selection owner to say '$1'"
    grep -qx -- "$1" "$scratch/owner" 2>/dev/null
  }
  wait_until owner_said "$1" || fail "the selection owner never said '$1': $(cat "$scratch/owner")"
}

# While a paste from an owner started with --held waits: waits (bounded) until the client has
# taken the keys typed so far. Each xdotool has put its keys into the X server's stream before it
# ends, and the client takes its input in the order of that stream. The owner may be sending the
# piece after those it has counted here; the one after that comes behind the keys, and the
# client takes them before it takes that piece.
wait_for_keys_taken() {
  local sent
  sent=$(grep -c '^sent ' "$scratch/owner" || true)
  wait_for_owner "taken $((sent + 2))"
}

release_selection() {
  kill -USR1 "$selection_pid"
}

stop_selection() {
  stop_background "$selection_pid"
  selection_pid=
}
