# Keys typed while the game checks a password (sourced after game_server.bash, and
# window_manager.bash for a test under a window manager): a line typed at once after the secret's
# Enter is dropped unseen when the server answers, and the main display says how many keys were
# dropped, not what they were; Up and Down count as every other key, as they did nothing at the
# prompt either. The X server repeats held keys while they are typed, as a player's does.

# The test server's session for keys_while_password_checked, one line of its script an element:
# the secret's Enter is answered once F5 (which the game may read at its prompt) comes after the
# keys typed meanwhile, and an install id comes right behind each prompt and each end of one.
password_checked_session=(
  'await f05\n'
  'text Password: \xff\xfe\x01'
  'send kvp key=uuid kvalue=checked-prompt'
  'await pwA\n'
  'await f05\n'
  'text \xff\xfd\x01Password accepted.\n'
  'send kvp key=uuid kvalue=checked-prompt-over'
  'await look\n'
  'await f05\n'
  'text Password: \xff\xfe\x01'
  'send kvp key=uuid kvalue=arrows-prompt'
  'await pwB\n'
  'await f05\n'
  'text \xff\xfd\x01Password accepted.\n'
  'send kvp key=uuid kvalue=arrows-prompt-over'
  'await look again\n'
)

# expect_sent LINE: waits (bounded) until the client has sent LINE after what it sent so far
# ($sent, the packets' texts as wait_for_sent takes them).
sent=
expect_sent() {
  sent+=${sent:+$'\n'}"$1"'\n'
  wait_for_sent "$sent"
}

# keys_while_password_checked: the session's prompts come once the client is at
# password_checked_session in its server's script, its main window holding the keyboard.
keys_while_password_checked() {
  xdotool key F5
  expect_sent f05
  wait_for_install_id checked-prompt
  type_line "pwA"
  expect_sent "pwA"
  xset r on
  xdotool type --delay 5 -- "look north"
  xset r off
  xdotool key F5
  expect_sent f05
  wait_for_install_id checked-prompt-over
  type_line "look"
  expect_sent "look"
  wait_for_main_display ">look<"
  grep -qxF "10 keys typed while the password was being checked were dropped." <<<"$main_display" ||
    fail "under ${wm_name:-no window manager}: the main display does not say that the keys typed" \
      "after the secret were dropped: $main_display"
  ! grep -qF "north" <<<"$main_display" ||
    fail "under ${wm_name:-no window manager}: the main display shows the keys typed after the" \
      "secret: $main_display"

  xdotool key F5
  expect_sent f05
  wait_for_install_id arrows-prompt
  type_line "pwB"
  expect_sent "pwB"
  xset r on
  xdotool key --delay 5 Up x Down
  xset r off
  xdotool key F5
  expect_sent f05
  wait_for_install_id arrows-prompt-over
  type_line "look again"
  expect_sent "look again"
  wait_for_main_display_rather "3 keys typed while the password was being checked were dropped." \
    "1 key typed while the password was being checked was dropped." \
    "under ${wm_name:-no window manager}: Up and Down typed after the secret were not counted"
}
