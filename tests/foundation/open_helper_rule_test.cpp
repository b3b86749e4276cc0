// Every file the client, its updater and its key tool open is opened through the foundation's
// open helpers (regular_file.h, whole_file.h, file_helpers.h): that is where the rules for a name
// that is no regular file, a link and a folder on the way hold for all of them. This check reads
// the program's own sources outside foundation/ and fails, with the file and the line, on any
// other call that opens, makes or renames a file or a folder, unless the table below allows that
// one with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The folders of the program's own code, below the source tree, that the rule covers.
const char *const kProgramFolders[] = {"client", "client_interface", "net", "panels", "sound",
                                       "toolkit", "tools/keytool"};

// The calls that open, make or rename a file or a folder by name, and the file streams.
const char *const kOpeningCalls[] = {"fopen",  "fopen64",  "freopen",   "open",  "open64",
                                     "openat", "creat",    "rename",    "renameat",
                                     "renameat2", "mkdir", "mkdirat"};
const char *const kFileStreams[] = {"ifstream", "ofstream", "fstream"};

struct allowed_call {
  const char *file;  // below the source tree
  const char *call;
  const char *reason;
};

const allowed_call kAllowed[] = {
    {"sound/update/updater.cpp", "renameat",
     "the download, whole and checked, is moved into the entry's folder, which the updater made "
     "and entered by descriptor from the checked soundpack folder"},
    {"tools/keytool/keytool_main.cpp", "mkdir",
     "the output folder the administrator names on the command line, one level, made 0755; the "
     "key files in it are made by the whole-file writer, never over anything"},
};

