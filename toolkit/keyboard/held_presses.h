// The key and button presses that a paste holds back while it waits for the selection's owner
// (see get_clipboard_data), each with the side of the hidden prompts that it was typed for: the
// command line hands each press, once it comes to be handled, to the side it was typed on, which
// the prompt's coming or going meanwhile does not change.
//
// Threads: GUI thread only.
#pragma once

#include <deque>

#include "toolkit/clipboard.h"

// Which line input is typed for: the line that shows, or the secret of one hidden prompt. The
// line that shows is one line throughout (a prompt sets it aside and brings it back), while each
// prompt has a secret of its own.
struct prompt_side {
  // 0: the line that shows; otherwise the prompt's number, counting from 1.
  int prompt = 0;
  bool operator==(const prompt_side &other) const { return prompt == other.prompt; }
  bool operator!=(const prompt_side &other) const { return prompt != other.prompt; }
};

// Where an input event was typed: its side; the edges of the prompts passed before it (each
// prompt's coming and its going); and the paste that held it back first (pastes count from 1; 0
// for an event that no paste held).
struct input_origin {
  prompt_side side;
  int edge = 0;
  int paste = 0;
};

class vesk_held_presses : public held_input_listener {
 public:
  // The side that input taken from the display from now on is typed for, and the edges passed.
  void set_now(prompt_side side, int edge) {
    side_now = side;
    edge_now = edge;
  }
  // A paste begins to wait: the presses it holds back are its own, those held again by it keep
  // the paste that held them first. Its number.
  int begin_paste() { return ++pastes; }
  // The origin of the input event being handled (GTK's current event), taken off the record: a
  // press held earlier goes, with every press held before it (those were handled before it, or
  // went elsewhere); any other event is typed now, held by no paste, and means that every held
  // press has been handled. Asked once per event: it changes the record.
  input_origin take_current();
  void input_held(const GdkEvent *event) override;

 private:
  // A press as the display delivered it, which tells it from every other.
  struct press {
    int type = 0;
    unsigned time = 0;
    unsigned code = 0;
    unsigned hardware = 0;
    unsigned state = 0;
    bool operator==(const press &other) const;
  };
  // The record of a key or button press (1), or 0 for another event.
  static int press_of(const GdkEvent *event, press *out);
  struct held_press {
    press key;
    input_origin origin;
  };
  std::deque<held_press> presses;
  prompt_side side_now;
  int edge_now = 0;
  int pastes = 0;
};
