# Whether a line the player types reaches the test server whole (sourced after
# popup_placement.bash, whose main_window_focused and focused_window it uses).

# typed_line_arrives WHAT LINE BEFORE COMMAND...: COMMAND types LINE (and Return) with the keyboard
# wherever the step left it; then, as a fence, the main window ($window) is given the keyboard and
# another line is typed. Once the server has the fence, what it got since the last mark ($mark)
# must be BEFORE (the packets the step sent, each "TEXT\n" on a line of its own, or nothing),
# LINE and the fence. A line whose keys went where they were dropped so fails the test at once,
# with one line naming WHAT, what the server got and where the keyboard was as LINE was typed.
# Takes a new mark.
fences=0
typed_line_arrives() {
  local what=$1 line=$2 before=$3 keyboard fence
  shift 3
  fence="say typed in the main window $((++fences))"
  keyboard=$(focused_window)
  "$@"
  main_window_focused
  type_line "$fence"
  fence_arrived() {
    require_client_running "while '$fence' went out"
    grep -qF -- "text=\"$fence\\n\"" "$scratch/record.main"
  }
  wait_until fence_arrived "$fence" ||
    fail "'$fence', typed into the main window, never reached the server"
  local found
  found=$(sent_view main "$mark" "" "")
  [ "$found" = "$before$line\\n
$fence\\n" ] || fail "under $wm_name $what, '$line' did not reach the server whole: it got" \
    "$(printf '%s' "$found" | tr '\n' ' ')(the keyboard was on $keyboard as it was typed)"
  mark=$(record_mark)
}
