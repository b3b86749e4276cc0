/*
 * Reads simple XML one character at a time through get_char, with no way to put a character back.
 * Each step therefore consumes the bracket that ends it, and the next step relies on that: for an
 * element a holding 5, read_tag takes the name up to '>' and pushes it on tag_stack_, then
 * read_data takes "5" with the '<' after it, reads "/a" up to its '>' and pops. Data is thus read
 * or skipped only after its tag. Closing tags are checked against the stack, and note_damage
 * records input that breaks off, does not match or holds bytes outside plain text.
 */
#include "foundation/xml_reader.h"

#include <cstring>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/number_parse.h"
#include "foundation/words.h"

namespace {

// Longest text of a closing tag or a number leaf.
constexpr int CLOSING_TAG_SIZE = 1000;
constexpr int NUMBER_SIZE = 100;
// A longer tag is still read up to its bracket, with 998 characters of it kept.
constexpr int SKIP_BLOCK_SIZE = 999;

void xml_notify(const std::string &text, int level) {
  app_hook_library_notify(text.c_str(), level, NOTIFY_MODULE_VESK_XML);
}

void header_warning(const char *what) {
  xml_notify(std::string("Warning in vesk_xml_reader::check_xml_header_string(), ") + what, NOTIFY_PWARN);
}

// Reads one attribute value (after the attribute word): blanks, '=', blanks, a quoted value,
// blanks. Gives the text after it, or nullptr with the warning for what was missing.
const char *read_attribute_value(const char *p, const char *name) {
  const std::string quoted = std::string("'") + name + "' tag found, but ";
  while (*p == ' ') p++;
  if (*p != '=') {
    header_warning((quoted + "no " + name + ".").c_str());
    return nullptr;
  }
  p++;
  while (*p == ' ') p++;
  if (*p != '"') {
    header_warning((quoted + "no opening " + name + " quote.").c_str());
    return nullptr;
  }
  // The first quote after the opening one ends the value, whose content is neither kept nor
  // checked.
  const char *close = strchr(p + 1, '"');
  if (!close) {
    header_warning((quoted + "no closing " + name + " quote.").c_str());
    return nullptr;
  }
  p = close + 1;
  while (*p == ' ') p++;
  return p;
}

// Gives -1 for anything that is not a hex digit, since 0 is a real digit.
int hex_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int vesk_xml_reader::check_xml_header_string(const char *line) {
  // same_word skips no leading separators, so the tag must stand at the very start of the line.
  if (!line || !same_word(line, "<?xml")) {
    header_warning("missing opening '<?xml' tag.");
    return 0;
  }
  bool have_version = false, have_encoding = false;
  const char *p = next_arg(line);
  // read_attribute_value returns the start of whatever follows the value, so the two attributes
  // may come in either order.
  while (p && *p && strncmp(p, "?>", 2) != 0) {
    if (strncmp(p, "version", 7) == 0) {
      p = read_attribute_value(p + 7, "version");
      if (!p) return 0;
      have_version = true;
    } else if (strncmp(p, "encoding", 8) == 0) {
      p = read_attribute_value(p + 8, "encoding");
      if (!p) return 0;
      have_encoding = true;
    } else {
      header_warning("unknown tag found.");
      return 0;
    }
  }
  if (have_version && have_encoding) return 1;
  if (!have_version && !have_encoding)
    header_warning("didn't get either version or encoding.");
  else if (!have_version)
    header_warning("didn't get version.");
  else
    header_warning("didn't get encoding.");
  return 0;
}

// Fills dest up to the next bracket of either kind and consumes that bracket. BLOCK_REFUSED means
// the bracket was reached but the text holds bytes that are not accepted, so a caller can go on
// from there; BLOCK_FAILED means dest was unusable or the input ended first. The two must stay
// apart, because only after the former is there a closing tag to look for.
vesk_xml_reader::block_result vesk_xml_reader::read_block_checked(char *dest, int size, int tag_mode) {
  if (!dest) {
    xml_notify("Error in vesk_xml_reader::read_block(), NULL dest?", NOTIFY_SANITY);
    return BLOCK_FAILED;
  }
  if (size <= 0) {
    xml_notify("Error in vesk_xml_reader::read_block(), dest is too small?", NOTIFY_SANITY);
    return BLOCK_FAILED;
  }
  int stored = 0, outside = 0, c;
  while ((c = get_char()) != -1 && c != '<' && c != '>') {
    // Characters beyond size - 1 are read but not stored, so the input still moves on to the
    // bracket: with size 5, "abcdefg" leaves "abcd".
    if (stored < size - 1) {
      dest[stored++] = char(c);
      // The raw bytes are tested, before references are decoded: a stored byte 233 or line feed
      // refuses the block, while "&#233;" passes and becomes that byte in compact_string.
      if (c < 32 || c > 126) outside++;
    }
  }
  dest[stored] = 0;
  if (c == -1) {
    xml_notify("Warning in vesk_xml_reader::read_block(), file corruption - got EOF before trailing bracket.",
               NOTIFY_PERR);
    note_damage(VESK_XML_CUT_SHORT);
    return BLOCK_FAILED;
  }
  // A bracket of the wrong kind is only reported; the block ends there all the same.
  if (tag_mode && c == '<')
    xml_notify("Warning in vesk_xml_reader::read_block(), got second open bracket?", NOTIFY_PERR);
  if (!tag_mode && c == '>')
    xml_notify("Warning in vesk_xml_reader::read_block(), got second closing bracket?", NOTIFY_PERR);
  if (outside) {
    note_damage(VESK_XML_NOT_TEXT);
    return BLOCK_REFUSED;
  }
  compact_string(dest);
  return BLOCK_OK;
}

int vesk_xml_reader::read_block(char *dest, int size, int tag_mode) {
  return read_block_checked(dest, size, tag_mode) == BLOCK_OK;
}

namespace {

// A character reference at p ("&#233;" or "&#xE9;") to a character the writer writes that way
// or plainly: tab, line feed, carriage return and 32 to 255, each one byte. Gives the length of
// the reference and the byte, or 0 for anything else.
size_t character_reference(const char *p, char *byte) {
  if (p[0] != '&' || p[1] != '#') return 0;
  const bool hex = p[2] == 'x';
  const char *q = p + (hex ? 3 : 2);
  int value = 0, digits = 0;
  for (;; q++, digits++) {
    const int d = hex ? hex_value(*q) : (*q >= '0' && *q <= '9' ? *q - '0' : -1);
    // Stopping after seven digits keeps value within an int (at most 16^7 - 1 = 268435455). An
    // eighth digit then stands where ';' is expected, and the reference is refused.
    if (d < 0 || digits > 6) break;
    value = value * (hex ? 16 : 10) + d;
  }
  if (!digits || *q != ';') return 0;
  // Refusing 0 also keeps a decoded character from ending the text early.
  if (value > 255 || (value < 32 && value != '\t' && value != '\n' && value != '\r')) return 0;
  *byte = char(value);
  // For "&#xE9;" the digits give 14 * 16 + 9 = 233 and q stops at p + 5, so the length is 6.
  return size_t(q + 1 - p);
}

}  // namespace

// Decodes in place in a single pass. A reference shrinks to one character, so out never overtakes
// p, and what was written is not read again: "&amp;lt;" becomes "&lt;" and stays so.
void vesk_xml_reader::compact_string(char *text) {
  if (!text) return;
  static const struct {
    const char *entity;
    size_t length;
    char value;
  } entities[] = {{"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&amp;", 5, '&'}};
  char *out = text;
  for (const char *p = text; *p;) {
    if (*p == '&') {
      bool decoded = false;
      for (const auto &e : entities) {
        if (strncmp(p, e.entity, e.length) == 0) {
          *out++ = e.value;
          p += e.length;
          decoded = true;
          break;
        }
      }
      if (decoded) continue;
      char byte = 0;
      if (const size_t length = character_reference(p, &byte)) {
        *out++ = byte;
        p += length;
        continue;
      }
      // The unknown '&' is then copied as it stands, and decoding goes on with the character after
      // it.
      xml_notify("Warning in vesk_xml_reader::compact_string(), unknown '&' conversion found?", NOTIFY_PERR);
    }
    *out++ = *p++;
  }
  *out = 0;
}

// Moves just past the next '<', where read_block can take the tag; 0 when the input ends first.
int vesk_xml_reader::skip_chunk() {
  int c;
  while ((c = get_char()) != -1) {
    if (c == '<') return 1;
    if (c == '>') xml_notify("Warning in vesk_xml_reader::skip_chunk(), got closing bracket?", NOTIFY_PERR);
  }
  return 0;
}

// Closes the innermost open tag. It is popped even when the names differ, so that one closing tag
// lowers the depth by one, which skip_data counts on.
void vesk_xml_reader::pop_stack_entry(const char *text) {
  if (!text) text = "";
  const char *name = text;
  if (*name == '/')
    name++;
  else
    xml_notify(std::string("Warning in vesk_xml_reader::pop_stack_entry() - got bad closing tag '") + text + "'?",
               NOTIFY_PERR);
  if (tag_stack_.empty()) {
    // A stray closing tag in a damaged file: nothing is open, so there is nothing to pop.
    note_damage(VESK_XML_TAGS_MISMATCHED);
    xml_notify(std::string("Warning in vesk_xml_reader::pop_stack_entry() - closing tag '") + name +
                   "' found with no tag open.",
               NOTIFY_PERR);
    return;
  }
  const std::string popped = std::move(tag_stack_.back());
  tag_stack_.pop_back();
  if (popped != name) {
    note_damage(VESK_XML_TAGS_MISMATCHED);
    xml_notify(std::string("Warning in vesk_xml_reader::pop_stack_entry() - popped tag '") + name +
                   "' did not match expected tag '" + popped + "'.",
               NOTIFY_PERR);
  }
}

// Gives 0 whenever no tag was opened: at the end of the input, on a block that cannot be read, and
// at a closing tag, which is popped here. A loop over read_tag therefore ends at the parent's
// closing tag, provided each child was read or skipped to its own.
int vesk_xml_reader::read_tag(char *dest, int size) {
  if (!dest) {
    xml_notify("Error in vesk_xml_reader::read_tag(), NULL dest?", NOTIFY_SANITY);
    return 0;
  }
  if (size <= 0) {
    xml_notify("Error in vesk_xml_reader::read_tag(), dest is too small?", NOTIFY_SANITY);
    return 0;
  }
  int c;
  while ((c = get_char()) != -1 && c != '<') {
  }
  if (c == -1) {
    // The input ends inside an element that was never closed.
    if (!tag_stack_.empty()) note_damage(VESK_XML_CUT_SHORT);
    return 0;
  }
  if (!read_block(dest, size, 1)) return 0;
  if (dest[0] == '/') {
    pop_stack_entry(dest);
    return 0;
  }
  tag_stack_.emplace_back(dest, strnlen(dest, MAX_STACK_TAG));
  return 1;
}

// Reads the closing tag of a leaf whose text has already consumed the '<'. A refused tag pops as
// well, since its '>' has been read and the element is over.
void vesk_xml_reader::finish_leaf(int size) {
  std::string closing(size_t(size), '\0');
  if (read_block_checked(&closing[0], size, 1) != BLOCK_FAILED) pop_stack_entry(closing.c_str());
}

int vesk_xml_reader::read_data(char *dest, int size) {
  if (!dest) {
    xml_notify("Error in vesk_xml_reader::read_data(char[]), NULL dest?", NOTIFY_SANITY);
    return 0;
  }
  if (size <= 0) {
    xml_notify("Error in vesk_xml_reader::read_data(char[]), dest is too small?", NOTIFY_SANITY);
    return 0;
  }
  const block_result text = read_block_checked(dest, size, 0);
  // The input ended before a '<', so there is no closing tag to consume.
  if (text == BLOCK_FAILED) return 0;
  // A refused text still ends at its closing tag: consume it, or every later element would be
  // compared against this leaf and the rest of the file lost.
  finish_leaf(CLOSING_TAG_SIZE);
  return text == BLOCK_OK;
}

// dest is written only when parse_int accepts the text. After a refused text or a non-number it
// keeps its old value, yet the closing tag is consumed, so the next read_tag starts behind this
// leaf.
int vesk_xml_reader::read_data(int *dest) {
  if (!dest) {
    xml_notify("Error in vesk_xml_reader::read_data(int), NULL dest?", NOTIFY_SANITY);
    return 0;
  }
  char text[NUMBER_SIZE];
  const block_result got = read_block_checked(text, NUMBER_SIZE, 0);
  if (got == BLOCK_FAILED) return 0;
  int ok = 0;
  if (got == BLOCK_OK) {
    int value = 0;
    if (parse_int(text, &value)) {
      *dest = value;
      ok = 1;
    } else {
      xml_notify(std::string("Warning in vesk_xml_reader::read_data(int) - got non-number'") + text + "'.",
                 NOTIFY_PERR);
    }
  }
  finish_leaf(NUMBER_SIZE);
  return ok;
}

void vesk_xml_reader::skip_data() {
  if (tag_stack_.empty()) {
    xml_notify("Error in vesk_xml_reader::skip_data() - you must read at least the opening tag before skipping "
               "data.",
               NOTIFY_SANITY);
    return;
  }
  // With two tags open, depth is 2: a child raises the stack to 3 and its closing tag brings it
  // back to 2, which goes on; the element's own closing tag leaves 1 and ends the skipping.
  const size_t depth = tag_stack_.size();
  std::string block(SKIP_BLOCK_SIZE, '\0');
  for (;;) {
    if (!skip_chunk()) {
      xml_notify("Warning in vesk_xml_reader::skip_data() - unable to read chunk?", NOTIFY_PERR);
      note_damage(VESK_XML_CUT_SHORT);
      return;
    }
    if (!read_block(&block[0], SKIP_BLOCK_SIZE, 1)) {
      xml_notify("Warning in vesk_xml_reader::skip_data() - unable to read block?", NOTIFY_PERR);
      return;
    }
    const char *text = block.c_str();
    // A block that starts with '!', such as a comment, has no closing tag. Pushing it would leave
    // the stack one too high, and the skipping would run past the element's end.
    if (text[0] == '!') continue;
    if (text[0] == '/') {
      pop_stack_entry(text);
      if (tag_stack_.size() < depth) return;
      continue;
    }
    tag_stack_.emplace_back(text, strnlen(text, MAX_STACK_TAG));
  }
}

// Reads a CDATA section of hex digits, two to a byte, and gives the number of bytes. The element's
// tag must be on the stack, since skip_data needs it to find the end. When the input ends early
// the result is 0, though dest may already hold some bytes.
int vesk_xml_reader::read_cdata(unsigned char *dest, int size) {
  if (!dest) {
    xml_notify("Error in vesk_xml_reader::read_cdata(), NULL dest?", NOTIFY_SANITY);
    return 0;
  }
  if (size <= 0) {
    xml_notify("Error in vesk_xml_reader::read_cdata(), dest is too small?", NOTIFY_SANITY);
    return 0;
  }
  static const char header[] = "![CDATA[";
  if (!skip_chunk()) return 0;
  // A destination too small for the header never matches it.
  const int want = size < 9 ? size - 1 : 8;
  char got[9] = {0};
  for (int i = 0; i < want; i++) {
    const int c = get_char();
    if (c == -1) return 0;
    got[i] = char(c);
  }
  if (strcmp(got, header) != 0) {
    xml_notify("Warning in vesk_xml_reader::read_cdata(), did not get ![CDATA[ header.", NOTIFY_PERR);
    return 0;
  }
  int count = 0, high = -1;
  while (count < size) {
    const int c = get_char();
    if (c == -1) return 0;
    if (c == '<' || c == '>') break;
    const int v = hex_value(c);
    // Line breaks and the closing ']]' are passed over here without disturbing a half-read pair.
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      // '4' and then 'A' give (4 << 4) | 10 = 74. A last digit without a partner is dropped.
      dest[count++] = static_cast<unsigned char>((high << 4) | v);
      high = -1;
    }
  }
  // Consumes the element's closing tag, along with any digits left over when dest filled up first.
  skip_data();
  return count;
}

// After a null file is reported, get_char gives -1 at once, as for an empty input.
vesk_xml_file_reader::vesk_xml_file_reader(FILE *file) : file_(file) {
  if (!file_)
    xml_notify("Error in vesk_xml_file_reader::vesk_xml_file_reader(), NULL file handle.", NOTIFY_HARDFAIL);
}

int vesk_xml_file_reader::get_char() {
  if (!file_) return -1;
  const int c = fgetc(file_);
  // fgetc gives bytes as 0 to 255, so a byte 255 is not taken for the end; a read error does look
  // like the end.
  return c == EOF ? -1 : c;
}