bool is_name_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The source with its comments, string and character literals blanked out (line breaks kept,
// so that lines keep their numbers).
std::string code_only(const std::string &text) {
  std::string out = text;
  enum { code, line_comment, block_comment, string, character } state = code;
  for (size_t i = 0; i < out.size(); i++) {
    const char c = text[i], next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (state) {
      case code:
        if (c == '/' && next == '/') state = line_comment;
        else if (c == '/' && next == '*') state = block_comment;
        else if (c == '"') state = string;
        else if (c == '\'' && !(i > 0 && std::isxdigit(static_cast<unsigned char>(text[i - 1]))))
          state = character;  // (not a digit separator)
        else continue;
        if (state == string || state == character) continue;
        out[i] = ' ';
        break;
      case line_comment:
        if (c == '\n') state = code;
        else out[i] = ' ';
        break;
      case block_comment:
        if (c == '*' && next == '/') {
          out[i] = out[i + 1] = ' ';
          i++;
          state = code;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
      case string:
      case character:
        if (c == '\\') {
          out[i] = ' ';
          if (i + 1 < out.size() && next != '\n') out[++i] = ' ';
        } else if (c == (state == string ? '"' : '\'')) {
          state = code;
        } else if (c != '\n') {
          out[i] = ' ';
        }
        break;
    }
  }
  return out;
}

// The word before position at (skipping blanks), "" when a non-word character comes first.
std::string word_before(const std::string &code, size_t at) {
  size_t end = at;
  while (end > 0 && (code[end - 1] == ' ' || code[end - 1] == '\t')) end--;
  size_t begin = end;
  while (begin > 0 && is_name_char(code[begin - 1])) begin--;
  return code.substr(begin, end - begin);
}

// "line: call" for each use of an opening call or a file stream in the code.
std::vector<std::pair<int, std::string>> opening_calls(const std::string &code) {
  std::vector<std::pair<int, std::string>> found;
  int line = 1;
  for (size_t i = 0; i < code.size(); i++) {
    if (code[i] == '\n') line++;
    if (!is_name_char(code[i]) || (i > 0 && is_name_char(code[i - 1]))) continue;
    size_t end = i;
    while (end < code.size() && is_name_char(code[end])) end++;
    const std::string name = code.substr(i, end - i);
    const bool stream = std::find(std::begin(kFileStreams), std::end(kFileStreams), name) !=
                        std::end(kFileStreams);
    const bool call = std::find(std::begin(kOpeningCalls), std::end(kOpeningCalls), name) !=
                      std::end(kOpeningCalls);
    if (stream) found.emplace_back(line, name);
    if (call) {
      size_t after = end;
      while (after < code.size() && (code[after] == ' ' || code[after] == '\t')) after++;
      // A member's (x.open, x->open, a_class::open) is no system call; neither is a function
      // declared or defined with that name (a word, not return, before it). std:: is the
      // library's own.
      const bool scoped = i > 1 && code[i - 1] == ':' && code[i - 2] == ':';
      const std::string scope = scoped ? word_before(code, i - 2) : std::string();
      const bool member = i > 0 && (code[i - 1] == '.' || (code[i - 1] == '>' && i > 1 && code[i - 2] == '-') ||
                                    (scoped && !scope.empty() && scope != "std"));
      const std::string before = word_before(code, i);
      const bool declared = !before.empty() && before != "return" && before != "else";
      if (after < code.size() && code[after] == '(' && !member && !declared)
        found.emplace_back(line, name);
    }
    i = end - 1;
  }
  return found;
}

const allowed_call *allowance(const std::string &file, const std::string &call) {
  for (const allowed_call &a : kAllowed)
    if (file == a.file && call == a.call) return &a;
  return nullptr;
}

TEST(OpenHelperRule, NoFileIsOpenedOutsideTheOpenHelpers) {
  const fs::path root = QM_SOURCE_DIR;
  std::vector<std::string> files;
  for (const char *folder : kProgramFolders)
    for (const auto &entry : fs::recursive_directory_iterator(root / folder)) {
      const std::string extension = entry.path().extension().string();
      if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h" || extension == ".c"))
        files.push_back(fs::relative(entry.path(), root).string());
    }
  ASSERT_GT(files.size(), 100u) << "the sources were not found below " << root;
  std::sort(files.begin(), files.end());
  std::string outside;
  std::vector<bool> used(std::size(kAllowed), false);
  for (const std::string &file : files) {
    std::ifstream in(root / file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    for (const auto &[line, call] : opening_calls(code_only(text.str()))) {
      if (const allowed_call *a = allowance(file, call)) {
        used[size_t(a - kAllowed)] = true;
        continue;
      }
      outside += file + ":" + std::to_string(line) + ": " + call +
                 " outside the open helpers (foundation/regular_file.h, whole_file.h, "
                 "file_helpers.h)\n";
    }
  }
  EXPECT_EQ("", outside);
  // An allowance that nothing uses any more goes with the call it was for.
  for (size_t i = 0; i < used.size(); i++)
    EXPECT_TRUE(used[i]) << kAllowed[i].file << ": " << kAllowed[i].call << " is no longer there";
}

// The check finds what it is for, and only that.
TEST(OpenHelperRule, TheCheckTellsCallsFromMembersCommentsAndTexts) {
  const struct {
    const char *code;
    std::vector<std::pair<int, std::string>> found;
  } cases[] = {
      {"FILE *f = fopen(p, \"r\");", {{1, "fopen"}}},
      {"int d = ::open(p, O_RDONLY);\nif (rename(a, b)) {}", {{1, "open"}, {2, "rename"}}},
      {"return open (p, 0);", {{1, "open"}}},
      {"\n\nstd::rename(a, b);", {{3, "rename"}}},
      {"std::ifstream in(path);", {{1, "ifstream"}}},
      {"x.open(p); y->open(p); vesk_thing::open(p);", {}},
      {"int open(const char *p);\nint vesk_thing::open(int a) {", {}},
      {"// fopen(p)\n/* mkdir(p) */ f(\"rename(a, b)\", 'o');", {}},
      {"opener(p); my_fopen(p); reopen(p);", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(c.found, opening_calls(code_only(c.code))) << c.code;
}

}  // namespace
