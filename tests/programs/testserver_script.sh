#!/usr/bin/env bash
# The test server's session scripts: each "send" step encodes its fields into the documented
# bytes, texts (and the lines a script awaits or answers) take their escapes, an answer and an
# otherwise hold the steps up to their "end", a hold is a step of its own, and a broken script is
# refused with its line number. (What an await that takes either case and an otherwise do in a
# session, the demonstration's test sees.)
# The demonstration (scripts/run-client.sh, in a copy of the tree whose install and build steps
# do nothing and whose client is a stand-in) plays the demonstration session: the terminal says
# where the game is, how to stop it and where the server's record is, and shows none of the
# record, which goes to a file in the demo's folder and stays there; a server that cannot start
# says why on the terminal, and no client is started.
# Args: <build dir> <source dir>.
set -euo pipefail
server="$1/bin/quellmoor-testserver"
work=$(mktemp -d)
demo_pid=
cleanup() {
  # A stand-in still waiting is let go: the demo then ends, and stops its server, by itself.
  if [ -n "$demo_pid" ]; then
    touch "$work/release"
    for _ in $(seq 1 600); do kill -0 "$demo_pid" 2>/dev/null || break; sleep 0.05; done
    kill "$demo_pid" 2>/dev/null || true
    wait "$demo_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cat > "$work/ok.txt" <<'SCRIPT'
# vitals
send hpbar hp=57 max_hp=100 move=80 max_move=80
send hpbar hp=-5
send xp2l exp_permille=1000,250
send skystate outdoors=1 sky_visible=1 minute_of_day=750
send hint button_number=3 action_string=north
send room_terrain_metadata base_color=0x00ff00,0xffffff
send music channel_name=ambient op=11 filename=forest
send kvp key=login kvalue="Ana Bel"
wait 0.25
text a;;b\e[0m\xff\xfe\x01
raw weather wendle_rpc.sky_and_time 08 01
await ready\n
note all sent; now the close
answer l\n
  answer look\n
  text here\n
  send kvp key=dirs ivalue=5
end
answer bye\n
  note the client left
  close
end
otherwise
  text say ready\n
end
await-any-case Ready\n
otherwise
end
hold
close
SCRIPT

expected=$(cat <<'OUT'
2 send hpbar wendle_rpc.hpbar_data 0839106428503050
3 send hpbar wendle_rpc.hpbar_data 08fbffffffffffffffff01
4 send xp2l wendle_rpc.exp_to_level 0a04e807fa01
5 send skystate wendle_rpc.sky_and_time 0801100128ee05
6 send hint wendle_rpc.button_configuration 08031a056e6f727468
7 send room_terrain_metadata wendle_rpc.room_terrain_metadata 0a0780fe03ffffff07
8 send music vesk_soundpack_rpc.music_playout_data 0a07616d6269656e74100b5206666f72657374
9 send kvp vesk_client_rpc.generic_kv_event 0a056c6f67696e1207416e612042656c
10 wait 0.25
11 send text_block vesk_client_rpc.text_block 0a0b613b3b621b5b306dfffe01
12 send weather wendle_rpc.sky_and_time 0801
13 await text_block vesk_client_rpc.text_block 0a0672656164790a
14 note all sent; now the close
15 answer text_block vesk_client_rpc.text_block 0a026c0a
15 answer text_block vesk_client_rpc.text_block 0a056c6f6f6b0a
17   send text_block vesk_client_rpc.text_block 0a05686572650a
18   send kvp vesk_client_rpc.generic_kv_event 0a04646972731805
20 answer text_block vesk_client_rpc.text_block 0a046279650a
21   note the client left
22   close
24 otherwise
25   send text_block vesk_client_rpc.text_block 0a0a7361792072656164790a
27 await-any-case text_block vesk_client_rpc.text_block 0a0652656164790a
28 otherwise
30 hold
31 close
OUT
)
actual=$("$server" --print-script "$work/ok.txt")
if [ "$actual" != "$expected" ]; then
  echo "unexpected encoding:"; diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi

check_refused() {
  printf '%s\n' "$1" > "$work/bad.txt"
  if out=$("$server" --print-script "$work/bad.txt" 2>&1); then
    echo "accepted a broken script: $1"; exit 1
  fi
  if [ "$out" != "quellmoor-testserver: $2" ]; then
    echo "wrong refusal for '$1': $out"; exit 1
  fi
}
check_refused "send hpbar hitpoints=3" "line 1: no field 'hitpoints' in wendle_rpc.hpbar_data"
check_refused "send weather x=1" "line 1: unknown service 'weather' (use raw)"
check_refused "wait soon" "line 1: bad number of seconds 'soon'"
check_refused "text bad\\q" "line 1: bad escape"
check_refused "await bad\\q" "line 1: bad escape"
check_refused "dance" "line 1: unknown step 'dance'"
check_refused "send hpbar hp=lots" "line 1: bad number 'lots' for hp"
check_refused "answer bad\\q" "line 1: bad escape"
check_refused "end" "line 1: end without answer or otherwise"
check_refused $'otherwise\ntext a' "line 1: otherwise without end"
check_refused $'otherwise\nanswer l\\n\nend' "line 2: answer inside an otherwise (end it first)"
check_refused $'otherwise\nawait x\\n\nend' "line 2: only text, send, raw, note, close and drop steps answer a line"
check_refused $'text a\nanswer look\\n\ntext b' "line 2: answer without end"
check_refused $'answer look\\n\nwait 1\nend' "line 2: only text, send, raw, note, close and drop steps answer a line"
check_refused $'answer look\\n\nawait x\\n\nend' "line 2: only text, send, raw, note, close and drop steps answer a line"
check_refused $'answer look\\n\ntext a\nanswer l\\n\nend' "line 3: answer inside an answer (end the one before)"

# --- The demonstration's terminal.
fail() { echo "FAIL: $*" >&2; echo "--- terminal:" >&2; cat "$work/terminal" >&2 2>/dev/null; exit 1; }
# bounded COMMAND...: runs COMMAND until it succeeds, for at most 60 s (1 then).
bounded() {
  local deadline=$((SECONDS + 60))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
source "$(dirname "$0")/lib/demo_tree.bash"
demo="$work/tree"
mkdir -p "$work/tmp"
demo_tree "$demo" "$2" "$1"
# The stand-in client says where it was sent and with what, then waits to be let go.
cat >"$demo/build/bin/quellmoor" <<STUB
#!/bin/sh
printf '%s\n' "\$QUELLMOOR_GAME_HOST" "\$*" >"$work/client.tmp"
mv "$work/client.tmp" "$work/client"
n=0; while [ ! -e "$work/release" ] && [ \$n -lt 2400 ]; do sleep 0.05; n=\$((n+1)); done
STUB
chmod 700 "$demo/build/bin/quellmoor"
export TMPDIR="$work/tmp"
unset QUELLMOOR_KEY_DIR QUELLMOOR_DEMO_SCRIPT

(cd / && exec bash "$demo/scripts/run-client.sh" --some-argument >"$work/terminal" 2>&1) &
demo_pid=$!
started() { [ -s "$work/client" ] || ! kill -0 "$demo_pid" 2>/dev/null; }
bounded started || fail "the demo started no client within 60 s"
[ -s "$work/client" ] || fail "the demo ended without starting the client"
host=$(sed -n 1p "$work/client")
[ "$(sed -n 2p "$work/client")" = "--some-argument" ] || fail "the client did not get the demo's arguments"
record=$(sed -n "s/^The server's record of what the client sends: //p" "$work/terminal")
case "$record" in
  "$TMPDIR"/quellmoor-demo.*/*) ;;
  *) fail "the terminal names no record in the demo's folder" ;;
esac
grep -qxF "# listening on $host" "$record" || fail "the record does not say the server listens on $host"
grep -qF "a test game server on $host," "$work/terminal" || fail "the terminal does not say where the game is"
grep -qF "To stop, close the client's window" "$work/terminal" || fail "the terminal does not say how to stop"
touch "$work/release"
bounded eval '! kill -0 "$demo_pid" 2>/dev/null' || fail "the demo did not end with its client"
status=0
wait "$demo_pid" || status=$?
demo_pid=
[ "$status" = 0 ] || fail "the demo ended with status $status"
tail -n 1 "$record" | grep -qxF "# stopping" || fail "the server did not stop with the client"
expected_terminal="The demonstration game is up: a test game server on $host, and the client
connecting to it in a window of its own.
To stop, close the client's window (the server stops with it); Ctrl+C here stops both at
once, without saving the client's settings.
The server's record of what the client sends: $record
The demonstration has ended. The server's record stays in $record"
[ "$(cat "$work/terminal")" = "$expected_terminal" ] ||
  fail "the terminal holds more, or other, than the demo's own lines"

# A server that cannot start says why, and no client is started.
rm -rf "$work/client" "${record%/*}"
status=0
QUELLMOOR_KEY_DIR="$work/no-keys" timeout 60 bash "$demo/scripts/run-client.sh" >"$work/terminal" 2>&1 ||
  status=$?
[ "$status" = 1 ] || fail "the demo without a server ended with status $status"
grep -qF "quellmoor-testserver: cannot load the server key" "$work/terminal" ||
  fail "the terminal does not say why the server did not start"
grep -qxF "The test game server did not start (exit status 1)." "$work/terminal" ||
  fail "the terminal does not say that the server did not start"
[ ! -e "$work/client" ] || fail "a client was started without a server"
[ -z "$(ls "$TMPDIR")" ] || fail "the demo that did not start left $(ls "$TMPDIR")"
echo ok
