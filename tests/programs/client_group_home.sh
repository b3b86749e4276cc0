#!/usr/bin/env bash
# A home of mode 0775, as umask 002 leaves it: when its group is the player's alone (the
# player's private group), ~/.Quellmoor is taken; when the group holds another user too, it is
# passed over, the window says which folder and why, and the folder is not left made. The users
# and groups are the test's own: the client reads them through the system's own lookups from
# files mounted over /etc/passwd and /etc/group in a mount namespace of its own, which only root
# may make: run otherwise, the test is skipped (exit 77). The player is root here.
# Args: <build dir> <source dir>.
set -euo pipefail
source "$(dirname "$0")/lib/client_run.bash"
if [ "$(id -u)" != 0 ]; then
  echo "skipped: users and groups of the test's own need root"
  exit 77
fi
source "$(dirname "$0")/lib/game_server.bash"

printf 'root:x:0:0:root:/root:/bin/sh\nother:x:4001:4001::/nonexistent:/bin/sh\n' >"$scratch/passwd"
printf 'root:x:0:\nother:x:4001:\nmine:x:4242:root\nshared:x:4343:root,other\n' >"$scratch/group"
# The client, started among those users and groups.
cat >"$scratch/client_among" <<SCRIPT
#!/bin/sh
exec unshare --mount --propagation private sh -c \
  'mount --bind "\$1" /etc/passwd && mount --bind "\$2" /etc/group && shift 2 && exec "\$@"' \
  sh "$scratch/passwd" "$scratch/group" "$client" "\$@"
SCRIPT
chmod 700 "$scratch/client_among"
client="$scratch/client_among"

# working_in FOLDER: the client works in FOLDER.
working_in() {
  [ "$(readlink "/proc/$client_pid/cwd")" = "$1" ] ||
    fail "working directory is $(readlink "/proc/$client_pid/cwd"), not $1"
}

new_home 1
chmod 0775 "$HOME"
chgrp 4242 "$HOME"
start_client
wait_for_window
working_in "$HOME/.Quellmoor"
terminate_client

new_home 2
chmod 0775 "$HOME"
chgrp 4343 "$HOME"
start_client
focus_client_window
working_in "$scratch/run/.Quellmoor"
[ ! -e "$HOME/.Quellmoor" ] || fail "the folder passed over was left made"
told="Settings folder '$HOME/.Quellmoor' could not be used (a folder on the way writable by a shared group: $HOME)."
wait_for_main_display "Settings are kept in"
# The display wraps a long line: it is read as one.
shown=$(tr -d '\n' <<<"$main_display")
for line in "$told" "Settings are kept in '$scratch/run/.Quellmoor' instead."; do
  grep -qF -- "$line" <<<"$shown" || fail "the main display does not say '$line': $main_display"
done
grep -qF "Checking config directory: $HOME/.Quellmoor [FAIL] (a folder on the way writable by a shared group: $HOME)" \
  "$scratch/run/.Quellmoor/wendle_log.txt" || fail "the log does not name the folder passed over"
terminate_client
echo ok
