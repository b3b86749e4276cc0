#!/usr/bin/env bash
# The real client against test game servers, keys pressed with xdotool as a player presses them,
# a server held with SIGSTOP while the client connects to it. The lines the client keeps in the
# command line after a connect are never lost nor sent unasked: Up while connecting and Down
# once logged in bring them back, and Enter sends them once; a password typed at a hidden prompt
# goes out alone, exactly as typed, and the kept line comes back after it; "//quit" on a line
# after kept lines ends the client. A line typed while connecting is not echoed as sent: the
# display says it was not sent. "//disconnect" while connecting ends the attempt: the server's
# later answer logs nobody in. Kept lines are the game's only: the words that quit or connect
# while disconnected among them stay in the command line until the session is up, and so do
# lines entered once TLS is up but before the session is, also when the attempt then fails.
# Control+C, Control+D, Control+\ and //break while connecting say that nothing was sent, and
# nothing reaches the game once the session is up.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/selection.bash"

new_home 1
# Telnet DONT ECHO hides the typed text, DO ECHO shows it again. An install id comes right behind
# the prompt: the client saves it at once, so once the file holds it the prompt has been handled.
cat > "$scratch/prompt.txt" <<'SCRIPT'
text Enter your password.\n\xff\xfe\x01
send kvp key=uuid kvalue=after-the-prompt
await secret\n
text \xff\xfd\x01Password accepted.\n
send kvp key=login kvalue=Bram
SCRIPT
start_game_server "$scratch/prompt.txt" prompt
prompt_port=$server_port
start_login_server Cid keys
keys_port=$server_port
keys_server=${server_pid_of[keys]}
start_login_server Ana
port=$server_port
server=${server_pid_of[main]}
# A TLS server that never speaks the game's protocol: a connection to it has TLS up and no
# session. It says "up" in $scratch/tls.state once the handshake is done (before, "accepted" once
# it has a connection, or why it has none or the handshake failed), and closes the connection
# once $scratch/tls.drop exists.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 \
  -subj /CN=tls-only -keyout "$scratch/tls.key" -out "$scratch/tls.crt" 2>/dev/null
cat >"$scratch/tls_only.py" <<'PY'
import os, socket, ssl, sys, time
port_file, state_file, drop_file, cert, key = sys.argv[1:6]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(1)
with open(port_file + ".new", "w") as f:
    f.write("%d\n" % listener.getsockname()[1])
os.rename(port_file + ".new", port_file)
def say(state):
    with open(state_file + ".new", "w") as f:
        f.write(state + "\n")
    os.rename(state_file + ".new", state_file)
listener.settimeout(300)
try:
    connection, _ = listener.accept()
except OSError as e:
    say("no connection: %s" % e)
    sys.exit(1)
say("accepted")
try:
    tls = context.wrap_socket(connection, server_side=True)
except OSError as e:
    say("handshake failed: %s" % e)
    sys.exit(1)
say("up")
deadline = time.time() + 300
while not os.path.exists(drop_file) and time.time() < deadline:
    time.sleep(0.02)
tls.close()
PY
python3 "$scratch/tls_only.py" "$scratch/tls.port" "$scratch/tls.state" "$scratch/tls.drop" \
  "$scratch/tls.crt" "$scratch/tls.key" &
tls_pid=$!
tls_port_known() { [ -s "$scratch/tls.port" ]; }
wait_until tls_port_known || fail "the TLS server reported no port"
tls_port=$(cat "$scratch/tls.port")
extra_cleanup() {
  stop_selection
  stop_background "$tls_pid"
}

start_client_disconnected
put_back="The lines after that command were not entered: they are back in the command line."
kept="Not connected: these lines were not sent, and stay in the command line."
not_sent="Not connected: this line was not sent."

# While the connection is being made, each key that sends a byte, and //break, says that nothing
# was sent. (The display is emptied first, so that what it shows is what these keys did; Escape
# takes away the selection that reading the display made, which Control+C would clear instead.)
type_line "//clear"
kill -STOP "$keys_server"
type_line "connect $keys_port"
xdotool key Escape ctrl+c ctrl+d ctrl+backslash
type_line "//break"
type_line "//lag"
wait_for_main_display "Sorry, you're not connected to any server."
[ "$(grep -cxF "$not_sent" <<<"$main_display")" = 4 ] ||
  fail "the keys that send a byte did not each say that nothing was sent: $(shown_on_main_display)"
# Kept lines that are the client's words while disconnected stay in the command line; once the
# session is up Enter sends them, and nothing went before them.
paste STRING "connect $keys_port\\nsay p12 one\\nquit\\nex sword\\nrest"
xdotool key Return
wait_for_main_display "$put_back"
xdotool key Return
wait_for_main_display "$kept"
kill -CONT "$keys_server"
wait_for_title "Quellmoor - Player Cid"
xdotool key Return
wait_for_sent 'say p12 one\nquit\nex sword\nrest\n' --server keys

# Kept lines entered once TLS is up, before a session is, stay in the command line, and are still
# there when the attempt fails.
type_line "//disconnect"
wait_for_record "connection closed" keys
type_line "//clear"
paste STRING "connect $tls_port\\nsay p13 one\\nsay p13 two"
xdotool key Return
tls_up() { grep -qx up "$scratch/tls.state" 2>/dev/null; }
if ! wait_on_client "TLS was up" tls_up; then
  main_display=$(main_display_text) || true
  fail "the client never finished the TLS handshake; the TLS server says" \
    "'$(cat "$scratch/tls.state" 2>/dev/null || echo "nothing: no connection yet")'; the main" \
    "display shows: $(shown_on_main_display)"
