# What the player types after a click into the client's other windows reaches the command line
# (sourced after popup_placement.bash, itself after window_manager.bash for a test under one, and
# typed_lines.bash). The
# undocked automap and the popup windows take no keys: after a click into the map (its N arrow
# walks), a drag of the map by its title bar, or a click into a popup's text, the line typed next
# reaches the test server. The map, undocked since the last session, opens above the main window
# (its tool window), where the player can see and click it. A test calls keys_after_clicks_setup,
# starts the client and calls keys_after_clicks; without a window manager, also
# keys_following_the_pointer.
source "$(dirname "${BASH_SOURCE[0]}")/open_map.bash"

# keys_after_clicks_setup: a home whose last character, Ana, keeps the automap undocked, and a
# test server whose session makes the popup "Statistics", logs Ana in and draws a map.
keys_after_clicks_setup() {
  new_home 1
  mkdir -p "$HOME/.Quellmoor/char_configs"
  cat >"$HOME/.Quellmoor/quellmoor.cfg" <<'CFG'
<?xml version="1.0" encoding="ISO-8859-1"?>
<system_config_list>
  <curr_config>Ana</curr_config>
</system_config_list>
CFG
  printf '<single_config>\n  <name>Ana</name>\n  <automap_docked>0</automap_docked>\n  <automap_display>1</automap_display>\n</single_config>\n' \
    >"$HOME/.Quellmoor/char_configs/Ana.cfg"
  local map
  map=$(open_map)
  cat >"$scratch/session.txt" <<SCRIPT
send popup_window_create name=stats display_name="Statistics" columns=30 rows=6 command=stats
send kvp key=login kvalue="Ana"
send room_terrain_metadata base_color=13120050 aux_color=0 dark_color=0 light_color=0
text ;smap;$map;emap;
text The map is drawn.\n
SCRIPT
  start_game_server "$scratch/session.txt"
}

# window_rectangle WINDOW: where the window's inside shows on the screen: X Y WIDTH HEIGHT.
window_rectangle() {
  xwininfo -id "$1" 2>/dev/null | awk '
    /Absolute upper-left X:/ { x = $NF }
    /Absolute upper-left Y:/ { y = $NF }
    /^ *Width:/ { w = $NF }
    /^ *Height:/ { h = $NF }
    END { print x, y, w, h }'
}

keys_after_clicks() {
  focus_client_window '^Quellmoor - Player Ana$'
  client_window_titled '^Quellmoor Map$'
  map_window=$found_window
  local map=$found_window x y w h
  # The map floats on the main window: above it as soon as it shows.
  local above=0
  python3 "$source_dir/tests/programs/lib/stacking.py" "$map" "$window" || above=$?
  [ "$above" = 0 ] || fail "under $wm_name the undocked map opened under the main window" \
    "(stacking.py says $above)"
  wait_for_main_display "The map is drawn."
  mark=$(record_mark)

  # A click on the map's N arrow (the top of the map walks north).
  read -r x y w h < <(window_rectangle "$map")
  xdotool mousemove --sync $((x + w / 2)) $((y + 30)) click 1
  typed_line_arrives "after a click on the map's N arrow" "say after the map" 'north\n
' type_line "say after the map"
  # A drag of the map by its title bar (the window manager's), where there is one.
  if [ -n "${wm_pid:-}" ]; then
    local before step=0
    before=$(window_rectangle "$map")
    xdotool mousemove --sync $((x + w / 2)) $((y - 8)) mousedown 1
    # The manager moves the window with the pointer once it has taken the press: the pointer goes
    # on moving until the window does.
    dragged() {
      step=$((step + 1))
      xdotool mousemove --sync $((x + w / 2 - 4 * (step % 40))) $((y - 8 + 3 * (step % 40)))
      [ "$(window_rectangle "$map")" != "$before" ]
    }
    wait_on_client "the map's move" dragged || fail "under $wm_name the drag did not move the map"
    xdotool mouseup 1
    typed_line_arrives "after a drag of the map by its title" "say after the drag" "" \
      type_line "say after the drag"
  fi

  # A click into a popup's text.
  open_popup ctrl+1 Statistics stats 1
  # (Its opening sent its own lines.)
  wait_for_sent 'wendlewindow open stats\n
stats\n' --since "$mark"
  mark=$(record_mark)
  read -r x y w h < <(window_rectangle "$popup")
  xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
  typed_line_arrives "after a click into a popup's text" "say after the popup" "" \
    type_line "say after the popup"
}

# keys_following_the_pointer: without a window manager the X server's keyboard may follow the
# pointer: keys typed with the pointer over the map or the popup go to those windows, and from
# them to the command line.
keys_following_the_pointer() {
  local x y w h target name
  for target in "$popup" "$map_window"; do
    name=$(xdotool getwindowname "$target")
    # Near its lower left corner, clear of the other window.
    read -r x y w h < <(window_rectangle "$target")
    x=$((x + 10))
    y=$((y + h - 10))
    xdotool mousemove --sync "$x" "$y"
    python3 "$source_dir/tests/programs/lib/stacking.py" --at "$x" "$y" "$target" ||
      fail "under $wm_name another window covers '$name' at $x,$y"
    python3 "$source_dir/tests/programs/lib/keyboard_focus.py" pointer-root
    typed_line_arrives "with the keyboard following the pointer over '$name'" "say over $name" "" \
      type_line "say over $name"
  done
}
