#include "client/save_log.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/client/client_test_dirs.h"

namespace {

class fake_display : public save_log_source {
 public:
  void write_html_log(FILE *file) override { fputs("<html>scrollback</html>\n", file); }
  void write_text_log(FILE *file) override { fputs("scrollback\r\n", file); }
};

TEST(SaveLog, TheSelectedFilterPicksTheFormatWhateverTheName) {
  scratch_dir dir;
  fake_display display;
  struct save_case {
    const char *name;
    int filter;
    const char *contents;
    const char *message;
  } cases[] = {
      {"log.html", 0, "<html>scrollback</html>\n", "\n\nHTML log saved to file '"},
      {"log.html", 1, "scrollback\r\n", "\n\nPlain text log saved to file '"},
      {"log.txt", 0, "<html>scrollback</html>\n", "\n\nHTML log saved to file '"},
      {"log", 1, "scrollback\r\n", "\n\nPlain text log saved to file '"},
  };
  for (const save_case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " filter " + std::to_string(c.filter));
    std::string path = dir.file(c.name);
    write_file(path, "an older, longer file that is replaced whole");
    EXPECT_EQ(save_log_to_file(display, path.c_str(), c.filter), c.message + path + "'.\n\n");
    EXPECT_EQ(read_file(path), c.contents);  // bytes as they are: the CR stays
  }
  std::string missing = dir.file("no/such/dir/log.html");
  EXPECT_EQ(save_log_to_file(display, missing.c_str(), 0),
            "\n\nError - unable to open file '" + missing + "'.\nLogfile was not saved!\n\n");
}

}  // namespace
