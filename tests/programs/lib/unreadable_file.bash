# Key files that cannot be read (sourced by the tests of the programs that read them).

# unreadable_in_place KIND PATH: leaves at PATH what KIND names (missing: nothing; pipe: a named
# pipe; directory: a directory) and sets $reason to the reason a reader gives for it. Another
# KIND is an error of the test: it says so, empties $reason and fails.
unreadable_in_place() {
  reason=
  case $1 in
    missing) reason="No such file or directory" ;;
    pipe) mkfifo "$2" && reason="not a regular file" ;;
    directory) mkdir "$2" && reason="not a regular file" ;;
    *)
      echo "unreadable_in_place: unknown kind '$1'" >&2
      return 1
      ;;
  esac
}
