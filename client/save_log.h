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

// What the confirmation adds when the file saved over had other hard links: replaced whole, the
// file at the chosen name is a new one, and the other names keep what they held.
constexpr const char *kOtherLinksKeepTheEarlierFile =
    "Its other hard links keep the earlier file.\n\n";

// Writes the export the filter index selects (bytes as they are) as the file path, whole: under
// no name (or a temporary one) in its folder, every write checked, flushed to the disk, then
// renamed over what is at path (foundation/whole_file.h, rule replace), so an earlier file stays
// as it was until the new one is whole. A link of the player's own at path is followed and the
// file it leads to replaced; another user's link, a directory, named pipe, device or socket at
// path is refused without being opened, and so is one of the client's own files (own_files.h).
// path is the bytes the player chose, used as they are. Returns the text for the main display:
// the confirmation naming the path, or "Error - unable to open file" (or "write file") with the
// path and the reason, and "Logfile was not saved!".
std::string save_log_to_file(save_log_source &source, const char *path, int filter_index);
