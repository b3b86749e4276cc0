// A small streaming reader for the library's XML settings files: a header line, then nested
// elements whose leaves hold short texts or integers. Not a general XML parser: attributes stay
// part of the tag text, there are no namespaces, and only printable ASCII (32 to 126) is
// accepted as it stands inside tags and leaf texts. Decoded are the entities "&lt;", "&gt;" and
// "&amp;" and the character references the writer makes ("&#9;", "&#233;", also in hexadecimal
// "&#xE9;") for tab, line feed, carriage return and the characters 32 to 255, each into its one
// ISO-8859-1 byte; any other '&' stays as it is.
//
// Every failure is a 0 result (and, where noted, a diagnostic on module vesk_xml); reading never
// stops the program, whatever the input holds. A reader belongs to one thread.
//
// The usual walk: the caller reads the header line itself and checks it with
// check_xml_header_string, then loops `while (reader.read_tag(tag, size))` over the children of
// an element, calling read_data for the leaves it knows and skip_data for the rest; the loop ends
// at the element's own closing tag.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// How damage() names what a reader met.
constexpr const char *VESK_XML_CUT_SHORT = "it is cut short";
constexpr const char *VESK_XML_NOT_TEXT = "it holds bytes that are not text";
constexpr const char *VESK_XML_TAGS_MISMATCHED = "its tags do not match";

class vesk_xml_reader {
 public:
  // Longest tag text kept on the tag stack; longer tags are cut.
  static constexpr int MAX_STACK_TAG = 999;

  vesk_xml_reader() = default;
  virtual ~vesk_xml_reader() = default;
  vesk_xml_reader(const vesk_xml_reader &) = delete;
  vesk_xml_reader &operator=(const vesk_xml_reader &) = delete;

  // The next character as 0 to 255, or -1 at the end of the input.
  virtual int get_char() = 0;

  // 1 when the header line starts with the word "<?xml" (any case) and carries both a version
  // and an encoding attribute; otherwise 0 with a warning (pwarn).
  static int check_xml_header_string(const char *line);

  // Skips to the next '<' and reads the tag text up to '>' into dest (at most size - 1
  // characters). An opening tag is pushed and gives 1; a closing tag ("/name") is popped
  // (checked against the top of the stack) and gives 0; so does the end of the input or a
  // tag holding characters outside 32 to 126.
  int read_tag(char *dest, int size);
  // Reads the current leaf's text into dest (entities decoded, cut to size - 1 characters),
  // then its closing tag, and pops the leaf. 1 when the text was read. A text that is refused
  // (characters outside 32 to 126) gives 0, but its closing tag is still consumed, so that the
  // rest of the file reads normally.
  int read_data(char *dest, int size);
  // The same for a leaf holding a signed decimal integer: 1 and *dest set for a number; 0 with
  // a warning, *dest unchanged, for text that is no number. The closing tag is consumed either
  // way (unless the input ends).
  int read_data(int *dest);
  // Skips the rest of the current element, nested elements included, up to and including its
  // closing tag. Needs at least the element's opening tag read.
  void skip_data();
  // Reads a CDATA section of hexadecimal pairs into at most size bytes, then skips the rest of
  // the element. Gives the byte count, 0 on failure.
  int read_cdata(unsigned char *dest, int size);

  // Depth of the tag stack (opening tags read and not yet closed).
  int stack_depth() const { return int(tag_stack_.size()); }
  // The first damage met so far, as a file's reader tells it, or "" while there was none:
  // VESK_XML_CUT_SHORT (the input ended inside a tag, a text or an open element),
  // VESK_XML_NOT_TEXT (a tag or a text holding characters outside 32 to 126, such as NUL bytes)
  // or VESK_XML_TAGS_MISMATCHED (a closing tag that closes nothing open, or another element).
  const std::string &damage() const { return damage_; }

 protected:
  // Outcome of read_block: refused means the block ended at a bracket but held characters
  // outside 32 to 126; failed means the input ended or the arguments were bad.
  enum block_result { BLOCK_FAILED = -1, BLOCK_REFUSED = 0, BLOCK_OK = 1 };
  // Reads up to the next '<' or '>' (consumed, not stored) into dest; tag_mode says which one
  // should end it (a tag ends at '>', a leaf text at '<'). Decodes the entities of an
  // accepted block.
  int read_block(char *dest, int size, int tag_mode);
  block_result read_block_checked(char *dest, int size, int tag_mode);
  // Decodes the entities and character references in place, once; other '&' stay, with a
  // warning.
  static void compact_string(char *text);
  // Drops characters up to and including the next '<'; 0 at the end of the input.
  int skip_chunk();
  // Pops the top of the tag stack for a closing tag text ("/name"), warning when it does not
  // match; a closing tag with nothing open is warned about and ignored.
  void pop_stack_entry(const char *text);
  // Keeps what as the damage met, unless some was met before.
  void note_damage(const char *what) {
    if (damage_.empty()) damage_ = what;
  }

 private:
  // Reads and pops the closing tag of a leaf whose text was just read.
  void finish_leaf(int size);

  std::vector<std::string> tag_stack_;  // newest last
  std::string damage_;
};

// Reads from an open file (fgetc). The file is positioned after the header line; the reader
// neither owns nor closes it.
class vesk_xml_file_reader : public vesk_xml_reader {
 public:
  explicit vesk_xml_file_reader(FILE *file);
  ~vesk_xml_file_reader() override = default;
  int get_char() override;

 private:
  FILE *file_;
};

// Reads from a text in memory (the text is not copied; it must outlive the reader).
class vesk_xml_string_reader : public vesk_xml_reader {
 public:
  vesk_xml_string_reader(const char *data, size_t length) : data_(data), length_(data ? length : 0) {}
  int get_char() override { return at_ < length_ ? static_cast<unsigned char>(data_[at_++]) : -1; }

 private:
  const char *data_;
  size_t length_;
  size_t at_ = 0;
};
