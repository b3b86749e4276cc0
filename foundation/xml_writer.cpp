/*
 * Turns calls for elements, texts and byte blocks into XML, handing each finished piece to the
 * virtual write_text, so a subclass decides where the output lands. write_tag and write_empty_tag
 * share open_tag for the front of a tag; write_tag then pushes the name and raises the depth,
 * which end_tag undoes, so calls must nest as the elements do. Names and leaf texts are escaped by
 * write_string, which sorts each byte with xml_byte_form.
 */
#include "foundation/xml_writer.h"

#include <cstdio>
#include <cstring>

#include "foundation/library_notify.h"

namespace {

void xml_notify(const char *text, int level) { app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_XML); }

// How a text byte is written: as it is, as an entity or character reference (into reference,
// NUL-terminated), or left out.
enum xml_byte_form_kind { XML_BYTE_PLAIN, XML_BYTE_REFERENCE, XML_BYTE_LEFT_OUT };

// reference is filled only when the result is XML_BYTE_REFERENCE. Eight bytes are enough: the
// longest form, such as "&#255;", takes six characters and a NUL.
int xml_byte_form(unsigned char c, char reference[8]) {
  if (c >= 32 && c <= 126) {
    const char *entity = c == '<' ? "&lt;" : c == '>' ? "&gt;" : c == '&' ? "&amp;" : nullptr;
    if (!entity) return XML_BYTE_PLAIN;
    snprintf(reference, 8, "%s", entity);
    return XML_BYTE_REFERENCE;
  }
  if (!xml_can_hold_byte(c)) return XML_BYTE_LEFT_OUT;
  snprintf(reference, 8, "&#%d;", c);
  return XML_BYTE_REFERENCE;
}

}  // namespace

// XML 1.0 has no place for these, not even as character references.
int xml_can_hold_byte(unsigned char c) { return c >= 32 || c == '\t' || c == '\n' || c == '\r'; }

int vesk_xml_writer::write_header() {
  write_text(HEADER);
  write_text("\n");
  return int(strlen(HEADER)) + 1;
}

void vesk_xml_writer::indent() {
  for (int i = 0; i < depth_; i++) write_text("  ");
}

void vesk_xml_writer::write_string(const char *text) {
  if (!text) {
    xml_notify("Error in vesk_xml_writer::write_string(), NULL data.\n", NOTIFY_SANITY);
    return;
  }
  // Plain runs go out in pieces rather than a call per character.
  char run[256];
  size_t n = 0;
  for (const char *p = text; *p; p++) {
    char reference[8];
    const int form = xml_byte_form(static_cast<unsigned char>(*p), reference);
    // The run goes out before a reference so that the order is kept ("a<b" gives "a", "&lt;",
    // "b"), and also at 255 characters, which leaves the last slot for the NUL.
    if (form != XML_BYTE_PLAIN || n == sizeof run - 1) {
      run[n] = 0;
      if (n) write_text(run);
      n = 0;
    }
    if (form == XML_BYTE_REFERENCE)
      write_text(reference);
    else if (form == XML_BYTE_PLAIN)
      run[n++] = *p;
  }
  run[n] = 0;
  if (n) write_text(run);
}

int vesk_xml_writer::open_tag(const char *name, const char *attributes) {
  if (!name) {
    xml_notify("Error in vesk_xml_writer::write_tag(), NULL tag.\n", NOTIFY_SANITY);
    return 0;
  }
  indent();
  write_text("<");
  write_string(name);
  // Attributes bypass write_string, so the caller must pass text that is already escaped and
  // quoted.
  if (attributes) {
    write_text(" ");
    write_text(attributes);
  }
  return 1;
}

void vesk_xml_writer::write_tag(const char *name, int has_children, const char *attributes) {
  if (!open_tag(name, attributes)) return;
  write_text(has_children ? ">\n" : ">");
  // The stack holds its own copy, so the caller's name need not outlive this call.
  tag_stack_.emplace_back(name, strnlen(name, MAX_STACK_TAG));
  depth_++;
}

void vesk_xml_writer::end_tag(const char *name, int indent_flag) {
  // Lowering the depth first lines the closing tag up with its opening tag: closing at depth 2
  // indents by one level, two blanks.
  if (depth_ > 0) depth_--;
  if (indent_flag && depth_ > 0) indent();
  std::string popped;
  if (tag_stack_.empty()) {
    xml_notify("Error in vesk_xml_writer::end_tag(), tag stack empty.\n", NOTIFY_SANITY);
    popped = BOGUS_ENDING_TAG;
  } else {
    popped = std::move(tag_stack_.back());
    tag_stack_.pop_back();
    // The argument is only compared; the popped name is what gets written, so a wrong name does
    // not break the nesting.
    if (name && popped != name)
      xml_notify("Warning in vesk_xml_writer::end_tag(), tried to close wrong tag.\n", NOTIFY_PERR);
  }
  write_text("</");
  write_string(popped.c_str());
  write_text(">\n");
}

void vesk_xml_writer::newline() { write_text("\n"); }

void vesk_xml_writer::write_empty_tag(const char *name, const char *attributes) {
  if (!open_tag(name, attributes)) return;
  write_text(" />\n");
}

void vesk_xml_writer::write_cdata(const unsigned char *bytes, int count) {
  static const char digits[] = "0123456789abcdef";
  write_text("<![CDATA[\n");
  if (bytes && count > 0) {
    // Room for 64 hex digits, the line feed and the NUL.
    char line[2 * 32 + 2];
    int at = 0;
    for (int i = 0; i < count; i++) {
      line[at++] = digits[bytes[i] >> 4];
      line[at++] = digits[bytes[i] & 15];
      if ((i + 1) % 32 == 0) {
        line[at++] = '\n';
        line[at] = 0;
        write_text(line);
        at = 0;
      }
    }
    // Writes the last, partial line: 40 bytes leave 8 here, or 16 digits, while 64 bytes leave
    // none.
    if (count % 32) {
      line[at++] = '\n';
      line[at] = 0;
      write_text(line);
    }
  }
  write_text("]]>\n");
}

vesk_xml_file_writer::vesk_xml_file_writer(FILE *file) : file_(file) {
  if (!file_)
    xml_notify("Error in vesk_xml_file_writer::vesk_xml_file_writer(), NULL file handle.\n", NOTIFY_HARDFAIL);
}

void vesk_xml_file_writer::write_text(const char *text) {
  // Going through "%s" keeps a percent sign in the text from being taken as a conversion.
  if (file_ && text) fprintf(file_, "%s", text);
}
