// The record of the player's presses from which the route of every key is decided
// (toolkit/keyboard/key_route.h):
// - each key that is down, from its press to its release: the window its press went to and the
//   edges that window's keys had passed then (a window's coming and going, the keyboard leaving
//   it, a password prompt's coming and going there are all edges of the same count);
// - the key and button presses that a paste holds back while it waits for the selection's owner
//   (get_clipboard_data), each with where it was typed: the side of the prompt and the edges of
//   the window that the event was sent to, which the prompt's coming or going meanwhile does not
//   change.
//
// Threads: GUI thread only.
#pragma once

#include <deque>
#include <map>

#include "toolkit/clipboard.h"
#include "toolkit/keyboard/key_route.h"

// Which line input is typed for: the line that shows, or the secret of one hidden prompt. The
// line that shows is one line throughout (a prompt sets it aside and brings it back), while each
// prompt has a secret of its own.
struct prompt_side {
  // 0: the line that shows; otherwise the prompt's number (key_window::side).
  int prompt = 0;
  bool operator==(const prompt_side &other) const { return prompt == other.prompt; }
  bool operator!=(const prompt_side &other) const { return prompt != other.prompt; }
};

// Where an input event was typed: its side; the edges of its window then; and the paste that held
// it back first (pastes count from 1; 0 for an event that no paste held).
struct input_origin {
  prompt_side side;
  int edge = 0;
  int paste = 0;
};

// An input event as the display delivered it, which tells it from every other: its type, time,
// key value or button, physical key and modifiers.
struct delivered_input {
  int type = 0;
  unsigned time = 0;
  unsigned code = 0;
  unsigned hardware = 0;
  unsigned state = 0;
  bool operator==(const delivered_input &other) const;
};

// The identity of a key press or release or of a button press (1), or 0 for another event.
int delivered_input_of(const GdkEvent *event, delivered_input *out);

class vesk_held_presses : public held_input_listener {
 public:
  virtual ~vesk_held_presses() = default;

  // The keys that are down, by their physical key (the X key code).
  const key_down *down(unsigned key) const;
  // A press of a key that was not down went to window (null: by GTK's own rules), typed at edge.
  void pressed(unsigned key, key_window *window, int edge, unsigned time);
  void released(unsigned key) { keys_down.erase(key); }
  // A key that no modifier is went down (seen once, as the X server sent it): the repeats of every
  // other key down are over, as the X server repeats only the key pressed last.
  void went_down(unsigned key);
  // The key has done its work: it repeats nowhere until it is released.
  void spend(unsigned key);
  // Keeps only the keys that are down by is_down (the X server's word, when the keyboard comes
  // back from another program: a key released there was never seen to go up here).
  template <class Down>
  void keep_only(Down is_down) {
    for (auto it = keys_down.begin(); it != keys_down.end();)
      it = is_down(it->first) ? std::next(it) : keys_down.erase(it);
  }
  // Window is about to be destroyed: the keys whose press went there keep nowhere to go.
  void window_destroyed(key_window *window, key_window *gone_for_good);

  // A paste begins to wait: the presses it holds back are its own, those held again by it keep
  // the paste that held them first. Its number.
  int begin_paste() { return ++pastes; }
  // The origin of an input event: a press held earlier by a paste, with every press held before
  // it taken off the record (those were handled before it, or went elsewhere); any other event
  // is typed now (origin_now), held by no paste, and means that every held press has been
  // handled. Asked again for the same press, the same answer.
  input_origin take(const GdkEvent *event);
  void input_held(const GdkEvent *event) override;

 protected:
  // Where an event typed now is typed: the side and edges of the window it goes to.
  virtual input_origin origin_now(const GdkEvent *event) = 0;

 private:
  // The record of a key or button press (1), or 0 for another event.
  static int press_of(const GdkEvent *event, delivered_input *out);
  struct held_press {
    delivered_input key;
    input_origin origin;
  };
  std::map<unsigned, key_down> keys_down;
  std::deque<held_press> presses;
  int pastes = 0;
};
