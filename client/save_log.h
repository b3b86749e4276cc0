// Writing the main display's scrollback to a file chosen in the "Save Logfile" dialog. The
// format follows the dialog's selected filter, not the file name: the first filter is HTML,
// the second plain text.
//
// Threads: GUI thread only.
#pragma once

#include <cstdio>
#include <string>

// The dialog's filter text: its entries in this order.
constexpr const char *kSaveLogFilter = "Save as HTML|*.html|Save as Plain Text|*.txt";
constexpr int kSaveLogPlainTextFilter = 1;

class save_log_source {
 public:
  virtual ~save_log_source() = default;
  virtual void write_html_log(FILE *file) = 0;
  virtual void write_text_log(FILE *file) = 0;
};

// Opens path for writing (bytes as they are, truncating), writes the export the filter index
// selects, closes it. Returns the text for the main display: the confirmation naming the path,
// or the error when the file could not be opened.
std::string save_log_to_file(save_log_source &source, const char *path, int filter_index);
