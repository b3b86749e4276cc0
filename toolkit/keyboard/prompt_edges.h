// A password prompt coming or going in a window is an edge of that window's keys (the keys down
// there repeat no further), and the prompt's number is the side that input typed there is typed
// on (toolkit/keyboard/held_presses.h: prompt_side).
//
// Threads: GUI thread only.
#pragma once

class wxWindow;
struct key_window;

// A password prompt comes (comes 1) or goes (0) in the window of within: an edge of that window.
// The prompt's number (key_window::side: the edges when it came), or 0 when it goes.
int vesk_keyboard_prompt_edge(wxWindow *within, int comes);

// The rules of the top-level window of within (a control of it), where its prompts and edges are
// counted: that of a control in no top-level window yet is one of its own.
key_window *vesk_prompt_window_of(wxWindow *within);
