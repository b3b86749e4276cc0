#!/usr/bin/env bash
# Where no chromium-browser is on PATH, the desktop's opener (xdg-open) opens the game's web
# pages: a stand-in, alone on the client's PATH, records each address it is given. A click on the
# logo link opens the web site once; a press on it and a drag of five pixels before the release
# opens it once more, not once for each motion; an Online Info item opens its page. With neither
# program there, a click says in the main display that no browser could be started and which
# address to type by hand.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/menus.bash"

new_home 1
opener="$scratch/opener"
mkdir -p "$opener"
cat >"$opener/xdg-open" <<'STUB'
#!/bin/sh
printf '%s %s\n' "$#" "$1" >> "$QM_OPENED"
STUB
chmod 700 "$opener/xdg-open"
export QM_OPENED="$scratch/opened"
# The client alone gets a PATH that holds nothing but the stand-in (the machine's own
# chromium-browser or xdg-open, should it have one, stays out of reach).
real_client=$client
client="$scratch/client-without-path"
printf '#!/bin/sh\nPATH=%s exec %s "$@"\n' "$opener" "$real_client" >"$client"
chmod 700 "$client"

start_client_disconnected
site="1 http://127.0.0.1:1/?wendle"
rules="1 http://help.quellmoor.net:8080/rules"
opened() { cat "$QM_OPENED" 2>/dev/null || true; }
# expect_opened WHAT EXPECTED: waits (bounded) until the opener has been given as many addresses
# as EXPECTED has lines, or the client has logged that it could start none, then compares.
expect_opened() {
  local lines
  lines=$(printf '%s\n' "$2" | wc -l)
  settled() {
    [ "$(opened | wc -l)" -ge "$lines" ] ||
      grep -q "vesk_http_fork() failed" "$HOME/.Quellmoor/wendle_log.txt" 2>/dev/null
  }
  wait_on_client "$1" settled || fail "$1: the opener has been given: $(opened)"
  [ "$(opened)" = "$2" ] || fail "$1: $(text_difference "$2" "$(opened)")"
}

# The logo stands in the top left corner.
xdotool mousemove --window "$window" 86 40 click 1
expect_opened "the opener got the web site once" "$site"

xdotool mousemove --window "$window" 80 40 mousedown 1
for x in 81 82 83 84 85; do xdotool mousemove --window "$window" "$x" 40; done
xdotool mouseup 1
# The menu item's page comes after whatever the press and the drag opened.
focus_client_window
menu_keys alt+i r
expect_opened "the opener got one page for the press and the drag, then the menu's" \
  "$site
$site
$rules"

rm "$opener/xdg-open"
xdotool mousemove --window "$window" 86 40 click 1
wait_for_main_display "Sorry, but I can't seem invoke the FireFox browser."
wait_for_main_display "http://127.0.0.1:1/?wendle"
echo ok
