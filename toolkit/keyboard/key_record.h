// The program's one record of the player's presses (toolkit/keyboard/held_presses.h), from which
// every key's route is decided: an event typed now is typed for the window its press goes to
// (toolkit/keyboard/key_route.h), at that window's prompt and edges; and when the keyboard comes
// back from another program, the keys that are down are the X server's word.
//
// Threads: GUI thread only.
#pragma once

#include "toolkit/keyboard/held_presses.h"

class wxKeyEvent;

vesk_held_presses &vesk_key_record();

// Keeps in the record only the keys that the X server says are down now: a key released while
// another program had the keyboard was never seen to go up here, and pressed again it is a new
// press, not the old one still held.
void vesk_key_record_keep_keys_down_now();

// The key of this press has done its work (the Enter of a secret): the presses it repeats while
// held go nowhere. Its release ends that.
void vesk_keyboard_key_spent(const wxKeyEvent &event);

// For tests: whether a physical key (X key code) is down, as the X server would say when the
// keyboard comes back (null: ask the X server).
void vesk_keyboard_key_state_for_tests(int (*is_down)(unsigned key));
