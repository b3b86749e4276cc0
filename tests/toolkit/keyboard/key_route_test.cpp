// Each route a key can take, by the rules alone: a press, a repeat and a release, for the windows
// as the program may find them when the key comes.
#include "toolkit/keyboard/key_route.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The program's windows: the main window (home), a dialog of it, a question of the dialog, an
// output-only frame, and a window of another watch (null).
struct windows {
  key_window home, dialog, question, output;
  windows() {
    home.role = key_window::HOME;
    output.role = key_window::OUTPUT_ONLY;
    for (key_window *w : {&home, &dialog, &question, &output}) w->shown = true;
    dialog.owner = &home;
    question.owner = &dialog;
    home.edges = 4;
    dialog.edges = 2;
  }
};

std::string name_of(const windows &w, const key_window *window) {
  if (!window) return "as sent";
  if (window == &w.home) return "home";
  if (window == &w.dialog) return "dialog";
  if (window == &w.question) return "question";
  if (window == &w.output) return "output";
  return "?";
}

// The route as a word: "home", "held at dialog", "nowhere", "nowhere (repeat stopped)".
std::string route_of(const windows &w, const key_route &route) {
  switch (route.action) {
    case key_route::DELIVER: return name_of(w, route.window);
    case key_route::HOLD: return "held at " + name_of(w, route.window);
    case key_route::DROP: return route.stopped_repeat ? "nowhere (repeat stopped)" : "nowhere";
  }
  return "?";
}

struct press_case {
  const char *what;
  void (*set_up)(windows &);
  key_window windows::*target;  // null: a window not watched
  bool modifier;
  const char *route;
};

// A new press goes to the window that holds the keyboard, or to where the keyboard goes after it.
TEST(KeyRoute, ANewPressGoesWhereTheKeyboardIsOrGoesNext) {
  const press_case cases[] = {
      {"to the window that takes it", [](windows &) {}, &windows::dialog, false, "dialog"},
      {"to the home window", [](windows &) {}, &windows::home, false, "home"},
      {"to an output-only frame: home", [](windows &) {}, &windows::output, false, "home"},
      {"to an output-only frame while home is hidden: as sent",
       [](windows &w) { w.home.shown = false; }, &windows::output, false, "as sent"},
      {"to a window not watched (a menu of another library): as sent", [](windows &) {}, nullptr,
       false, "as sent"},
      {"to a dialog that has hidden: home", [](windows &w) { w.dialog.shown = false; },
       &windows::dialog, false, "home"},
      {"to a question that has gone: its dialog, which still takes keys",
       [](windows &w) { w.question.shown = false; }, &windows::question, false, "dialog"},
      {"to a question that has gone, its dialog too: home",
       [](windows &w) { w.question.shown = w.dialog.shown = false; }, &windows::question, false,
       "home"},
      {"to a question destroyed: its dialog", [](windows &w) { w.question.destroyed = true; },
       &windows::question, false, "dialog"},
      {"to a dialog that has answered and still shows: held until it goes",
       [](windows &w) { w.dialog.answered = true; }, &windows::dialog, false, "held at dialog"},
      {"to a dialog that is deciding its answer: held",
       [](windows &w) { w.dialog.deciding = true; }, &windows::dialog, false, "held at dialog"},
      {"to a question that has gone while its dialog decides: held at the dialog",
       [](windows &w) {
         w.question.shown = false;
         w.dialog.deciding = true;
       },
       &windows::question, false, "held at dialog"},
      {"a modifier to an answered dialog: never held",
       [](windows &w) { w.dialog.answered = true; }, &windows::dialog, true, "home"},
      {"a modifier to an output-only frame: home", [](windows &) {}, &windows::output, true,
       "home"},
  };
  for (const press_case &c : cases) {
    SCOPED_TRACE(c.what);
    windows w;
    c.set_up(w);
    key_event e;
    e.target = c.target ? &(w.*c.target) : nullptr;
    e.modifier = c.modifier;
    EXPECT_EQ(route_of(w, route_key(e, &w.home)), c.route);
  }
}

// A new press is typed at the edges of the window it goes to; one that a paste held back, at the
// edges it was typed at.
TEST(KeyRoute, ANewPressIsTypedAtItsWindowsEdges) {
  windows w;
  key_event e;
  e.target = &w.home;
  EXPECT_EQ(route_key(e, &w.home).edge, 4);
  e.typed_edge = 3;
  EXPECT_EQ(route_key(e, &w.home).edge, 3);
  e.target = &w.output;
  e.typed_edge = -1;
  EXPECT_EQ(route_key(e, &w.home).edge, 4);
}

struct held_case {
  const char *what;
  void (*set_up)(windows &, key_down &);
  key_window windows::*target;  // where the X server sends the repeat or the release
  int typed_edge;
  const char *repeat;
  const char *release;
};

