# Key files that cannot be read (sourced by the tests of the programs that read them).

# unreadable_in_place KIND PATH: leaves at PATH what KIND names (missing: nothing; pipe: a named
# pipe; directory: a directory) and sets $reason to the reason a reader gives for it.
unreadable_in_place() {
  case $1 in
    missing) reason="No such file or directory" ;;
    pipe) mkfifo "$2"; reason="not a regular file" ;;
    directory) mkdir "$2"; reason="not a regular file" ;;
  esac
}
