// Where an input event was typed: the side of the prompt and the window's edges when it was typed
// (toolkit/keyboard/prompt_edges.h), and the paste that held it back while it waited for the
// selection's owner (get_clipboard_data). A control asks it as it takes the event, so that a key
// typed on one side of an edge is never taken on the other.
//
// Threads: GUI thread only.
#pragma once

#include "toolkit/keyboard/held_presses.h"

class wxWindow;

// Where the input event being handled by within (a control of the window) was typed. A key event
// that the program made itself, or any other event, is typed now.
input_origin vesk_keyboard_origin(wxWindow *within);

// A paste is about to wait for the selection's owner: its number, and the listener that keeps
// where each press it holds back was typed (get_clipboard_data).
held_input_listener *vesk_keyboard_paste_begins(int *paste);
