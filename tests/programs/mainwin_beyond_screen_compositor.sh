#!/usr/bin/env bash
# The real main window on a 1920 x 1080 screen without a window manager, xcompmgr keeping every
# pixel of it however large, asked by a tool for 20000 x 20000, 32000 x 32000 and 20000 x 20000
# again while game text streams in: it comes back within the screen after each ask, a line typed
# then reaches the server within 3 s, the session holds and the X server's peak memory rises by
# no more than 300 MB (lib/beyond_screen.bash).
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
test_screen=1920x1080x24
source "$(dirname "$0")/lib/game_server.bash"
source "$(dirname "$0")/lib/window_manager.bash"
source "$(dirname "$0")/lib/beyond_screen.bash"

beyond_screen_asks none
