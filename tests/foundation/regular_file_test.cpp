// Reading a file that has to be a regular file: what it reads, everything it refuses without
// waiting (a named pipe, a device, a socket, a directory in the file's place), and the links it
// follows by each rule.
#include "foundation/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/string_buffer.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/unblocked_call.h"

namespace {

// What a test puts at the path it reads.
enum class made { regular_file, nothing, named_pipe, directory, link_to_device, unix_socket,
                  link_to_regular_file, link_to_nothing };

struct read_case {
  const char *name;
  made kind;
  std::string content;  // of the regular file (also the one a link leads to)
  size_t max_bytes;
  int ok;
  std::string expected;  // what is read, or the reason
};

class regular_file_test : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/qm_regular_file_XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    root_ = templ;
  }
  void TearDown() override { EXPECT_EQ(0, system(("rm -rf '" + root_ + "'").c_str())); }

  void write_file(const std::string &path, const std::string &content) {
    FILE *f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    ASSERT_EQ(content.size(), fwrite(content.data(), 1, content.size(), f));
    ASSERT_EQ(0, fclose(f));
  }
  void bind_socket(const std::string &path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    memcpy(address.sun_path, path.c_str(), path.size() + 1);
    int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(s, 0);
    int bound = bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address);
    close(s);  // the socket's name stays in the directory
    ASSERT_EQ(0, bound) << path;
  }
  void make(made kind, const std::string &path, const std::string &content) {
    switch (kind) {
      case made::regular_file:
        write_file(path, content);
        break;
      case made::nothing:
        break;
      case made::named_pipe:
        ASSERT_EQ(0, mkfifo(path.c_str(), 0600));
        break;
      case made::directory:
        ASSERT_EQ(0, mkdir(path.c_str(), 0700));
        break;
      case made::link_to_device:
        ASSERT_EQ(0, symlink("/dev/null", path.c_str()));
        break;
      case made::unix_socket:
        bind_socket(path);
        break;
      case made::link_to_regular_file:
        write_file(path + ".target", content);
        ASSERT_EQ(0, symlink((path + ".target").c_str(), path.c_str()));
        break;
      case made::link_to_nothing:
        ASSERT_EQ(0, symlink((path + ".target").c_str(), path.c_str()));
        break;
    }
  }
  std::string root_;
};

TEST_F(regular_file_test, ReadsRegularFilesAndRefusesEverythingElseAtOnce) {
  const std::string many_steps(9000, 'k');  // more than one read of the loop
  const read_case cases[] = {
      {"regular file", made::regular_file, "key text\r\nsecond line\n", 1 << 20, 1,
       "key text\r\nsecond line\n"},
      {"empty regular file", made::regular_file, "", 1 << 20, 1, ""},
      {"file of many reads", made::regular_file, many_steps, 1 << 20, 1, many_steps},
      {"file as large as the limit", made::regular_file, "12345678", 8, 1, "12345678"},
      {"file a byte beyond the limit", made::regular_file, "123456789", 8, 0,
       "larger than 8 bytes"},
      {"file of many reads beyond the limit", made::regular_file, many_steps, 8192, 0,
       "larger than 8192 bytes"},
      {"missing file", made::nothing, "", 1 << 20, 0, "No such file or directory"},
      {"named pipe", made::named_pipe, "", 1 << 20, 0, VESK_NOT_A_REGULAR_FILE},
      {"directory", made::directory, "", 1 << 20, 0, VESK_NOT_A_REGULAR_FILE},
      {"link to a character device", made::link_to_device, "", 1 << 20, 0,
       VESK_NOT_A_REGULAR_FILE},
      {"unix socket", made::unix_socket, "", 1 << 20, 0, VESK_NOT_A_REGULAR_FILE},
      {"link to a regular file", made::link_to_regular_file, "linked\n", 1 << 20, 1, "linked\n"},
      {"link to nothing", made::link_to_nothing, "", 1 << 20, 0, "No such file or directory"},
  };
  int number = 0;
  for (const read_case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root_ + "/file" + std::to_string(number++);
    make(c.kind, path, c.content);
    if (HasFatalFailure()) return;
    std::string out = "left over";
    vesk_fixed_string reason;
    int ok = -1;
    int error = -1;
    EXPECT_TRUE(call_returns_unblocked(path, [&] {
                ok = vesk_read_regular_file(path.c_str(), c.max_bytes, out, reason, &error);
              })) << "the read waited for a writer";
    EXPECT_EQ(c.ok, ok);
    // The system's error is given only where the system failed: here, where nothing was there.
    EXPECT_EQ(c.expected == "No such file or directory" ? ENOENT : 0, error);
    if (c.ok) {
      EXPECT_EQ(c.expected, out);
    } else {
      EXPECT_EQ(c.expected, reason.data());
      EXPECT_EQ("", out);
    }
  }
}

