#include "toolkit/clipboard.h"

#include <gtk/gtk.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/log.h>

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
class owner_wait {
 public:
  owner_wait() { gdk_event_handler_set(hold_or_handle, this, nullptr); }
  ~owner_wait() {
    gdk_event_handler_set(handle, nullptr, nullptr);
    for (GdkEvent *event : held) {
      gdk_event_put(event);
      gdk_event_free(event);
    }
  }
  owner_wait(const owner_wait &) = delete;
  owner_wait &operator=(const owner_wait &) = delete;

  gint64 last_piece = 0;

 private:
  // GTK's own handling, as GTK installs it at start.
  static void handle(GdkEvent *event, gpointer) { gtk_main_do_event(event); }
  static void hold_or_handle(GdkEvent *event, gpointer data) {
    auto *self = static_cast<owner_wait *>(data);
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
        self->held.push_back(gdk_event_copy(event));
        return;
      case GDK_PROPERTY_NOTIFY:
        if (event->property.state == GDK_PROPERTY_NEW_VALUE &&
            event->property.atom == gdk_atom_intern_static_string("GDK_SELECTION"))
          self->last_piece = g_get_monotonic_time();
        break;
      default:
        break;
    }
    gtk_main_do_event(event);
  }

  std::vector<GdkEvent *> held;
};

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
std::unique_ptr<selection_question> ask_owner(GtkClipboard *selection, const char *target,
                                              read_clock &clock) {
  auto question = std::make_unique<selection_question>();
  gtk_clipboard_request_contents(selection, gdk_atom_intern(target, FALSE), question_answered,
                                 question.get());
  if (!clock.started) {
    clock.started = g_get_monotonic_time();
    clock.deadline = clock.started + SELECTION_WAIT_MICROSECONDS;
  }
  const gint64 ceiling = clock.started + longest_read_microseconds;
  if (!question->answered) {
    owner_wait wait;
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

int get_clipboard_data(wxString &out, int *cut, char *reason, int reason_size) {
  if (cut) *cut = 0;
  // A paste asked for while one waits (by a timer, say) would answer before the first.
  static int reading = 0;
  if (reading) {
    if (debug_level > 1) debug_printf("Error in get_clipboard_data(), unable to open clipboard.\n");
    set_reason(reason, reason_size, "the selection could not be opened");
    return 0;
  }
  reading = 1;
  struct done_reading {
    ~done_reading() { reading = 0; }
  } done;
  GtkClipboard *selection = gtk_clipboard_get(GDK_SELECTION_PRIMARY);
  read_clock clock;
  const char *no_answer = "the selection's owner did not answer";
  const std::unique_ptr<selection_question> forms = ask_owner(selection, "TARGETS", clock);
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
  const std::unique_ptr<selection_question> text = ask_owner(selection, chosen->target, clock);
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
