#!/usr/bin/env bash
# The test server's session scripts: each "send" step encodes its fields into the documented
# bytes, texts (and the lines a script awaits or answers) take their escapes, an answer holds the
# steps up to its "end", and a broken script is refused with its line number.
# Args: <build dir> <source dir>.
set -euo pipefail
server="$1/bin/quellmoor-testserver"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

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
20 close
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
check_refused "end" "line 1: end without answer"
check_refused $'text a\nanswer look\\n\ntext b' "line 2: answer without end"
check_refused $'answer look\\n\nwait 1\nend' "line 2: only text, send and raw steps answer a line"
check_refused $'answer look\\n\nawait x\\n\nend' "line 2: only text, send and raw steps answer a line"
check_refused $'answer look\\n\ntext a\nanswer l\\n\nend' "line 3: answer inside an answer (end the one before)"