// A link at the name is taken by the rule the caller names: never followed, followed only when
// it is the player's (or root's) own and leads to a regular file of the player's, or followed as
// the system follows it. A refused link is a refusal, not a failure of the system: a dangling
// one is not "nothing there" to a reader that follows only trusted links. Cases of another
// user's links and files need root, who gives them away.
TEST_F(regular_file_test, ALinkIsTakenByItsRule) {
  const bool root = geteuid() == 0;
  const uid_t other = uid_t(kOrdinaryUserId - 1);
  const std::string in = root_ + "/in", out = root_ + "/out";
  ASSERT_EQ(0, mkdir(in.c_str(), 0700));
  ASSERT_EQ(0, mkdir(out.c_str(), 0700));
  write_file(out + "/file", "linked\n");
  write_file(out + "/others", "another user's\n");
  ASSERT_EQ(0, mkfifo((out + "/pipe").c_str(), 0600));
  ASSERT_EQ(0, symlink(out.c_str(), (in + "/to_folder").c_str()));
  ASSERT_EQ(0, symlink("../out/file", (in + "/relative").c_str()));
  ASSERT_EQ(0, symlink((out + "/gone").c_str(), (in + "/dangling").c_str()));
  ASSERT_EQ(0, symlink((out + "/pipe").c_str(), (in + "/to_pipe").c_str()));
  ASSERT_EQ(0, symlink((out + "/file").c_str(), (in + "/others_link").c_str()));
  ASSERT_EQ(0, symlink((out + "/others").c_str(), (in + "/to_others").c_str()));
  if (root) {
    ASSERT_EQ(0, lchown((in + "/others_link").c_str(), other, other));
    ASSERT_EQ(0, chown((out + "/others").c_str(), other, other));
  }
  const std::string cannot = "a link that cannot be followed: No such file or directory";
  const std::string not_regular = "a link to something that is not a regular file";
  struct link_case {
    const char *name;
    vesk_link_rule rule;
    bool needs_other_user;
    int ok;
    std::string expected;  // what is read, or the reason
    int error;             // the system's error given
  } cases[] = {
      {"relative", vesk_link_rule::refuse, false, 0, VESK_A_SYMBOLIC_LINK, 0},
      {"dangling", vesk_link_rule::refuse, false, 0, VESK_A_SYMBOLIC_LINK, 0},
      {"relative", vesk_link_rule::follow_trusted, false, 1, "linked\n", 0},
      {"dangling", vesk_link_rule::follow_trusted, false, 0, cannot, 0},
      {"to_pipe", vesk_link_rule::follow_trusted, false, 0, not_regular, 0},
      {"to_folder", vesk_link_rule::follow_trusted, false, 0, not_regular, 0},
      {"others_link", vesk_link_rule::follow_trusted, true, 0, "a link owned by another user", 0},
      {"to_others", vesk_link_rule::follow_trusted, true, 0,
       "a link to a file owned by another user", 0},
      {"relative", vesk_link_rule::follow_any, false, 1, "linked\n", 0},
      {"others_link", vesk_link_rule::follow_any, false, 1, "linked\n", 0},
      {"dangling", vesk_link_rule::follow_any, false, 0, "No such file or directory", ENOENT},
      {"to_pipe", vesk_link_rule::follow_any, false, 0, VESK_NOT_A_REGULAR_FILE, 0},
  };
  // From another working directory: a relative link leads on from its own folder.
  char here[4096];
  ASSERT_NE(nullptr, getcwd(here, sizeof here));
  ASSERT_EQ(0, chdir(out.c_str()));
  for (const link_case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " rule " + std::to_string(int(c.rule)));
    if (c.needs_other_user && !root) continue;
    const std::string path = in + "/" + c.name;
    std::string got = "left over";
    vesk_fixed_string reason;
    int ok = -1, error = -1;
    EXPECT_TRUE(call_returns_unblocked(out + "/pipe", [&] {
                ok = vesk_read_regular_file(path.c_str(), 1 << 20, got, reason, &error, c.rule);
              }));
    EXPECT_EQ(c.ok, ok);
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(c.ok ? c.expected : "", got);
    if (!c.ok) {
      EXPECT_EQ(c.expected, reason.data());
    }
  }
  // The place a trusted link leads to is the file itself, in its own folder.
  vesk_file_place place;
  std::string why;
  ASSERT_EQ(1, place.find((in + "/relative").c_str(), vesk_link_rule::follow_trusted, why)) << why;
  EXPECT_EQ("file", place.name());
  struct stat found, file;
  ASSERT_EQ(0, fstatat(place.folder(), place.name().c_str(), &found, AT_SYMLINK_NOFOLLOW));
  ASSERT_EQ(0, lstat((out + "/file").c_str(), &file));
  EXPECT_EQ(file.st_ino, found.st_ino);
  ASSERT_EQ(0, chdir(here));
}

TEST_F(regular_file_test, NullPathIsRefused) {
  std::string out = "left over";
  vesk_fixed_string reason;
  EXPECT_EQ(0, vesk_read_regular_file(nullptr, 16, out, reason));
  EXPECT_STREQ("no file name", reason.data());
  EXPECT_EQ("", out);
}

}  // namespace
