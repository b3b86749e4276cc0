#include "client/save_log.h"

#include "foundation/tag_file.h"

std::string save_log_to_file(save_log_source &source, const char *path, int filter_index) {
  std::string where = path ? path : "";
  FILE *file = vesk_fopen(where.c_str(), "wb");
  if (!file) return "\n\nError - unable to open file '" + where + "'.\nLogfile was not saved!\n\n";
  std::string message;
  if (filter_index == kSaveLogPlainTextFilter) {
    source.write_text_log(file);
    message = "\n\nPlain text log saved to file '";
  } else {
    source.write_html_log(file);
    message = "\n\nHTML log saved to file '";
  }
  vesk_fclose(file);
  return message + where + "'.\n\n";
}
