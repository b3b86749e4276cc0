# The desktop's accessibility bus for the program tests that read the client as accessibility
# tools (a screen reader, say) do (sourced after client_run.bash). A session bus of the test's
# own starts at-spi2-core's bus launcher on demand, and the launcher the accessibility bus with
# its registry; GTK's bridge in the client and accessible_text.py find them through it. A test
# that starts the bus calls stop_accessibility_bus in its extra_cleanup.

# The system's python3 has the GObject bindings that accessible_text.py needs.
accessible_text=(/usr/bin/python3 "$source_dir/tests/programs/lib/accessible_text.py")
session_bus_pid=
text_listener_pid=

# Starts the session bus, and the client started from here on reports to it: GTK's accessibility
# bridge is left on.
start_accessibility_bus() {
  dbus-daemon --session --nofork --nopidfile --address="unix:path=$scratch/session-bus" \
    >"$scratch/session-bus.log" 2>&1 &
  session_bus_pid=$!
  bus_listens() {
    kill -0 "$session_bus_pid" 2>/dev/null ||
      fail "the session bus did not start: $(cat "$scratch/session-bus.log")"
    [ -S "$scratch/session-bus" ]
  }
  wait_until bus_listens || fail "the session bus never listened"
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/session-bus"
  unset NO_AT_BRIDGE GTK_A11Y AT_SPI_BUS_ADDRESS
}

# listen_to_text_changes FILE: every text change reported on the accessibility bus from now on
# is recorded in FILE (see accessible_text.py), once the listener has registered.
listen_to_text_changes() {
  : >"$1"
  "${accessible_text[@]}" listen "$1" >"$scratch/text-listener.out" 2>&1 &
  text_listener_pid=$!
  listener_ready() {
    kill -0 "$text_listener_pid" 2>/dev/null ||
      fail "the accessibility listener ended: $(cat "$scratch/text-listener.out")"
    grep -qx ready "$scratch/text-listener.out"
  }
  wait_until listener_ready || fail "the accessibility listener never registered"
}

# Ends the listener, the session bus and all it started (the bus launcher, the accessibility
# bus, its registry), each by its process id.
stop_accessibility_bus() {
  stop_background "$text_listener_pid"
  text_listener_pid=
  [ -n "$session_bus_pid" ] || return 0
  local started=() pid
  descendants_of "$session_bus_pid"
  stop_background "$session_bus_pid"
  for pid in "${started[@]}"; do stop_background "$pid"; done
  session_bus_pid=
}
# descendants_of PID: adds the processes below PID, however deep, to started.
descendants_of() {
  local child
  for child in $(pgrep -P "$1" || true); do
    started+=("$child")
    descendants_of "$child"
  done
}
