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
  wait_until record_complete "$2" "$3"
  record_holds "$1" "$2" "${4:-1}"
}

# record_complete FILE SERVER_PID: whether the record FILE holds all a client has sent: its last
# connection that authenticated is noted closed, or the server (SERVER_PID; empty: none) has ended.
record_complete() {
  local last
  last=$(last_connection_note "$1")
  [[ $last != "# authenticated"* ]] || [ -z "$2" ] || ! kill -0 "$2" 2>/dev/null
}

# last_connection_note FILE: the record's last note of a connection authenticated or closed.
last_connection_note() {
  grep -E '^# (authenticated peer=|connection closed: )' "$1" 2>/dev/null | tail -n 1
}

record_holds() {
  local count
  count=$(grep -c -- "$1" "$2" 2>/dev/null)
  [ "${count:-0}" -ge "$3" ]
}

# What the client has sent as text (its lines and commands), as the tests compare it. A packet
# takes a while to reach the record (the client sends, the server decrypts, records and writes
# it), and a test that compares the record at once compares only what has arrived so far: a
# faster machine reads sooner. So the tests compare it only through wait_for_sent, which waits
# for the whole text expected.

# sent_packets NAME [MARK]: the text of each text packet in the record of server NAME, one a line
# as the record writes it (a line feed inside a text as "\n"), after the first MARK of them. A
# record line that the server is still writing counts once its text is whole: once a quote that
# no backslash escapes ends it.
sent_packets() {
  [ -f "$scratch/record.$1" ] || return 0
  awk '
    index($0, "packet service=text_block ") != 1 { next }
    !(start = index($0, " text=\"")) { if (index($0, " payload=")) print ""; next }
    {
      rest = substr($0, start + 7)
      text = ""
      while ((quote = index(rest, "\"")) > 0) {
        piece = substr(rest, 1, quote - 1)
        text = text piece
        escapes = 0
        while (escapes < length(piece) && substr(piece, length(piece) - escapes, 1) == "\\")
          escapes++
        if (escapes % 2 == 0) { print text; next }
        text = text "\""
        rest = substr(rest, quote + 1)
      }
    }' "$scratch/record.$1" | tail -n "+$((${2:-0} + 1))"
}

# record_mark [NAME]: how many text packets the record of server NAME (main) holds now; given to
# wait_for_sent --since, only the packets after them count. Take it when nothing is on its way
# (after a wait for the last packet before it).
record_mark() {
  sent_packets "${1:-main}" | wc -l
}

# wait_for_sent EXPECTED [OPTION...]: waits (bounded) until the text packets that the client has
# sent to a test server are EXPECTED, whole. EXPECTED is one packet's text a line, as
# sent_packets prints them. Options:
#   --server NAME  the record of server NAME (main)
#   --since MARK   only the packets after a record_mark
#   --joined       EXPECTED is the packets' texts one after another, however the client cut them
#                  into packets
#   --unique       a packet that repeats the one before it counts once
# The record only grows: one that no longer begins as EXPECTED does fails the test at once. Once
# the client has exited, the record is compared when it holds all the client sent (see
# record_complete): nothing may follow EXPECTED then. Fails the test with the difference.
# (A fail inside a function runs the exit trap in its scope: the local names here stay clear of
# those the tests' cleanups read.)
wait_for_sent() {
  local expected=$1 name=main mark=0 joined='' unique=''
  shift
  while [ $# -gt 0 ]; do
    case $1 in
      --server) name=$2; shift 2 ;;
      --since) mark=$2; shift 2 ;;
      --joined) joined=1; shift ;;
      --unique) unique=1; shift ;;
      *) fail "wait_for_sent: unknown option '$1'" ;;
    esac
  done
  local file="$scratch/record.$name" recorder=${server_pid_of[$name]:-}
  local deadline found why
  deadline=$(wait_deadline)
  while :; do
    found=$(sent_view "$name" "$mark" "$joined" "$unique") || true
    [ "$found" = "$expected" ] && return 0
    if [ -z "$client_pid" ] || ! kill -0 "$client_pid" 2>/dev/null; then
      wait_until record_complete "$file" "$recorder" || true
      found=$(sent_view "$name" "$mark" "$joined" "$unique") || true
      [ "$found" = "$expected" ] && return 0
      why="all the client sent is in"
      break
    fi
    if [ -n "$joined" ]; then
      [[ $expected == "$found"* ]] || { why="a text that is not expected came"; break; }
    else
      [ -z "$found" ] || [[ $expected == "$found" || $expected == "$found"$'\n'* ]] ||
        { why="a packet that is not expected came"; break; }
    fi
    [ "$SECONDS" -lt "$deadline" ] || { wait_gave_up; why="not all within $wait_limit s"; break; }
    sleep 0.05
  done
  local difference last
  difference=$(text_difference "$expected" "$found")
  # A session the server ended (a keepalive the client did not answer in time, say) is named.
  last=$(last_connection_note "$file")
  [[ $last != "# connection closed: "* ]] ||
    why+="; the server closed the client's last connection (${last#"# connection closed: "})"
  # A client that has exited (and was not ended by the test) says how.
  [ -z "$client_pid" ] ||
    require_client_running "before the record $name held the text expected. $difference"
  fail "the record $name does not hold the text expected: $why. $difference"
}

sent_view() {
  sent_packets "$1" "$2" | if [ -n "$4" ]; then uniq; else cat; fi |
    if [ -n "$3" ]; then tr -d '\n'; else cat; fi
}

# wait_for_record_end [NAME]: waits (bounded) until the record of server NAME (main) holds all a
# client has sent (see record_complete), as a check that something was never sent needs once the
# client has ended or left the server.
wait_for_record_end() {
  local name=${1:-main}
  wait_until record_complete "$scratch/record.$name" "${server_pid_of[$name]:-}" && return 0
  fail "the record $name never noted the end of the client's connection;" \
    "$(record_excerpt "$scratch/record.$name")"
}