fi
xdotool key Return
wait_for_main_display_rather "$kept" ">say p13 one" \
  "the kept lines went out before the session was up"
! grep -qF "Connection to server closed." <<<"$main_display" ||
  fail "the attempt ended before the server dropped it: $(shown_on_main_display)"
touch "$scratch/tls.drop"
wait_for_main_display "Connection to server closed."
stop_selection
xdotool key ctrl+c
holds_kept_lines() {
  require_client_running "while the test waited for the line to hold the kept lines"
  [ "$(timeout 5 xclip -o -selection primary 2>/dev/null)" = "say p13 one"$'\n'"say p13 two" ]
}
wait_until holds_kept_lines || fail "the kept lines were lost when the attempt failed"
xdotool key ctrl+k
type_line "//clear"

# Up while the connection is being made shows the pasted text from the history; Down once the
# session is up and logged in brings the kept line back, and Enter sends it once.
kill -STOP "$server"
paste STRING "connect $port\\nsay p4 kept"
xdotool key Return
wait_for_main_display "$put_back"
xdotool key Up
# Control+C copies the line as it shows, into the primary selection: the pasted text once Up has
# been taken, before the server goes on.
stop_selection
xdotool key ctrl+c
shows_history_entry() {
  require_client_running "while the test waited for the line to show the history entry"
  [ "$(timeout 5 xclip -o -selection primary 2>/dev/null)" = "connect $port"$'\n'"say p4 kept" ]
}
wait_until shows_history_entry || fail "Up did not show the pasted text from the history"
kill -CONT "$server"
wait_for_title "Quellmoor - Player Ana"
xdotool key Down Return
type_line "say p4 after"
wait_for_sent 'say p4 kept\n
say p4 after\n'

# The prompt hides the typed text while a line is kept: the password goes out alone, and the
# kept line comes back with the login.
type_line "//disconnect"
wait_for_record "connection closed"
paste STRING "connect $prompt_port\\nsay p10 one"
xdotool key Return
prompt_handled() {
  grep -q '<uuid>after-the-prompt</uuid>' "$HOME/.Quellmoor/quellmoor.cfg" 2>/dev/null
}
wait_on_client "it handled the password prompt" prompt_handled ||
  fail "the client never handled the password prompt"
type_line "secret"
wait_for_sent 'secret\n' --server prompt
wait_for_title "Quellmoor - Player Bram"
xdotool key Return
wait_for_sent 'secret\n
say p10 one\n' --server prompt

# While a connection is being made a typed line is not sent, and not echoed as if it were.
type_line "//disconnect"
wait_for_record "connection closed" prompt
kill -STOP "$server"
type_line "connect $port"
type_line "say p2 typed"
line_answered() {
  require_client_running "while the test waited for the typed line's answer"
  main_display=$(main_display_text)
  grep -qF -e "Not connected: this line was not sent." -e ">say p2 typed<" <<<"$main_display"
}
wait_until line_answered || fail "the typed line was not answered: $(shown_on_main_display)"
if grep -qF ">say p2 typed<" <<<"$main_display"; then
  fail "the line not sent was echoed as sent: $(shown_on_main_display)"
fi

# //disconnect ends the attempt: once the server goes on, it sees the connection end and logs
# nobody in. The lines after it are kept.
paste STRING "//disconnect\\nsay p7 one\\nsay p7 two"
xdotool key Return
wait_for_main_display "Disconnecting."
kill -CONT "$server"
attempt_ended() {
  require_client_running "while the test waited for the end of the attempt"
  [ "$(grep -c '^# connection closed' "$scratch/record")" -ge 2 ] ||
    [ "$(grep -c '^# authenticated ' "$scratch/record")" -ge 2 ]
}
wait_until attempt_ended || fail "the server never saw the attempt end; $(record_excerpt "$scratch/record")"
[ "$(grep -c '^# authenticated ' "$scratch/record")" = 1 ] ||
  fail "the attempt went on after //disconnect; $(record_excerpt "$scratch/record")"
[ "$(xdotool getwindowname "$window")" = Quellmoor ] ||
  fail "the title is '$(xdotool getwindowname "$window")' after //disconnect while connecting"

# The kept lines stay while no session is up; //quit on a line after them ends the client.
xdotool key Return
wait_for_main_display "$kept"
xdotool key ctrl+Return
type_line "//quit"
quit_taken() {
  client_is_running || return 0
  main_display=$(main_display_text)
  [ "$(grep -cF -- "$kept" <<<"$main_display")" -ge 2 ]
}
wait_until quit_taken || fail "//quit after the kept lines was not answered: $(shown_on_main_display)"
client_is_running && fail "//quit after the kept lines did not end the client: $(shown_on_main_display)"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"
wait_for_sent 'say p4 kept\n
say p4 after\n'
wait_for_sent 'secret\n
say p10 one\n' --server prompt
wait_for_sent 'say p12 one\nquit\nex sword\nrest\n' --server keys
echo ok
