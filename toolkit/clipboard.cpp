#include "toolkit/clipboard.h"

#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/log.h>

#include <gdk/gdkx.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "foundation/library_notify.h"
#include "toolkit/selection_text.h"
#include "toolkit/wx_string_ascii.h"

namespace {

// How long one paste waits, in all, for the program that owns the selection to answer. One that
// is frozen never does, and GTK itself would wait half a minute for each question.
constexpr gint64 SELECTION_WAIT_MICROSECONDS = 2 * G_USEC_PER_SEC;
// How long a text that keeps coming piece by piece is read on, at the most: a large selection
// comes whole in a few seconds even on a busy machine, and an owner that sends a piece now and
// then must not hold the player's keys for ever.
gint64 longest_read_microseconds = 20 * G_USEC_PER_SEC;

void set_reason(char *reason, int reason_size, const char *text) {
  if (reason && reason_size > 0) snprintf(reason, size_t(reason_size), "%s", text);
}

// One question to the selection's owner. GTK answers each exactly once, with the owner's reply
// or, half a minute on, with a failure; a question the paste stopped waiting for is kept here
// until then.
struct selection_question {
  int answered = 0;
  int abandoned = 0;
  // The owner's reply, or failed when there is none (no owner, or the owner refused).
  int failed = 0;
  std::string bytes;
  std::vector<GdkAtom> targets;
};

std::vector<std::unique_ptr<selection_question>> abandoned_questions;

void question_answered(GtkClipboard *, GtkSelectionData *data, gpointer user) {
  auto *question = static_cast<selection_question *>(user);
  if (question->abandoned) {
    auto same = [question](const std::unique_ptr<selection_question> &q) {
      return q.get() == question;
    };
    abandoned_questions.erase(
        std::remove_if(abandoned_questions.begin(), abandoned_questions.end(), same),
        abandoned_questions.end());
    return;
  }
  question->answered = 1;
  const gint length = data ? gtk_selection_data_get_length(data) : -1;
  if (length < 0) {
    question->failed = 1;
    return;
  }
  const guchar *bytes = gtk_selection_data_get_data(data);
  if (bytes) question->bytes.assign(reinterpret_cast<const char *>(bytes), size_t(length));
  GdkAtom *targets = nullptr;
  gint count = 0;
  if (gtk_selection_data_get_target(data) == gdk_atom_intern_static_string("TARGETS") &&
      gtk_selection_data_get_targets(data, &targets, &count)) {
    question->targets.assign(targets, targets + count);
    g_free(targets);
  }
}

// While a paste waits for the owner, the player's keys and clicks are held back and handed on
// afterwards in their order: none of them acts before the pasted text is in place, and none
// starts a second paste meanwhile. Everything else goes on: the owner's reply, drawing, timers
// and the game's connection. A long text comes piece by piece (each a new value of the property
// that GDK has it written to); the time of the last piece is noted.
//
// GDK hands every event to one process-wide handler, which may be another's than GTK's own (the
// GUI library puts in its own while it yields), and GDK cannot say which one is in: the hold
// leaves it alone. It takes the input out of GDK's queue before GDK dispatches it instead: a
// source of the main loop that comes before GDK's own has GDK translate whatever the X
// connection brought, keeps the input and puts everything else back, in its order, for GDK to
// dispatch as usual. GDK translates only into an empty queue, and only what has come over the
// connection; so in any pass in which something came, the hold's source is the one dispatched,
// and GDK's own dispatches only what was put back.
// One hold lasts for the whole read, so that each event is held (and told to the listener) once.
class input_hold {
 public:
  explicit input_hold(held_input_listener *listener);
  ~input_hold();
  input_hold(const input_hold &) = delete;
  input_hold &operator=(const input_hold &) = delete;

  gint64 last_piece = 0;

 private:
  struct hold_source {
    GSource source;
    input_hold *hold;
  };
  static input_hold *of(GSource *source) { return reinterpret_cast<hold_source *>(source)->hold; }
  static gboolean prepare(GSource *source, gint *timeout);
  static gboolean check(GSource *source);
  static gboolean dispatch(GSource *source, GSourceFunc, gpointer);
  static int is_input(const GdkEvent *event);
  // Takes every event GDK has ready: the input is kept, the rest put back. The number kept.
  int take_events();
  // 1 when what has come over the connection waits untranslated: GDK holds back translating
  // while it draws a frame (and then dispatches nothing new of its own either).
  int translation_paused() const;

