# A small disk of a test's own (sourced after client_run.bash): a tmpfs, which only root may
# mount. Run as another user, a test that sources this is skipped (exit 77).

if [ "$(id -u)" != 0 ]; then
  echo "skipped: mounting a small file system needs root"
  exit 77
fi

# fill_disk FOLDER: fills the file system that holds FOLDER with the file FOLDER/filler; fails the
# test when room is left.
fill_disk() {
  head -c 1M /dev/zero >"$1/filler" 2>/dev/null || true
  [ "$(df --output=avail "$1" | tail -n 1 | tr -d ' ')" = 0 ] || fail "the disk is not full: $(df "$1")"
}
