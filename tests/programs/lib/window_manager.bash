# A window manager for the program tests that run the client under one (sourced after
# game_server.bash): i3 (tiling), or openbox, fluxbox, icewm or xfwm4 (stacking), on the test's
# own X server and with a configuration of the test's own; nothing of the user's is read, and
# everything any of them could look for lives in the scratch directory. Each keeps its own
# default ways of placing and focusing windows: those are what the tests try the client
# against. A compositing manager (xcompmgr) may run beside one or alone. They end with the test
# (game_server.bash's cleanup).

wm_pid=
wm_name=
bus_pid=
compositor_pid=

# start_window_manager NAME: starts i3, openbox, fluxbox, icewm or xfwm4 and waits until it has
# taken the display.
start_window_manager() {
  wm_name=$1
  export XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config"
  mkdir -p "$XDG_CONFIG_HOME" "$scratch/wm_home"
  case $wm_name in
    i3)
      cat >"$scratch/i3.config" <<CONFIG
# i3 config file (v4)
font pango:DejaVu Sans 8
ipc-socket $scratch/i3.socket
default_orientation horizontal
workspace_layout default
focus_follows_mouse no
CONFIG
      i3 -C -c "$scratch/i3.config" >"$scratch/i3.check" 2>&1 ||
        fail "i3 refuses the test's configuration: $(cat "$scratch/i3.check")"
      setpriv --pdeathsig TERM i3 -c "$scratch/i3.config" >"$scratch/wm.log" 2>&1 &
      ;;
    openbox)
      cat >"$scratch/openbox.xml" <<'CONFIG'
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><followMouse>no</followMouse></focus>
  <desktops><number>1</number></desktops>
</openbox_config>
CONFIG
      setpriv --pdeathsig TERM openbox --sm-disable --config-file "$scratch/openbox.xml" \
        >"$scratch/wm.log" 2>&1 &
      ;;
    fluxbox)
      # No tool bar, no wallpaper, and no key bindings of its own that could take a key a test
      # types.
      : >"$scratch/fluxbox.keys"
      : >"$scratch/fluxbox.apps"
      cat >"$scratch/fluxbox.init" <<CONFIG
session.screen0.toolbar.visible: false
session.screen0.workspaces: 1
session.keyFile: $scratch/fluxbox.keys
session.appsFile: $scratch/fluxbox.apps
session.styleOverlay: $scratch/fluxbox.overlay
session.configVersion: 13
CONFIG
      # No wallpaper: the style's own has fluxbox run fbsetbg, and when its setter fails there
      # (late on a busy machine) fbsetbg pops up an xmessage window, which fluxbox gives the
      # keyboard focus: a key a test typed then went to that window, not the client's.
      echo "background: none" >"$scratch/fluxbox.overlay"
      # Its folder in HOME is there already: one that fluxbox has to make it fills with its
      # defaults, and the file given with -rc among them, which overwrote the settings above
      # (a wallpaper and key bindings of fluxbox's own, a tool bar). The settings are of the
      # present version: an older one has fluxbox run fluxbox-update_configs beside it, which
      # rewrites the file as fluxbox reads it.
      mkdir -p "$scratch/wm_home/.fluxbox"
      HOME="$scratch/wm_home" setpriv --pdeathsig TERM fluxbox -rc "$scratch/fluxbox.init" \
        >"$scratch/wm.log" 2>&1 &
      ;;
    icewm)
      mkdir -p "$scratch/icewm"
      cat >"$scratch/icewm/preferences" <<'CONFIG'
ShowTaskBar=0
FocusMode=1
CONFIG
      HOME="$scratch/wm_home" ICEWM_PRIVCFG="$scratch/icewm" setpriv --pdeathsig TERM \
        icewm --config="$scratch/icewm/preferences" >"$scratch/wm.log" 2>&1 &
      ;;
    xfwm4)
      # It reads its settings from xfconf, over a session bus: a bus of the test's own, which
      # starts xfconf for it (its settings land under XDG_CONFIG_HOME).
      setpriv --pdeathsig TERM dbus-daemon --session --nofork --nopidfile \
        --address="unix:path=$scratch/bus" >"$scratch/bus.log" 2>&1 &
      bus_pid=$!
      wait_until bus_listening || fail "the test's session bus never listened"
      HOME="$scratch/wm_home" DBUS_SESSION_BUS_ADDRESS="unix:path=$scratch/bus" \
        setpriv --pdeathsig TERM xfwm4 --compositor=off --sm-client-disable \
        >"$scratch/wm.log" 2>&1 &
      ;;
    *) fail "no window manager named '$wm_name' for the tests" ;;
  esac
  wm_pid=$!
  wait_until window_manager_running || fail "$wm_name never took the display"
}

window_manager_running() {
  kill -0 "$wm_pid" 2>/dev/null || fail "$wm_name ended: $(cat "$scratch/wm.log")"
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

bus_listening() {
  kill -0 "$bus_pid" 2>/dev/null || fail "the test's session bus ended: $(cat "$scratch/bus.log")"
  [ -S "$scratch/bus" ]
}

stop_window_manager() {
  stop_background "$wm_pid"
  wm_pid=
  stop_background "$bus_pid"
  bus_pid=
  stop_background "$compositor_pid"
  compositor_pid=
}

# start_compositor: starts xcompmgr, which has the X server keep every window's pixels off the
# screen (all of a window, however large) and draws the screen from them, and waits until it
# has taken the display as its compositing manager.
start_compositor() {
  setpriv --pdeathsig TERM xcompmgr >"$scratch/compositor.log" 2>&1 &
  compositor_pid=$!
  wait_until compositor_running || fail "xcompmgr never took the display"
}

# Whether xcompmgr has taken the display: it makes a window of its name as it takes the
# selection of the screen's compositing manager.
compositor_running() {
  kill -0 "$compositor_pid" 2>/dev/null || fail "xcompmgr ended: $(cat "$scratch/compositor.log")"
  xdotool search --name '^xcompmgr$' >/dev/null 2>&1
}

# least_size WINDOW: the least size the window hints to window managers (WM_NORMAL_HINTS), as
# WIDTHxHEIGHT; empty when it hints none.
least_size() {
  xprop -id "$1" WM_NORMAL_HINTS 2>/dev/null |
    sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1x\2/p'
}

# window_size WINDOW: the window's size as WIDTHxHEIGHT.
window_size() { xdotool getwindowgeometry "$1" | sed -n 's/.*Geometry: //p'; }
