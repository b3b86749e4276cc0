# The test server's record as the program tests read it (sourced after client_run.bash).

# record_shows PATTERN FILE SERVER_PID [COUNT]: whether the record FILE holds COUNT (default 1)
# lines matching the grep PATTERN. While the client runs it is one look. Once the client has
# exited, what it sent last may still be on its way into the record; the server records a
# connection's packets before it notes that connection's close, so the look waits (bounded) for
# the close of the last connection that authenticated, or for the server's end (an empty
# SERVER_PID: no wait).
record_shows() {
  record_holds "$1" "$2" "${4:-1}" && return 0
  client_is_running && return 1
  record_complete() {
    local last
    last=$(grep -E '^# (authenticated peer=|connection closed: )' "$1" 2>/dev/null | tail -n 1)
    [[ $last != "# authenticated"* ]] || [ -z "$2" ] || ! kill -0 "$2" 2>/dev/null
  }
  wait_until record_complete "$2" "$3"
  record_holds "$1" "$2" "${4:-1}"
}

record_holds() {
  local count
  count=$(grep -c -- "$1" "$2" 2>/dev/null)
  [ "${count:-0}" -ge "$3" ]
}