  GdkDisplay *display;
  held_input_listener *listener;
  Display *xdisplay = nullptr;
  GPollFD connection = {};
  GSource *source = nullptr;
  guint32 last_piece_time = 0;
  std::vector<GdkEvent *> held;
};

input_hold::input_hold(held_input_listener *listener)
    : display(gdk_display_get_default()), listener(listener) {
  static GSourceFuncs functions = {prepare, check, dispatch, nullptr, nullptr, nullptr};
  if (!display) return;
  if (GDK_IS_X11_DISPLAY(display)) xdisplay = gdk_x11_display_get_xdisplay(display);
  source = g_source_new(&functions, sizeof(hold_source));
  reinterpret_cast<hold_source *>(source)->hold = this;
  g_source_set_priority(source, G_PRIORITY_HIGH);
  if (xdisplay) {
    connection.fd = ConnectionNumber(xdisplay);
    connection.events = G_IO_IN;
    g_source_add_poll(source, &connection);
  }
  g_source_attach(source, nullptr);
}

input_hold::~input_hold() {
  if (source) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  for (GdkEvent *event : held) {
    gdk_display_put_event(display, event);
    gdk_event_free(event);
  }
}

gboolean input_hold::prepare(GSource *source, gint *timeout) {
  *timeout = -1;
  of(source)->take_events();
  return FALSE;
}

gboolean input_hold::check(GSource *source) {
  input_hold *self = of(source);
  // What came since the poll, or what GDK's own preparation read meanwhile, GDK would translate
  // in its dispatch of this pass.
  const int came = (self->connection.revents & G_IO_IN) ||
                   (self->xdisplay && XEventsQueued(self->xdisplay, QueuedAlready) > 0);
  const int kept = self->take_events();
  if (self->translation_paused()) return FALSE;
  return came || kept > 0;
}

gboolean input_hold::dispatch(GSource *source, GSourceFunc, gpointer) {
  of(source)->take_events();
  return G_SOURCE_CONTINUE;
}

int input_hold::is_input(const GdkEvent *event) {
  switch (event->type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
    case GDK_DELETE:
      return 1;
    default:
      return 0;
  }
}

int input_hold::take_events() {
  // Read now whatever the server has sent, so that the connection's poll is quiet again even
  // while GDK does not translate.
  if (xdisplay) XPending(xdisplay);
  std::vector<GdkEvent *> others;
  int kept = 0;
  while (GdkEvent *event = gdk_display_get_event(display)) {
    if (is_input(event)) {
      if (listener && (event->type == GDK_KEY_PRESS || event->type == GDK_BUTTON_PRESS))
        listener->input_held(event);
      held.push_back(event);
      kept++;
      continue;
    }
    // A piece put back is seen again until GDK dispatches it: its time tells the pieces apart.
    if (event->type == GDK_PROPERTY_NOTIFY && event->property.state == GDK_PROPERTY_NEW_VALUE &&
        event->property.atom == gdk_atom_intern_static_string("GDK_SELECTION") &&
        event->property.time != last_piece_time) {
      last_piece_time = event->property.time;
      last_piece = g_get_monotonic_time();
    }
    others.push_back(event);
  }
  for (GdkEvent *event : others) {
    gdk_display_put_event(display, event);
    gdk_event_free(event);
  }
  return kept;
}

int input_hold::translation_paused() const {
  // Unpaused, GDK gives no event only once it has translated everything there was.
  return xdisplay && XEventsQueued(xdisplay, QueuedAlready) > 0;
}

gboolean woken(gpointer wake) {
  *static_cast<guint *>(wake) = 0;
  return G_SOURCE_REMOVE;
}

// The time the first question of a read went out, and the time its answers are given until.
struct read_clock {
  gint64 started = 0;
  gint64 deadline = 0;
  // Set when the owner was still sending pieces as the read gave up on it.
  int pieces_came = 0;
};

// Asks the owner of the primary selection for target and runs the main loop until it answers;
// the answered question, or null when the owner fell silent. It is given until clock.deadline to
// answer, and while a long answer comes piece by piece, as long again after each piece, up to
// longest_read_microseconds from the first question. The clock starts when the first question is
// out: putting it (which makes GTK's window for it) is this process's own time, not the owner's.
// The input is held back from the first wait on, in hold, until the read is over.
std::unique_ptr<selection_question> ask_owner(GtkClipboard *selection, const char *target,
                                              read_clock &clock, held_input_listener *listener,
                                              std::unique_ptr<input_hold> &hold) {
  auto question = std::make_unique<selection_question>();
  gtk_clipboard_request_contents(selection, gdk_atom_intern(target, FALSE), question_answered,
                                 question.get());
  if (!clock.started) {
    clock.started = g_get_monotonic_time();
    clock.deadline = clock.started + SELECTION_WAIT_MICROSECONDS;
  }
  const gint64 ceiling = clock.started + longest_read_microseconds;
  if (!question->answered) {
    if (!hold) hold = std::make_unique<input_hold>(listener);
    input_hold &wait = *hold;
    // Only the pieces of this answer count.
    wait.last_piece = 0;
    guint wake = 0;
    for (;;) {
      const gint64 until = std::min(
          ceiling, std::max(clock.deadline, wait.last_piece + SELECTION_WAIT_MICROSECONDS));
      const gint64 left = until - g_get_monotonic_time();
      if (question->answered || left <= 0) break;
      if (wake) g_source_remove(wake);
      wake = g_timeout_add(guint(left / 1000 + 1), woken, &wake);
      g_main_context_iteration(nullptr, TRUE);
    }
    if (wake) g_source_remove(wake);
    clock.pieces_came = wait.last_piece != 0;
  }
  if (question->answered) return question;
  question->abandoned = 1;
  abandoned_questions.push_back(std::move(question));
  return nullptr;
}

int offers(const selection_question &question, const char *target) {
  const GdkAtom atom = gdk_atom_intern(target, FALSE);
  return std::find(question.targets.begin(), question.targets.end(), atom) !=
         question.targets.end();
}

}  // namespace

