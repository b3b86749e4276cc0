// Sample game text for the text benchmarks: about 70 printable characters a line, two or three
// colour changes, as a fight and a room description look. Five lines that repeat.
#pragma once

inline const char *bench_game_line(int i) {
  static const char *const samples[] = {
      "\x1b[1m\x1b[31mThe troll\x1b[0m hits you \x1b[1m\x1b[33mvery hard\x1b[0m with its "
      "club, you reel!\n",
      "\x1b[32mYou slash the troll.\x1b[0m It looks \x1b[2m\x1b[36mbadly\x1b[0m wounded and "
      "is bleeding.\n",
      "\x1b[36mThe Old Mill\x1b[0m - a wheel turns slowly in the stream; exits: north, east.\n",
      "Gunther says, 'The road to the south is closed, mind the wolves at night.'\n",
      "\x1b[1m\x1b[35m[chat]\x1b[0m Mira: anyone up for the crypt run? need a healer, "
      "pst\n",
  };
  return samples[i % 5];
}
