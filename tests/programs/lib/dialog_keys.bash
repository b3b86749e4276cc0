# The keyboard and the client's dialogs (sourced after typed_lines.bash, and window_manager.bash
# for a test under a window manager): "Logoff Warning" (the close box while a character is
# logged in) and the font chooser hold the keyboard once they show, as a window manager gives it
# to a new window or, without one, the client; and once they are answered or gone, the line the
# player types reaches the server whole, also when it is begun 40 ms after the Return or Space
# that answered the dialog, while that key is still down.

# The packets of the close box ("quit -check") and of "&Logoff", as sent_view prints them.
quit_check='quit -check\n
'
forced_logoff='\n
recall\n
quit -f\n
recall\n
quit -f\n
'

# dialog_takes_keyboard TITLE: waits (bounded) for the client's window titled TITLE and until it
# holds the keyboard; its id lands in $dialog. One that has shown for settle_seconds without the
# keyboard fails the test at once.
dialog_takes_keyboard() {
  client_window_titled "^$1\$"
  dialog=$found_window
  local since=$SECONDS
  has_keyboard() {
    require_client_running "while '$1' was to take the keyboard"
    [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$dialog" ] && return 0
    [ $((SECONDS - since)) -lt "$settle_seconds" ] ||
      fail "under $wm_name '$1' has shown for $settle_seconds s without the keyboard, which is" \
        "on $(focused_window)"
    return 1
  }
  wait_until has_keyboard "$1" ||
    fail "under $wm_name '$1' never took the keyboard, which is on $(focused_window)"
}

# pointer_to X Y: moves the pointer to the point of the screen (xdotool's --sync would wait for a
# move that never comes when it is there already).
pointer_to() {
  local X= Y= SCREEN= WINDOW=
  eval "$(xdotool getmouselocation --shell 2>/dev/null)"
  [ "$X $Y" = "$1 $2" ] || xdotool mousemove --sync "$1" "$2"
}

# answer_then_type KEY LINE: as a player who types fast: KEY goes down, LINE's first letter is
# typed 40 ms later while KEY is still down, then KEY comes up and the rest of LINE and Return
# follow.
answer_then_type() {
  xdotool keydown "$1"
  sleep 0.04
  xdotool key "${2:0:1}"
  xdotool keyup "$1"
  xdotool type --delay 5 -- "${2:1}"
  xdotool key Return
}

# answer_logoff_warnings KEY...: for each KEY, the close box shows "Logoff Warning", which takes
# the keyboard; KEY answers it ("&Logoff") and the line begun 40 ms later reaches the server
# whole, after the log-off lines. Before each line is typed, the pointer goes to $outside when
# set (a point of the screen beside the main window).
answer_logoff_warnings() {
  local key n=0
  for key in "$@"; do
    n=$((n + 1))
    mark=$(record_mark)
    click_close_box
    dialog_takes_keyboard "Logoff Warning"
    [ -z "${outside:-}" ] || pointer_to $outside
    typed_line_arrives "with a line begun 40 ms after $key answered 'Logoff Warning'" \
      "say after $key $n" "$quit_check$forced_logoff" answer_then_type "$key" "say after $key $n"
    wait_until dialog_gone "Logoff Warning" || fail "'Logoff Warning' stayed up after $key"
  done
}

# The client's log, where it tells at debug level 2 ("//debuglevel 2", typed before) each held
# key's repeat that it took and each that went nowhere.
client_log() { cat "$HOME/.Quellmoor/wendle_log.txt" 2>/dev/null || true; }
repeats_taken() { client_log | grep -c "a held key repeats\." || true; }
keys_gone_nowhere() { client_log | grep -c "a key went nowhere" || true; }

# hold_escape WHERE: Escape goes down where the keyboard is (the dialog WHERE names) and stays
# down, the X server repeating it, until ten of its repeats have gone nowhere; then it comes up.
# A repeat that a window took fails the test at once: Escape in the main window empties the
# command line.
hold_escape() {
  local taken gone
  taken=$(repeats_taken)
  gone=$(keys_gone_nowhere)
  repeats_gone() {
    [ "$(repeats_taken)" = "$1" ] ||
      fail "under $wm_name Escape held at $3 repeated into a window: $(client_log | grep -F \
        'a held key repeats.' | tail -n 1)"
    [ "$(keys_gone_nowhere)" -ge $(($2 + 10)) ]
  }
  xset r on
  xdotool keydown Escape
  wait_on_client "Escape's repeats went nowhere" repeats_gone "$taken" "$gone" "$1" ||
    fail "under $wm_name Escape held at $1 was not seen to repeat"
  xdotool keyup Escape
  xset r off
}

# escape_held_keeps_line WHAT TITLE BEFORE OPEN...: "say partial WHAT" is typed into the command
# line and not entered; OPEN brings up the dialog TITLE (sending BEFORE), which takes the
# keyboard; Escape held there hides it and repeats ten times; then " rest" and Return: the line
# reaches the server whole.
escape_held_keeps_line() {
  local what=$1 title=$2 before=$3
  shift 3
  half_typed_then_escape() {
    xdotool type --delay 5 -- "say partial $1"
    "${@:3}"
    dialog_takes_keyboard "$2"
    hold_escape "'$2'"
    wait_until dialog_gone "$2" || fail "'$2' stayed up after Escape"
    main_window_focused
    type_line " rest"
  }
  typed_line_arrives "with Escape held at '$title'" "say partial $what rest" "$before" \
    half_typed_then_escape "$what" "$title" "$@"
}

# escape_held_keeps_secret WHAT TITLE BEFORE OPEN...: as escape_held_keeps_line, at a password
# prompt: "pw WHAT" is typed into the secret; the secret "pw WHAT rest" reaches the server whole
# (after BEFORE).
escape_held_keeps_secret() {
  local what=$1 title=$2 before=$3
  shift 3
  mark=$(record_mark)
  xdotool type --delay 5 -- "pw $what"
  "$@"
  dialog_takes_keyboard "$title"
  hold_escape "'$title' at a password prompt"
  wait_until dialog_gone "$title" || fail "'$title' stayed up after Escape"
  main_window_focused
  type_line " rest"
  wait_for_sent "${before}pw $what rest\\n" --since "$mark"
}

open_save_logfile() { menu_keys alt+f s; }
# At a password prompt the command line lets no key through to the menus: "&File" is clicked
# open on the menu bar, at the main window's top left; the open menu takes the keys (Down selects
# its first item, after which the menu answers its mnemonics).
open_save_logfile_by_mouse() {
  local before
  before=$(menus_shown)
  xdotool mousemove --window "$window" 18 10 click 1
  menu_opened() {
    require_client_running "before the File menu opened"
    [ -n "$(comm -13 <(echo "$before") <(menus_shown) | grep .)" ]
  }
  wait_until menu_opened || fail "under $wm_name a click on the menu bar opened no menu"
  xdotool key Down
  menu_keys s
}
open_logoff_warning() { click_close_box; }

# The file chooser ($dialog) takes in a name typed a moment after its last key; until then its
# "Save" button is greyed out and a Return is lost. save_button_ready: whether the button, at
# the chooser's bottom right, is drawn with its face light and its label dark.
save_button_ready() {
  require_client_running "while the file chooser took in the name"
  import -window "$dialog" -depth 8 "ppm:$scratch/chooser.ppm" 2>/dev/null || return 1
  local WIDTH= HEIGHT= X= Y= SCREEN= WINDOW= box light dark
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  box="84x31+$((WIDTH - 91))+$((HEIGHT - 38))"
  light=$(convert "$scratch/chooser.ppm" -crop "$box" +repage -colorspace Gray \
    -format '%[fx:mean > 0.75]' info:)
  dark=$(convert "$scratch/chooser.ppm" -crop "$box" +repage -colorspace Gray -threshold 40% \
    -format '%[fx:round(w * h * (1 - mean))]' info:)
  [ "$light" = 1 ] && [ "$dark" -gt 10 ]
}

# return_then_line DELAY LINE: Return, and LINE begun DELAY seconds later, the X server repeating
# held keys; then Return.
return_then_line() {
  xset r on
  xdotool key Return
  sleep "$1"
  xdotool type --delay 5 -- "${2:0:1}"
  xset r off
  xdotool type --delay 5 -- "${2:1}"
  xdotool key Return
}

# save_logfile_then_type DELAY N [at-once]: File / Save Logfile; the name logN.html is typed,
# Return pressed once the chooser has taken the name in (with at-once: right after the name's
# last key, before the chooser would take it in by itself), and the line "say after save N" begun
# DELAY seconds later. The log is saved under the name as typed, nothing else is saved, and the
# line reaches the server whole.
save_logfile_then_type() {
  local delay=$1 n=$2 name="log$2.html" pace="once the chooser had taken in the name" saved
  mark=$(record_mark)
  open_save_logfile
  dialog_takes_keyboard "Save Logfile"
  xdotool type --delay 20 -- "$name"
  if [ "${3:-}" = at-once ]; then
    pace="right after the name"
  else
    wait_until save_button_ready || fail "under $wm_name the file chooser never took in '$name'"
  fi
  typed_line_arrives "with a line begun $delay s after Return, pressed $pace, saved the log" \
    "say after save $n" "" return_then_line "$delay" "say after save $n"
  saved=$(cd "$HOME/.Quellmoor" && ls -d log"$n"* 2>/dev/null | tr '\n' ' ')
  [ "$saved" = "$name " ] ||
    fail "under $wm_name with a line begun $delay s after Return, pressed $pace, the log was" \
      "saved as '$saved', not as '$name'"
  wait_until dialog_gone "Save Logfile" || fail "'Save Logfile' stayed up after Return"
}

# question_takes_keyboard CHOOSER FILE: waits (bounded) until a window of the client other than
# the main window and the chooser holds the keyboard: the question whether to replace FILE.
question_takes_keyboard() {
  asked() {
    local focus
    require_client_running "while the chooser was to ask whether to replace '$2'"
    focus=$(xdotool getwindowfocus 2>/dev/null || true)
    [ -n "$focus" ] && [ "$focus" != "$1" ] && [ "$focus" != "$window" ] &&
      xdotool search --all --onlyvisible --pid "$client_pid" 2>/dev/null | grep -qx "$focus"
  }
  wait_until asked "$1" "$2" ||
    fail "under $wm_name Save Logfile never asked whether to replace '$2' (Return right after" \
      "the name), the keyboard is on $(focused_window)"
}

# keep_existing_file KEY DELAY N: the player's file keptN.txt exists. File / Save Logfile, its
# name typed and Return right after: the chooser asks whether to replace it, and the question
# takes the keyboard. KEY answers it, and DELAY seconds later, while KEY is still down, the player
# goes on in the chooser, which stays up with the name as typed: Control+A selects the name,
# otherN.txt is typed over it, Return follows at once and the line "say after keeping N" is begun
# 40 ms later. keptN.txt keeps its bytes, the log is saved as otherN.txt alone, and the line
# reaches the server whole.
keep_existing_file() {
  local key=$1 delay=$2 n=$3 kept="kept$3.txt" other="other$3.txt" folder="$HOME/.Quellmoor"
  local saved what
  printf "the player's own file %s\n" "$n" >"$folder/$kept"
  cp "$folder/$kept" "$scratch/$kept.before"
  mark=$(record_mark)
  open_save_logfile
  dialog_takes_keyboard "Save Logfile"
  xdotool type --delay 20 -- "$kept"
  xdotool key Return
  question_takes_keyboard "$dialog" "$kept"
  answer_then_rename() {
    xset r on
    xdotool keydown "$key"
    sleep "$delay"
    xdotool key ctrl+a
    xdotool keyup "$key"
    xset r off
    xdotool type --delay 5 -- "$other"
    return_then_line 0.04 "say after keeping $n"
  }
  what="with $key answering whether to replace '$kept', '$other' typed in the chooser $delay s"
  what+=" later and a line begun 40 ms after its Return"
  typed_line_arrives "$what" "say after keeping $n" "" answer_then_rename
  cmp -s "$scratch/$kept.before" "$folder/$kept" ||
    fail "under $wm_name $key answering whether to replace '$kept' replaced it: it holds" \
      "$(head -c 60 "$folder/$kept" | tr '\n' ' ')"
  saved=$(cd "$folder" && ls -d kept"$n"* other"$n"* 2>/dev/null | tr '\n' ' ')
  [ "$saved" = "$kept $other " ] ||
    fail "under $wm_name with $key answering whether to replace '$kept' and '$other' typed" \
      "after it, the files are '$saved', not '$kept $other'"
  wait_until dialog_gone "Save Logfile" || fail "'Save Logfile' stayed up after Return"
}

# create_folder_button: where Create Folder's button is in the chooser ($dialog), at the right end
# of the row of the folder's path below the name field: its icon gives the first dark pixels of a
# strip along the chooser's right edge (the name field, empty, has none), some 16 rows of them,
# with light rows above and below. Its middle lands in $button_x and $button_y, from the
# chooser's top left. 1 while the chooser is not drawn so yet (dark all over at first), and until
# two reads in a row agree: the chooser takes its own size a moment after it shows, and the
# button moves with its right edge.
# What the last read found is in $create_folder_button_read, for a failure's message.
create_folder_button_seen=
create_folder_button_read="no read"
create_folder_button() {
  require_client_running "while Save Logfile showed"
  local WIDTH= HEIGHT= X= Y= SCREEN= WINDOW= rows first last
  # The list of the names that complete the one in the name field pops up over the button once
  # the chooser has read its folder, if the field has the keyboard by then (on a busy machine:
  # the empty field completes to the sound updater's "soundpack/"); a player clicks it away.
  if popup_clicked_away "$dialog"; then
    create_folder_button_read="a list over the chooser was clicked away"
    echo "(under $wm_name a list over Save Logfile was clicked away)" >&2
    return 1
  fi
  eval "$(xdotool getwindowgeometry --shell "$dialog")"
  create_folder_button_read="the chooser ${WIDTH}x$HEIGHT could not be read"
  import -window "$dialog" -depth 8 "ppm:$scratch/chooser.ppm" 2>/dev/null || return 1
  rows=$(convert "$scratch/chooser.ppm" -crop "20x$((HEIGHT / 3))+$((WIDTH - 35))+0" +repage \
    -colorspace Gray -threshold 40% txt:- | awk -F'[,:]' '/#000000/ {print $2}' | sort -nu)
  create_folder_button_read="the chooser ${WIDTH}x$HEIGHT, dark rows at its right edge:"
  create_folder_button_read+=" $(head -c 300 <<<"$rows" | tr '\n' ' ')"
  [ -n "$rows" ] || return 1
  first=$(head -n 1 <<<"$rows")
  last=$(awk -v first="$first" '$1 <= first + 24' <<<"$rows" | tail -n 1)
  # Below the name field, an icon's height, and light for some rows after it.
  [ "$first" -ge 30 ] && [ $((last - first)) -ge 8 ] &&
    [ -z "$(awk -v last="$last" '$1 > last && $1 <= last + 8' <<<"$rows")" ] || return 1
  button_x=$((WIDTH - 25))
  button_y=$(((first + last) / 2))
  local seen="$WIDTH $HEIGHT $button_y"
  [ "$seen" = "$create_folder_button_seen" ] || { create_folder_button_seen=$seen; return 1; }
}

# below_create_folder FILE: the chooser's area below and left of Create Folder's button (where
# its popover shows, beside where the button's tooltip would), into FILE.
below_create_folder() {
  import -window "$dialog" -depth 8 "ppm:$scratch/below.ppm" 2>/dev/null &&
    convert "$scratch/below.ppm" -crop "190x60+$((button_x - 295))+$((button_y + 35))" +repage \
      "ppm:$1"
}

# create_folder_then_save DELAY N: File / Save Logfile; a click on Create Folder opens its
# popover, the folder's name madeN is typed and Return pressed right after its last key; DELAY
# seconds later (the X server repeating held keys) the file's name savedN.html is typed, Return
# right after it, and the line "say after folder N" begun 40 ms later. The folder is made, the
# log saved in it under the name as typed and nothing else made, and the line reaches the server
# whole.
create_folder_then_save() {
  local delay=$1 n=$2 folder="made$2" name="saved$2.html" made what
  create_folder_button_seen=
  mark=$(record_mark)
  open_save_logfile
  dialog_takes_keyboard "Save Logfile"
  wait_until create_folder_button || {
    keep_on_failure "$scratch/chooser.ppm"
    fail "under $wm_name Save Logfile showed no Create Folder; last read: $create_folder_button_read" \
      "(its image stays in $scratch/chooser.ppm)"
  }
  below_create_folder "$scratch/below_before.ppm" || fail "the chooser could not be read"
  xdotool mousemove --window "$dialog" "$button_x" "$button_y" click 1
  popover_shows() {
    require_client_running "while Create Folder's popover was to show"
    below_create_folder "$scratch/below_now.ppm" || return 1
    [ "$(compare -metric AE "$scratch/below_before.ppm" "$scratch/below_now.ppm" null: 2>&1 |
      cut -d ' ' -f 1)" -gt 1000 ]
  }
  wait_until popover_shows || fail "under $wm_name a click on Create Folder showed no popover"
  folder_then_file() {
    xdotool type --delay 20 -- "$folder"
    xset r on
    xdotool key Return
    sleep "$delay"
    xdotool type --delay 5 -- "${name:0:1}"
    xset r off
    xdotool type --delay 5 -- "${name:1}"
    return_then_line 0.04 "say after folder $n"
  }
  what="with '$name' typed $delay s after Return made the folder '$folder' and a line begun"
  what+=" 40 ms after its own Return"
  typed_line_arrives "$what" "say after folder $n" "" folder_then_file
  made=$(cd "$HOME/.Quellmoor" && find . \( -path "./made$n*" -o -path "./saved$n*" \) |
    sort | tr '\n' ' ')
  [ "$made" = "./$folder ./$folder/$name " ] ||
    fail "under $wm_name $what, the chooser made '$made', not './$folder ./$folder/$name'"
  wait_until dialog_gone "Save Logfile" || fail "'Save Logfile' stayed up after Return"
}

# The session of the tests below: after the login the server holds until the test lets it go on
# (go_on); then it asks for a password twice, and ends each prompt once the secret typed at a
# dialog has come.
dialog_session=(
  "hold"
  'text Password: \xff\xfe\x01'
  "send kvp key=uuid kvalue=prompt-chooser"
  'await pw chooser rest\n'
  'text \xff\xfd\x01Password accepted.\n'
  'text Password: \xff\xfe\x01'
  "send kvp key=uuid kvalue=prompt-logoff"
  'await pw logoff rest\n'
  'text \xff\xfd\x01Password accepted.\n'
  "send kvp key=uuid kvalue=prompts-over"
)
go_on() { kill -USR1 "${server_pid_of[main]}"; }

# keys_at_dialogs_edges: in the session above (the client started with it), Save Logfile answered
# with Return and the next line begun 40 ms and 200 ms later, Return pressed once the chooser has
# taken in the name and right after it; the question whether to replace a file answered with
# Return, Space, Enter and Escape keeps the file; Escape held at "Save Logfile" and
# at "Logoff Warning" with a line half typed, and at a password prompt with a secret half typed.
keys_at_dialogs_edges() {
  type_line "//debuglevel 2"
  save_logfile_then_type 0.04 1
  save_logfile_then_type 0.2 2
  save_logfile_then_type 0.04 3 at-once
  save_logfile_then_type 0.2 4 at-once
  keep_existing_file Return 0.04 1
  keep_existing_file space 0.2 2
  keep_existing_file KP_Enter 0.2 3
  keep_existing_file Escape 0.04 4
  escape_held_keeps_line chooser "Save Logfile" "" open_save_logfile
  escape_held_keeps_line logoff "Logoff Warning" "$quit_check" open_logoff_warning
  go_on
  wait_for_install_id prompt-chooser
  escape_held_keeps_secret chooser "Save Logfile" "" open_save_logfile_by_mouse
  wait_for_install_id prompt-logoff
  escape_held_keeps_secret logoff "Logoff Warning" "$quit_check" open_logoff_warning
  wait_for_install_id prompts-over
}

# asked_to_replace FILE: the player's file FILE exists (in the settings folder); File / Save
# Logfile, its name typed and Return right after: the chooser asks whether to replace it, and
# the question takes the keyboard; its id lands in $question. The file's bytes are kept in
# $scratch/FILE.before.
asked_to_replace() {
  local folder="$HOME/.Quellmoor"
  printf "the player's own file %s\n" "$1" >"$folder/$1"
  cp "$folder/$1" "$scratch/$1.before"
  open_save_logfile
  dialog_takes_keyboard "Save Logfile"
  xdotool type --delay 20 -- "$1"
  xdotool key Return
  question_takes_keyboard "$dialog" "$1"
  question=$(xdotool getwindowfocus)
}

# replace_by_click_then_type N: asked whether to replace replacedN.txt, the player clicks Replace
# (the right half of the question's row of buttons, at its bottom), and the line "say after
# replacing N" is begun 40 ms later, the X server repeating held keys. The file holds the log
# now, Save Logfile is gone, and the line reaches the server whole.
replace_by_click_then_type() {
  local n=$1 file="replaced$1.txt" WIDTH= HEIGHT= X= Y= SCREEN= WINDOW=
  mark=$(record_mark)
  asked_to_replace "$file"
  eval "$(xdotool getwindowgeometry --shell "$question")"
  click_then_line() {
    xset r on
    xdotool mousemove --window "$question" $((WIDTH * 3 / 4)) $((HEIGHT - 16)) click 1
    sleep 0.04
    xdotool type --delay 5 -- "${1:0:1}"
    xset r off
    xdotool type --delay 5 -- "${1:1}"
    xdotool key Return
  }
  typed_line_arrives "with a line begun 40 ms after a click on Replace" "say after replacing $n" "" \
    click_then_line "say after replacing $n"
  ! cmp -s "$scratch/$file.before" "$HOME/.Quellmoor/$file" ||
    fail "under $wm_name a click on Replace left '$file' as it was"
  wait_until dialog_gone "Save Logfile" || fail "'Save Logfile' stayed up after Replace"
}

# answer_then_escape KEY DELAY N: asked whether to replace keptN.txt, KEY answers (it keeps the
# file, and the chooser stays up for another name), Escape follows DELAY ms later (both in one
# call, the X server repeating held keys), and then the line "say after escaping N": the Escape
# reaches the chooser, which goes, the file keeps its bytes, nothing else is saved, and the line
# reaches the server whole (never the chooser's name field).
answer_then_escape() {
  local key=$1 delay=$2 n=$3 file="escaped$3.txt" saved
  mark=$(record_mark)
  asked_to_replace "$file"
  answer_escape_line() {
    xset r on
    xdotool key --delay "$delay" "$key" Escape
    xset r off
    xdotool type --delay 5 -- "$1"
    xdotool key Return
  }
  typed_line_arrives "with Escape $delay ms after $key answered whether to replace '$file'" \
    "say after escaping $n" "" answer_escape_line "say after escaping $n"
  cmp -s "$scratch/$file.before" "$HOME/.Quellmoor/$file" ||
    fail "under $wm_name $key answering whether to replace '$file' replaced it"
  # (Anything the line's keys saved from the chooser has "escaping" in its name.)
  saved=$(cd "$HOME/.Quellmoor" && ls -d escaped"$n"* ./*escaping* 2>/dev/null | tr '\n' ' ' ||
    true)
  [ "$saved" = "$file " ] ||
    fail "under $wm_name with Escape $delay ms after $key, the files are '$saved', not '$file'"
  wait_until dialog_gone "Save Logfile" || fail "'Save Logfile' stayed up after Escape"
}

# save_logfile_typed_through N: File / Save Logfile, then at 5 ms a key the name typedN.html, and
# in one call Return and the line "say right after N": the log is saved under the name, and the
# line, its first letter typed as the chooser goes, reaches the server whole.
save_logfile_typed_through() {
  local n=$1 name="typed$1.html" saved
  mark=$(record_mark)
  open_save_logfile
  dialog_takes_keyboard "Save Logfile"
  name_return_line() {
    xset r on
    xdotool type --delay 5 -- "$name"
    xdotool key --delay 5 Return type --delay 5 -- "$1"
    xset r off
    xdotool key Return
  }
  typed_line_arrives "with a line typed right after the name and Return saved the log" \
    "say right after $n" "" name_return_line "say right after $n"
  saved=$(cd "$HOME/.Quellmoor" && ls -d typed"$n"* 2>/dev/null | tr '\n' ' ')
  [ "$saved" = "$name " ] ||
    fail "under $wm_name with a line typed right after the name, the log was saved as '$saved'"
  wait_until dialog_gone "Save Logfile" || fail "'Save Logfile' stayed up after Return"
}

# keys_at_questions_edges: the question whether to replace a file answered by a click on
# Replace, and by keypad Enter, Return and Space each followed by Escape 0 to 15 ms later; a line
# typed right after Save Logfile's name and Return, three times.
keys_at_questions_edges() {
  replace_by_click_then_type 1
  answer_then_escape KP_Enter 0 1
  answer_then_escape Return 15 2
  answer_then_escape space 8 3
  save_logfile_typed_through 1
  save_logfile_typed_through 2
  save_logfile_typed_through 3
}
