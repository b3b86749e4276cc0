// The editing keys' rules for the lines the command line edits itself (the secret at a hidden
// prompt, the line a prompt set aside): each case is a text with its selection or cursor, a key,
// and the text and cursor after it.
#include <gtest/gtest.h>

#include <wx/defs.h>

#include <string>

#include "toolkit/keyboard/line_editing.h"

namespace {

enum { CTRL = 1, ALT = 2, SHIFT = 4 };

// The text after the key with '|' at the cursor, or "none" for a key that does not edit.
std::string after_key(const char *text, long from, long to, int key, int modifiers, int secret) {
  line_edit edit;
  const wxString line(text);
  if (!line_edit_of_key(line, from, to, key, modifiers & CTRL, modifiers & ALT, modifiers & SHIFT,
                        secret, &edit))
    return "none";
  wxString result = line;
  result.erase(size_t(edit.erase_from), size_t(edit.erase_to - edit.erase_from));
  result.insert(size_t(edit.cursor), "|");
  return result.ToStdString();
}

TEST(LineEditing, EveryEditingKeyAsTheNativeViewEditsAShownLine) {
  struct example {
    const char *text;
    long from, to;
    int key, modifiers;
    const char *shown;  // the line set aside
    const char *secret;
  };
  const example examples[] = {
      {"say hello there", 15, 15, WXK_BACK, 0, "say hello ther|", "say hello ther|"},
      {"say hello there", 15, 15, WXK_BACK, SHIFT, "say hello ther|", "say hello ther|"},
      {"say hello there", 4, 9, WXK_BACK, 0, "say | there", "say | there"},
      {"say hello there", 0, 0, WXK_BACK, 0, "|say hello there", "|say hello there"},
      {"say hello there", 15, 15, WXK_BACK, CTRL, "say hello |", "|"},
      {"say hello there", 9, 9, WXK_BACK, CTRL, "say | there", "| there"},
      {"say hello there", 4, 4, WXK_DELETE, 0, "say |ello there", "say |ello there"},
      {"say hello there", 4, 4, WXK_NUMPAD_DELETE, CTRL, "say | there", "say |"},
      {"say hello there", 4, 4, WXK_DELETE, SHIFT, "none", "none"},
      {"say hello there", 9, 9, WXK_LEFT, CTRL, "say |hello there", "|say hello there"},
      {"say hello there", 3, 3, WXK_RIGHT, CTRL, "say hello| there", "say hello there|"},
      {"pa$$w0rd-is_42", 14, 14, WXK_NUMPAD_LEFT, CTRL, "pa$$w0rd-|is_42", "|pa$$w0rd-is_42"},
      {"say hello there", 4, 9, WXK_LEFT, 0, "say |hello there", "say |hello there"},
      {"say hello there", 4, 9, WXK_RIGHT, 0, "say hello| there", "say hello| there"},
      {"say hello there", 5, 5, WXK_NUMPAD_LEFT, 0, "say |hello there", "say |hello there"},
      {"say hello there", 5, 5, WXK_LEFT, SHIFT, "none", "none"},
      {"say hello there", 5, 5, WXK_BACK, ALT, "none", "none"},
      {"say one\nsay two", 12, 12, WXK_HOME, 0, "say one\n|say two", "|say one\nsay two"},
      {"say one\nsay two", 2, 2, WXK_END, 0, "say one|\nsay two", "say one\nsay two|"},
      {"say one\nsay two", 2, 2, WXK_NUMPAD_END, 0, "say one|\nsay two", "say one\nsay two|"},
      {"say hello there", 5, 5, 'A', 0, "none", "none"},
      {"say hello there", 5, 5, WXK_RETURN, 0, "none", "none"},
  };
  for (const example &e : examples) {
    SCOPED_TRACE(std::string(e.text) + " " + std::to_string(e.from) + ".." +
                 std::to_string(e.to) + " key " + std::to_string(e.key) + " modifiers " +
                 std::to_string(e.modifiers));
    EXPECT_EQ(after_key(e.text, e.from, e.to, e.key, e.modifiers, 0), e.shown);
    EXPECT_EQ(after_key(e.text, e.from, e.to, e.key, e.modifiers, 1), e.secret);
  }
}

}  // namespace
