// Writes the library's XML settings files in the layout that vesk_xml_reader reads back:
//
//   <?xml version="1.0" encoding="ISO-8859-1"?>
//   <outer>
//     <leaf>text with &lt; &gt; &amp;</leaf>
//   </outer>
//
// An element with children has its opening and closing tags on lines of their own, indented
// two blanks per nesting level; a leaf is one line. Texts are bytes, each standing for its
// ISO-8859-1 character. Printable ASCII is written as it is, apart from '<', '>' and '&', which
// become "&lt;", "&gt;" and "&amp;". Tab, line feed, carriage return, DEL and the bytes above
// 127 become numeric character references ("&#9;", "&#233;"), which the reader turns back into
// the bytes; the other control characters cannot be held by XML at all and are left out. Every
// file the writer makes is so well-formed, with or without the ISO-8859-1 header.
// A writer belongs to one thread.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// 0 for the control characters that XML cannot hold and write_string leaves out (all below 32
// but tab, line feed and carriage return); 1 for every other byte.
int xml_can_hold_byte(unsigned char c);

class vesk_xml_writer {
 public:
  // The header line, without its line feed.
  static constexpr const char *HEADER = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
  // Written as the name of a closing tag when nothing is open.
  static constexpr const char *BOGUS_ENDING_TAG = "_BOGUS_ENDING_TAG_";
  static constexpr int MAX_STACK_TAG = 999;

  vesk_xml_writer() = default;
  virtual ~vesk_xml_writer() = default;
  vesk_xml_writer(const vesk_xml_writer &) = delete;
  vesk_xml_writer &operator=(const vesk_xml_writer &) = delete;

  // Writes a text exactly as it is.
  virtual void write_text(const char *text) = 0;

  // The header line and a line feed; gives the number of characters written.
  int write_header();
  // Indentation, "<", the escaped name, with attributes a blank and the attribute text as it
  // is, then ">" and a line feed when has_children is set, or ">" alone for a leaf. Pushes the
  // name and raises the depth. A null name writes nothing.
  void write_tag(const char *name, int has_children, const char *attributes);
  // The text with '<', '>' and '&' escaped, the bytes that need it as character references,
  // and the control characters that XML cannot hold left out. A null text writes nothing.
  void write_string(const char *text);
  // Lowers the depth; with indent set and a remaining depth above 0, two blanks per level; then
  // "</", the popped name (escaped), ">" and a line feed. name only serves as a check (a
  // mismatch warns); close a leaf with indent 0 and an element with children with indent 1.
  void end_tag(const char *name, int indent);
  void newline();
  // Two blanks per level of the current depth.
  void indent();
  // Indentation, "<", the escaped name, attributes, " />" and a line feed; the depth stays.
  void write_empty_tag(const char *name, const char *attributes);
  // "<![CDATA[", the bytes as lowercase hex pairs, 32 bytes a line, then "]]>".
  void write_cdata(const unsigned char *bytes, int count);

  int depth() const { return depth_; }

 private:
  // Indentation, "<", the escaped name and the attributes, without the closing bracket; a null
  // name reports and gives 0.
  int open_tag(const char *name, const char *attributes);

  int depth_ = 0;
  std::vector<std::string> tag_stack_;  // newest last
};

// Writes to an open file ("%s"); the writer neither owns nor closes it.
class vesk_xml_file_writer : public vesk_xml_writer {
 public:
  explicit vesk_xml_file_writer(FILE *file);
  void write_text(const char *text) override;

 private:
  FILE *file_;
};

// Collects the text in memory.
class vesk_xml_string_writer : public vesk_xml_writer {
 public:
  void write_text(const char *text) override { text_ += text; }
  const std::string &text() const { return text_; }

 private:
  std::string text_;
};
