#!/usr/bin/env bash
# A careless game server against the real client: a login name with bytes above 0x7F (as UTF-8,
# and as bytes that are not UTF-8 at all), a burst of 300 logins, popup names with the control
# bytes 0x01 and 0x02, a popup of 100000 x 100000 characters, and empty, huge, negative, INT_MAX and non-numeric values on a few keys
# and services. The client must still answer a line typed into it, quit normally, and leave
# settings files that xmllint accepts and that keep the popup placements by name.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"

new_home 1
huge=$(head -c 20000 /dev/zero | tr '\0' 'H')
{
  cat <<'SCRIPT'
text Hello from a careless server.\n
send kvp key=login kvalue="\xc3\xa9"
# "login" whose value is not UTF-8: the client refuses the message itself.
raw kvp vesk_client_rpc.generic_kv_event 0A056C6F67696E1201E9
send popup_window_create name="map\x01\x02" display_name="Map\x01" columns=30 rows=8
send popup_window_create name="\x02" display_name="two"
send popup_window_create name="caf\xc3\xa9" display_name="Caf\xc3\xa9 \xe2\x82\xac" columns=0 rows=-3
send popup_window_create name="" display_name=""
send popup_window_create name=huge display_name="Huge" columns=100000 rows=100000
text ;sdivert;huge;edivert;into the huge one\n;tundivert;
text ;sdivert;map\x01\x02;edivert;into the map\n;tundivert;
text ;sappend;\xe9\x01;eappend;\x01\x02\xff\xc3 raw bytes\n
text ;sgroup;\xc3\xa9\x01 -5 2147483647\n;egroup;
send kvp key= kvalue=
send kvp key=event kvalue=
send kvp key=dirs kvalue=sideways ivalue=-1
send kvp key=dirs ivalue=2147483647
send kvp key=walkfail ivalue=-2147483648
send kvp key=walkfail ivalue=2147483647
send kvp key=uuid kvalue="\x01\xc3\xa9<&>"
send kvp key=config kvalue="input_height 99999999999999"
send kvp key=config kvalue="automap_size -2147483648"
send kvp key=config kvalue="channel_height many"
send kvp key=config kvalue=""
send kvp key=event kvalue="colorflash 2147483647 -1 x"
send hpbar hp=2147483647 max_hp=-2147483648 mana=-1 max_mana=0 move=5 max_move=2147483647
send xp2l exp_permille=4294967295,0,2147483648
send enemyhp enemy_name="\xc3\xa9\x01" enemy_hp_percent=-2147483648
send skystate outdoors=-1 sky_visible=2147483647 minute_of_day=-2147483648 printed_time_of_day_string="\x01"
send hint button_number=2147483647 display_string="x" action_string="y"
send hint button_number=-1 display_string="\xc3\xa9" action_string="\x01" tt_string="\x01\xc3\xa9"
send fkey button_number=-2147483648 action_string="z"
send channelsend channel_name="\xc3\xa9\x01" sent_message="~\x01\xc3\xa9"
send iconbar icon_not_wielding=-1 icon_6=2147483647
SCRIPT
  echo "send kvp key=areaname kvalue=\"$huge\""
  echo "send enemyhp enemy_name=\"$huge\" enemy_hp_percent=50"
  echo "send kvp key=login kvalue=\"$huge\""
  for i in $(seq 1 300); do echo 'send kvp key=login kvalue="\xc3\xa9"'; done
  echo 'send kvp key=login kvalue=Ana'
  echo 'send kvp key=login kvalue="\xc3\xa9"'
  echo 'text The burst is over.\n'
} > "$scratch/session.txt"
start_game_server "$scratch/session.txt"
start_client
wait_for_record "versioninfo"

# The name shows in the title as plain ASCII.
focus_client_window '^Quellmoor - Player e$'

# Typed after the burst was sent: it reaches the server once the client has worked through it.
type_line "still here"
wait_for_record 'text="still here\\n"'

# The huge popup (the newest shown one, Control+1) opens within the display and costs what a
# screen-sized one does. The key is pressed once the client has worked through the whole burst,
# its last text shown: the line typed may have come through between two of its passes.
wait_for_main_display "The burst is over."
xdotool key ctrl+1
wait_for_record 'wendlewindow open huge'
client_window_titled '^Huge$'
popup=$found_window
eval "$(xdotool getwindowgeometry --shell "$popup")"
read -r screen_w screen_h < <(xdpyinfo | awk '/dimensions:/ { split($2, s, "x"); print s[1], s[2] }')
[ "$WIDTH" -le "$screen_w" ] && [ "$HEIGHT" -le "$screen_h" ] ||
  fail "huge popup ${WIDTH}x$HEIGHT on a ${screen_w}x$screen_h display"
peak_kb=$(awk '/^VmHWM:/ { print $2 }' "/proc/$client_pid/status")
[ "$peak_kb" -lt 1500000 ] || fail "client peaked at $peak_kb kB"
echo "huge popup ${WIDTH}x$HEIGHT, client peak $peak_kb kB"

focus_client_window '^Quellmoor - Player e$'
type_line "//quit"
wait_for_exit
[ "$exit_code" = 0 ] || fail "exit code $exit_code after //quit"

config="$HOME/.Quellmoor"
for file in "$config/quellmoor.cfg" "$config"/char_configs/*.cfg; do
  xmllint --noout "$file" || fail "xmllint refuses $file: $(cat -v "$file")"
done
name=$(printf '\xc3\xa9')
settings="$config/char_configs/$name.cfg"
[ -f "$settings" ] || fail "no settings file for the login name: $(ls "$config/char_configs")"
grep -qF '<name>&#195;&#169;</name>' "$settings" || fail "name not kept: $(cat -v "$settings")"
# One placement for each popup, by the name as the file can hold it (the control bytes left
# out, the rest kept): the placement saved at quit is the one a later load finds.
for popup in '<name>map</name>' '<name></name>' '<name>caf&#195;&#169;</name>'; do
  [ "$(grep -cF "$popup" "$settings")" = 1 ] || fail "not one placement $popup: $(cat -v "$settings")"
done
grep -qF "<curr_config>&#195;&#169;</curr_config>" "$config/quellmoor.cfg" ||
  fail "last character: $(cat -v "$config/quellmoor.cfg")"
# Every failed GUI library assertion would be one line here; none is expected.
if grep -F "assertion failed" "$config/wendle_log.txt" >&2; then
  fail "GUI library assertions failed"
fi
echo ok
