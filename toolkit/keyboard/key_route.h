// Where a key goes: the rules, each written once with its reason. Every key event of the program
// (a press, the presses that a held key repeats, a release) is given to route_key before any
// window sees it (toolkit/keyboard/key_snooper.h carries the answer out), and the answer
// follows from three things alone:
// - the key's own record (toolkit/keyboard/held_presses.h): whether it is down, and if so the
//   window its press went to and the edges that window's keys had passed then;
// - the window that holds the keyboard now: the one the X server gave the event to, or the
//   holder of a grab (a modal chooser, a menu), as GTK would deliver it;
// - the side of a prompt the key was typed on, counted as that window's edges.
//
// The player types for the window they see holding the keyboard, and a window that has taken
// its answer is gone for the keyboard. So:
// - A new press goes to the window that holds the keyboard now, or, where that one takes no keys
//   of its own or has gone, to where the keyboard goes after it (see press_window_now).
// - A key is pressed anew, not repeated, once another key has gone down after it: the X server
//   repeats only the key pressed last.
// - A key's repeats and its release belong to the window its press went to, on the side of the
//   edges where it went down: once that window has gone or answered, the keyboard has left it,
//   or an edge has passed there (a prompt came or went, the keyboard left and came back), the
//   key has done there all it was pressed for, and they go nowhere.
// - A window that is taking its answer holds on to the keys that come for it meanwhile, until it
//   has answered or not: they were typed after the answering key, and belong to where the
//   keyboard goes after the answer, unless no answer came of it.
//
// Threads: any (plain data); the program uses it on the GUI thread.
#pragma once

// A top-level window of the program as the rules see it.
struct key_window {
  enum role_kind {
    // Takes keys of its own: a dialog, a chooser, a question of one, a menu.
    TAKES_KEYS,
    // The keyboard's home: the main window, whose command line takes what the player types.
    HOME,
    // Shows output only (a popup window, the automap's frame): the keys typed there are the home
    // window's.
    OUTPUT_ONLY,
  };
  role_kind role = TAKES_KEYS;
  // It is mapped and can be seen.
  bool shown = false;
  // It has been destroyed: nothing is delivered to it any more.
  bool destroyed = false;
  // It has given its answer and waits to be hidden (a chooser whose modal loop still runs): it
  // is gone for the keyboard, but a key sent to another window now would still reach it through
  // its grab.
  bool answered = false;
  // It was asked for its answer and is still finding out whether it can give it (a file chooser
  // looks at the file named before it answers, and may ask a question first), or a button pressed
  // from the keyboard has set it to work that the keys after it depend on (a file chooser makes a
  // folder and goes there).
  bool deciding = false;
  // The edges its keys have passed: the keyboard leaving it, it hiding or answering, a prompt
  // coming or going there. A key's repeats belong to the edges at its press.
  int edges = 0;
  // The prompt that stands there: its number (the edges when it came), or 0 while none does.
  int side = 0;
  // The window it belongs to (a chooser's question: the chooser; a dialog: the main window), or
  // null.
  key_window *owner = nullptr;
};

// A key that is down, from its press to its release.
struct key_down {
  // The window its press went to (null: GTK's own rules took it, to a window not watched).
  key_window *window = nullptr;
  // That window's edges when it was typed.
  int edge = 0;
  // It has done its work (the Enter of a secret): it repeats nowhere.
  bool spent = false;
  // Another key went down after it: the X server repeats only the key pressed last, and never
  // again one pressed before, so its next press is pressed anew (its release went where it was
  // not seen: to another program, while the keyboard was there).
  bool repeats_over = false;
  // The X server's time of its press (milliseconds).
  unsigned time = 0;
};

struct key_event {
  bool press = true;
  // A modifier key on its own (Shift, Control, Alt, the level and lock keys): it only changes
  // what other keys mean, and is neither recorded nor held.
  bool modifier = false;
  // The window that GTK would deliver it to (null: one not watched).
  key_window *target = nullptr;
  // The key's record, when it is down: a press is then a repeat, unless the record says its
  // repeats are over.
  const key_down *down = nullptr;
  // For a release: it came before the press the record holds (kept back for a window that was
  // deciding while the key went down again elsewhere), so it is the release of an earlier press.
  bool before_press = false;
  // For a press that a paste held back: the edges of the window it was typed for when it was
  // typed (-1: typed now).
  int typed_edge = -1;
};

struct key_route {
  enum action_kind {
    // To window (null: as GTK would, where it was sent).
    DELIVER,
    // Kept back, in its order, and routed again once holder has settled.
    HOLD,
    // Nowhere.
    DROP,
  };
  action_kind action = DELIVER;
  key_window *window = nullptr;
  // For DELIVER to a window: the edges it was typed at, which a new press's record keeps.
  int edge = 0;
  // For a DROP: 1 when a repeat stopped (its window's keys changed since it went down), for the
  // debug log.
  int stopped_repeat = 0;
};

// The window a press typed now goes to, given the window the X server sent it to (see the
// header's opening), or null for GTK's own rules.
key_window *press_window_now(key_window *target, key_window *home);

key_route route_key(const key_event &event, key_window *home);