// A key's repeats and its release belong to the window its press went to, on its side of the
// edges; a press once another key has gone down after it is pressed anew.
TEST(KeyRoute, RepeatsAndTheReleaseBelongToWhereThePressWent) {
  const held_case cases[] = {
      {"held in the dialog", [](windows &, key_down &) {}, &windows::dialog, -1, "dialog",
       "dialog"},
      {"held in home, typed through an output-only frame", [](windows &w, key_down &d) {
         d.window = &w.home;
         d.edge = 4;
       },
       &windows::output, -1, "home", "home"},
      {"its dialog has hidden (Escape closed it); the keyboard is home",
       [](windows &w, key_down &) { w.dialog.shown = false; }, &windows::home, -1, "nowhere",
       "nowhere"},
      {"its dialog has hidden; the key still comes to it",
       [](windows &w, key_down &) { w.dialog.shown = false; }, &windows::dialog, -1, "nowhere",
       "nowhere"},
      {"its dialog has answered and still shows",
       [](windows &w, key_down &) { w.dialog.answered = true; }, &windows::home, -1, "nowhere",
       "nowhere"},
      {"its dialog was destroyed", [](windows &w, key_down &) { w.dialog.destroyed = true; },
       &windows::home, -1, "nowhere", "nowhere"},
      {"its dialog is deciding its answer",
       [](windows &w, key_down &) { w.dialog.deciding = true; }, &windows::dialog, -1,
       "held at dialog", "held at dialog"},
      {"held in home when the dialog took the keyboard", [](windows &w, key_down &d) {
         d.window = &w.home;
         d.edge = 4;
       },
       &windows::dialog, -1, "nowhere (repeat stopped)", "home"},
      {"an edge passed there (a prompt came)", [](windows &w, key_down &) { w.dialog.edges = 3; },
       &windows::dialog, -1, "nowhere (repeat stopped)", "dialog"},
      {"an edge passed, the repeat held back by a paste from before it",
       [](windows &w, key_down &) { w.dialog.edges = 3; }, &windows::dialog, 2, "dialog",
       "dialog"},
      {"the repeat held back by a paste from after an edge", [](windows &, key_down &) {},
       &windows::dialog, 3, "nowhere (repeat stopped)", "dialog"},
      {"spent (the Enter of a secret)", [](windows &, key_down &d) { d.spent = true; },
       &windows::dialog, -1, "nowhere (repeat stopped)", "dialog"},
      {"its press went by another's rules", [](windows &, key_down &d) { d.window = nullptr; },
       &windows::dialog, -1, "as sent", "as sent"},
      // The X server repeats only the key pressed last: a press after another key went down is
      // the key pressed anew, its release unseen (it went to another program).
      {"another key went down after it, its dialog destroyed; the keyboard is home",
       [](windows &w, key_down &d) {
         w.dialog.destroyed = true;
         d.repeats_over = true;
       },
       &windows::home, -1, "home", "nowhere"},
      {"another key went down after it, its dialog shown",
       [](windows &, key_down &d) { d.repeats_over = true; }, &windows::dialog, -1, "dialog",
       "dialog"},
      {"another key went down after it, the keyboard taken by another dialog since",
       [](windows &w, key_down &d) {
         d.window = &w.home;
         d.edge = 4;
         d.repeats_over = true;
       },
       &windows::dialog, -1, "dialog", "home"},
  };
  for (const held_case &c : cases) {
    SCOPED_TRACE(c.what);
    windows w;
    key_down down;
    down.window = &w.dialog;
    down.edge = 2;
    c.set_up(w, down);
    key_event e;
    e.down = &down;
    e.target = &(w.*c.target);
    e.typed_edge = c.typed_edge;
    EXPECT_EQ(route_of(w, route_key(e, &w.home)), c.repeat) << "repeat";
    e.press = false;
    e.typed_edge = -1;
    EXPECT_EQ(route_of(w, route_key(e, &w.home)), c.release) << "release";
  }
}

// A release kept back while its key went down again (the chooser deciding as the Return that
// answers its question went down) comes before the press the record holds: it ends nothing, and
// the repeats of that press still belong where it went (before: taken as its release, the record
// was cleared and the repeats of the question's Return reached the chooser as new presses, which
// asked the question again).
TEST(KeyRoute, AReleaseKeptBackFromBeforeAPressEndsNothing) {
  windows w;
  key_down down;
  down.window = &w.dialog;
  down.edge = 2;
  key_event e;
  e.press = false;
  e.down = &down;
  e.target = &w.home;
  e.before_press = true;
  EXPECT_EQ(route_of(w, route_key(e, &w.home)), "nowhere");
  w.dialog.answered = true;
  e.press = true;
  e.before_press = false;
  EXPECT_EQ(route_of(w, route_key(e, &w.home)), "nowhere") << "the repeat after it";
}

// A release whose press was never seen (typed while another program had the keyboard) goes as
// GTK sends it; one for a dialog that is taking its answer waits there, behind the press that
// waits there.
TEST(KeyRoute, AReleaseWithoutItsPressGoesAsSentOrWaitsBehindIt) {
  windows w;
  key_event e;
  e.press = false;
  e.target = &w.dialog;
  EXPECT_EQ(route_of(w, route_key(e, &w.home)), "as sent");
  w.dialog.deciding = true;
  EXPECT_EQ(route_of(w, route_key(e, &w.home)), "held at dialog");
  w.dialog.deciding = false;
  w.dialog.answered = true;
  EXPECT_EQ(route_of(w, route_key(e, &w.home)), "held at dialog");
}

}  // namespace
