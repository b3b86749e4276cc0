# The main window asked again and again to be far larger than the screen, while game text streams
# in, under a compositing manager, which has the X server keep every pixel of a window however
# large (sourced after window_manager.bash; the test's screen is 1920 x 1080). A test calls
# beyond_screen_asks with the window manager to run beside xcompmgr ("none": xcompmgr alone).
#
# Text streams at 50 lines a second. A tool asks the window for 20000 x 20000, then 32000 x 32000,
# then 20000 x 20000 again; after each ask the window is given the size (by the X server, or by a
# window manager that applies a program's own resize without looking at the largest size hinted)
# and comes back within the screen. Then a line typed reaches the server within 3 s, the session
# holds for 20 s more (and the server's keepalive, every half minute, is answered after the asks)
# and the X server's peak memory has risen by no more than 300 MB over all of it.

beyond_spy_pid=
extra_cleanup() { stop_background "$beyond_spy_pid"; }

beyond_screen_asks() {
  local manager=$1
  new_home 1
  [ "$manager" = none ] || start_window_manager "$manager"
  start_compositor
  [ "$(screen_size)" = 1920x1080 ] || fail "the test's screen is $(screen_size), not 1920x1080"

  # A login, then a line of game text every 20 ms for longer than the test takes.
  awk 'BEGIN {
    print "text Welcome.\\n"
    print "send kvp key=login kvalue=Ana"
    for (i = 1; i <= 30000; i++) {
      printf "text \\e[3%dmLine %d: the wind moves over the moor and the heather bends.\\e[0m\\n\n", i % 7 + 1, i
      print "wait 0.02"
    }
  }' >"$scratch/session.txt"
  start_game_server "$scratch/session.txt"
  start_client
  focus_client_window
  wait_for_record "service=versioninfo"
  wait_for_title "Quellmoor - Player Ana"

  # Every size the window is given, as the X server tells it; the spy watches once it has seen a
  # property of the test's own set on the window.
  xev -id "$window" -event structure -event property >"$scratch/configures" 2>&1 &
  beyond_spy_pid=$!
  wait_until spy_listening || fail "xev never watched the client's window"

  # The peak so far is forgotten (where the system lets it be), so that the one measured is the
  # asks'.
  { echo 5 >"/proc/$xvfb_pid/clear_refs"; } 2>/dev/null || true
  local x_before first_ask=$SECONDS keepalives_before
  x_before=$(x_peak_kb)
  keepalives_before=$(keepalives_answered)
  local asked= size
  for size in 20000 32000 20000; do
    asked+="${asked:+, then }$size x $size"
    ask_beyond "$size" "$asked"
  done

  local mark within=3
  mark=$(record_mark)
  type_line "say back within the screen"
  sent_back() { [ "$(sent_view main "$mark" "" "")" = 'say back within the screen\n' ]; }
  # (A slowed run, QM_SLOW_CLIENT, runs the client a quarter of the time and records late.)
  [ -z "$slow_client" ] || within=$((4 * within + ${slow_client%.*} + 1))
  wait_limit=$within wait_on_client "the line typed after the asks" sent_back ||
    fail "a line typed after the asks did not reach the server within $within s$(closed_note)"

  # The session holds for 20 s more (this wait measures; it waits for nothing), and the keepalive
  # the server sent since the first ask was answered.
  local held_until=$((SECONDS + 20))
  session_held() {
    ! record_holds "# connection closed" "$scratch/record" 1 ||
      fail "the session closed after the asks$(closed_note)"
    require_client_running "while its session was to hold"
    [ "$SECONDS" -ge "$held_until" ] && [ "$(keepalives_answered)" -gt "$keepalives_before" ]
  }
  wait_until session_held ||
    fail "no keepalive of the server was answered in the $((SECONDS - first_ask)) s since the asks"

  local x_grown=$(($(x_peak_kb) - x_before))
  [ "$x_grown" -le $((300 * 1024)) ] ||
    fail "asked for $asked, the window made the X server's peak memory rise by" \
      "$((x_grown / 1024)) MB"
  echo ok
}

screen_size() { xdpyinfo | sed -n 's/.*dimensions: *\([0-9]*x[0-9]*\) pixels.*/\1/p'; }
spy_listening() {
  kill -0 "$beyond_spy_pid" 2>/dev/null || fail "xev ended: $(cat "$scratch/configures")"
  xprop -id "$window" -f _QM_SPY_READY 8s -set _QM_SPY_READY yes
  grep -q '(_QM_SPY_READY)' "$scratch/configures"
}
x_peak_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$xvfb_pid/status"; }

# The sizes the window was given after the first LINE of the spy's record, one WIDTHxHEIGHT a
# line.
sizes_given_since() {
  tail -n "+$(($1 + 1))" "$scratch/configures" |
    sed -n 's/.* width \([0-9]*\), height \([0-9]*\),.*/\1x\2/p'
}

# ask_beyond SIZE ASKED: a tool asks the window for SIZE x SIZE (ASKED: all the asks so far); the
# window is given it, then is back within the screen within a few seconds.
ask_beyond() {
  local size=$1 asked=$2 from
  from=$(wc -l <"$scratch/configures")
  xdotool windowsize "$window" "$size" "$size"
  given() { sizes_given_since "$from" | grep -qx "${size}x$size"; }
  wait_on_client "the window given $size x $size" given ||
    fail "asked for $size x $size, the window was never given it: $(sizes_given_since "$from" |
      tr '\n' ' ')"
  back_within() {
    local last
    last=$(sizes_given_since "$from" | sed -n "/^${size}x$size\$/,\$p" | tail -n 1)
    [[ $last =~ ^([0-9]+)x([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -le 1920 ] &&
      [ "${BASH_REMATCH[2]}" -le 1080 ] && window_within_screen
  }
  # The client answers at once; a loaded machine may take a few seconds.
  local within=20
  [ -z "$slow_client" ] || within=$((4 * within))
  wait_limit=$within wait_on_client "the window back within the screen" back_within ||
    fail "asked for $asked, the window stays $(window_size "$window"), larger than the" \
      "screen's 1920x1080, $within s after the last ask"
}

window_within_screen() {
  local size
  size=$(window_size "$window")
  [[ $size =~ ^([0-9]+)x([0-9]+)$ ]] && [ "${BASH_REMATCH[1]}" -le 1920 ] &&
    [ "${BASH_REMATCH[2]}" -le 1080 ]
}

# How many of the server's keepalives the client has answered so far, as the record notes them.
keepalives_answered() { grep -c '^# keepalive answered' "$scratch/record" || true; }

# For a failure message: how the server closed the session, when it did.
closed_note() {
  local last
  last=$(last_connection_note "$scratch/record")
  [[ $last != "# connection closed: "* ]] || echo "; the server closed the session (${last#"# connection closed: "})"
}