int get_clipboard_data(wxString &out, int *cut, char *reason, int reason_size,
                       held_input_listener *held) {
  if (cut) *cut = 0;
  // A paste asked for while one waits (by a timer, say) would answer before the first.
  static int reading = 0;
  if (reading) {
    if (debug_level > 1) debug_printf("Error in get_clipboard_data(), unable to open clipboard.\n");
    set_reason(reason, reason_size, "a paste is already waiting");
    return 0;
  }
  reading = 1;
  struct done_reading {
    ~done_reading() { reading = 0; }
  } done;
  GtkClipboard *selection = gtk_clipboard_get(GDK_SELECTION_PRIMARY);
  read_clock clock;
  // Declared after done: the held input goes back to GDK before a new read may begin.
  std::unique_ptr<input_hold> hold;
  const char *no_answer = "the selection's owner did not answer";
  const std::unique_ptr<selection_question> forms = ask_owner(selection, "TARGETS", clock, held, hold);
  if (!forms) {
    set_reason(reason, reason_size, no_answer);
    return 0;
  }
  // The bytes are converted here as they are: UTF8_STRING holds UTF-8, STRING Latin-1 whatever
  // the locale, and a selection may offer UTF8_STRING alone.
  struct text_form {
    const char *target;
    selection_text_form form;
  };
  static const text_form text_forms[] = {{"UTF8_STRING", SELECTION_TEXT_UTF8},
                                         {"STRING", SELECTION_TEXT_LATIN1}};
  const text_form *chosen = nullptr;
  for (const text_form &f : text_forms) {
    if (offers(*forms, f.target)) {
      chosen = &f;
      break;
    }
  }
  if (!chosen) {
    set_reason(reason, reason_size,
               offers(*forms, "TEXT") || offers(*forms, "COMPOUND_TEXT")
                   ? "the selected text is offered only in a form the client does not read"
                   : "no text is selected");
    return 0;
  }
  const std::unique_ptr<selection_question> text = ask_owner(selection, chosen->target, clock, held, hold);
  if (!text) {
    set_reason(reason, reason_size,
               clock.pieces_came ? "the selection's owner did not send the whole text in time"
                                 : no_answer);
    return 0;
  }
  if (text->failed) {
    set_reason(reason, reason_size, "the selected text could not be read");
    return 0;
  }
  std::vector<char> buffer(VESK_CLIPBOARD_BYTES);
  selection_text_to_ascii(text->bytes.data(), text->bytes.size(), chosen->form, buffer.data(),
                          VESK_CLIPBOARD_BYTES, cut);
  out = wxString::FromAscii(buffer.data());
  return 1;
}

void set_clipboard_longest_read_for_tests(double seconds) {
  longest_read_microseconds = gint64(seconds * G_USEC_PER_SEC);
}

void set_clipboard_data(const wxString &text) {
  std::vector<char> buffer(VESK_CLIPBOARD_BYTES);
  wxstring_to_ascii_buffer(text, buffer.data(), VESK_CLIPBOARD_BYTES);
  const wxString ascii = wxString::FromAscii(buffer.data());
  wxLogNull quiet;
  wxClipboard *clipboard = wxClipboard::Get();
  if (!clipboard->Open()) {
    if (debug_level > 1) debug_printf("Error in set_clipboard_data(), unable to open clipboard.\n");
    return;
  }
  clipboard->UsePrimarySelection(true);
  clipboard->SetData(new wxTextDataObject(ascii));
  clipboard->Close();
}
