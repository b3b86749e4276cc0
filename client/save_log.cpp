/*
 * Runs one export from open to commit and turns each outcome into the text to display. The source
 * is handed the stream only once the target has passed the check for the client's own files.
 */
#include "client/save_log.h"

#include "client/own_files.h"
#include "foundation/whole_file.h"

namespace {

std::string not_saved(const char *what, const std::string &where, const std::string &reason) {
  return "\n\nError - unable to " + std::string(what) + " file '" + where + "': " + reason +
         ".\nLogfile was not saved!\n\n";
}

}  // namespace

std::string save_log_to_file(save_log_source &source, const char *path, int filter_index) {
  std::string where = path ? path : "";
  vesk_whole_file file;
  std::string error;
  if (!file.open(where.c_str(), VESK_ORDINARY_FILE_MODE, vesk_whole_file_rule::replace, error))
    return not_saved("open", where, file.reason());
  // Looked at where the file would go: a link of the player's to one of them counts too.
  if (const char *own = client_own_file_refusal(file.target_folder(), file.target_name().c_str())) {
    file.drop();
    return not_saved("open", where, own);
  }
  std::string message;
  // Index 1 alone selects plain text; 0 and an unexpected index such as -1 both fall through to
  // HTML.
  if (filter_index == kSaveLogPlainTextFilter) {
    source.write_text_log(file.file());
    message = "\n\nPlain text log saved to file '";
  } else {
    source.write_html_log(file.file());
    message = "\n\nHTML log saved to file '";
  }
  if (!file.commit(error)) return not_saved("write", where, file.reason());
  message += where + "'.\n\n";
  // Asked only after a successful commit, when the replacement is in place.
  if (file.other_links_broken()) message += kOtherLinksKeepTheEarlierFile;
  return message;
}
