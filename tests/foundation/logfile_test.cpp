#include "foundation/logfile.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "foundation/number_format.h"
#include "tests/foundation/log_file_fixture.h"
#include "tests/support/environment_holder.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/unblocked_call.h"

namespace {

using logfile_test = log_file_fixture;

std::string read_file(const std::string &path) {
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

TEST(number_format, Table) {
  char out[VESK_NUMBER_TEXT_SIZE];
  struct {
    int64_t value;
    const char *text;
  } signed_cases[] = {{0, "0"}, {-7, "-7"}, {123456789, "123456789"}, {INT32_MIN, "-2147483648"},
                      {INT64_MIN, "-9223372036854775808"}};
  for (const auto &c : signed_cases) {
    EXPECT_EQ(vesk_format_signed(out, c.value), static_cast<int>(strlen(c.text)));
    EXPECT_STREQ(out, c.text);
  }
  struct {
    uint64_t value;
    const char *text;
  } hex_cases[] = {{0, "0x0"}, {255, "0xff"}, {0x1000, "0x1000"},
                   {UINT64_MAX, "0xffffffffffffffff"}};
  for (const auto &c : hex_cases) {
    vesk_format_hex(out, c.value);
    EXPECT_STREQ(out, c.text);
  }
  vesk_format_unsigned(out, UINT64_MAX);
  EXPECT_STREQ(out, "18446744073709551615");
}

TEST_F(logfile_test, WriteIntAndHex) {
  logfile_write_int(-7);
  logfile_write(" ");
  logfile_write_int(0);
  logfile_write(" ");
  logfile_write_hex(0);
  logfile_write(" ");
  logfile_write_hex(255);
  logfile_write(" ");
  logfile_write(nullptr);
  EXPECT_EQ(read_log(), "-7 0 0x0 0xff (null)");
}

TEST_F(logfile_test, LineFormats) {
  logfile_write_line("hello");
  logfile_write_tagged_line("bulk_alloc", "text");
  EXPECT_EQ(read_log_unstamped(), "<stamp>: hello\n<stamp>: bulk_alloc text\n");
}

TEST(logfile_time_stamp, FourteenDigitsLocalTime) {
  char out[16];
  {
    environment_holder utc("TZ", "UTC");
    tzset();
    vesk_format_log_time_stamp(out, 1700000000);  // 2023-11-14 22:13:20 UTC
  }
  tzset();
  EXPECT_STREQ(out, "20231114221320");
}

TEST_F(logfile_test, OpenSecondFileWritesBothNotices) {
  std::string second = path_ + ".2";
  ASSERT_EQ(global_logfile.open(second.c_str()), 1);
  EXPECT_STREQ(logfile_name(), second.c_str());
  logfile_write("x");
  global_logfile.close();
  EXPECT_EQ(read_log(), "(warning - opening new logfile '" + second + "', automatically closing this one)\n");
  std::string first = path_;
  path_ = second;
  EXPECT_EQ(read_log(), "(warning - output redirected from previous logfile '" + first + "')\nx");
  unlink(second.c_str());
  path_ = first;
}

TEST_F(logfile_test, FailedOpenClearsNameAndClosesLog) {
  EXPECT_STREQ(logfile_name(), path_.c_str());
  EXPECT_EQ(global_logfile.open("/nonexistent-dir/x/log.txt"), 0);
  EXPECT_EQ(logfile_name(), nullptr);
  EXPECT_EQ(logfile_is_open(), 0);
}

// What the refusal asked at each open refuses, by the name before the open or by the file as
// opened, is never written: the open fails with the refusal's text, the log stays closed, and the
// file holds what it held. The refusal is asked with the file's folder and name, then with the
// descriptor opened.
struct stat refused_file;
const char *refuse_what_holds_keep(int folder, const char *name, int descriptor) {
  if (descriptor < 0) return strcmp(name, "refused-by-name") == 0 ? "refused by its name" : nullptr;
  struct stat opened;
  return fstat(descriptor, &opened) == 0 && opened.st_dev == refused_file.st_dev &&
                 opened.st_ino == refused_file.st_ino
             ? "refused as opened"
             : nullptr;
}

TEST_F(logfile_test, AFileTheRefusalRefusesIsNeverWritten) {
  const std::string folder = path_ + ".d";
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  const std::string kept = folder + "/kept", by_name = folder + "/refused-by-name";
  { std::ofstream(kept) << "keep this"; }
  ASSERT_EQ(0, stat(kept.c_str(), &refused_file));
  std::string errors;
  {
    stderr_capture said;
    // "Opening logfile." follows even a failed open, on standard output.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0, open_logfile(kept.c_str(), refuse_what_holds_keep));
    global_logfile.close();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(0, global_logfile.open(by_name.c_str(), refuse_what_holds_keep));
    errors = said.text();
  }
  EXPECT_EQ("Unable to open log file '" + kept + "': refused as opened\n" + "Unable to open log file '" +
                by_name + "': refused by its name\n",
            errors);
  EXPECT_EQ("keep this", read_file(kept));
  EXPECT_NE(0, access(by_name.c_str(), F_OK));
  EXPECT_EQ(logfile_name(), nullptr);
  // A file it does not refuse is the log.
  const std::string other = folder + "/other";
  EXPECT_EQ(1, global_logfile.open(other.c_str(), refuse_what_holds_keep));
  EXPECT_STREQ(logfile_name(), other.c_str());
  global_logfile.close();
  unlink(other.c_str());
  unlink(kept.c_str());
  rmdir(folder.c_str());
}

TEST_F(logfile_test, CloseThenWriteAutoOpensStdout) {
  close_logfile();
  EXPECT_EQ(read_log_unstamped(), "<stamp>: Closing logfile.\n");
  EXPECT_EQ(logfile_is_open(), 0);
  testing::internal::CaptureStdout();
  logfile_write("after\n");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "(warning - auto open of stdout for logging)\nafter\n");
  EXPECT_EQ(logfile_is_open(), 1);
  EXPECT_EQ(logfile_name(), nullptr);
  // Redirecting from stdout to a file names the old one in the new file.
  ASSERT_EQ(global_logfile.open(path_.c_str()), 1);
  EXPECT_EQ(read_log_unstamped(),
            "<stamp>: Closing logfile.\n(warning - output redirected from previously opened stdout)\n");
}

TEST_F(logfile_test, OpenLogfileWritesOpeningLine) {
  global_logfile.close();
  unlink(path_.c_str());
  EXPECT_EQ(open_logfile(path_.c_str()), 1);
  EXPECT_EQ(read_log_unstamped(), "<stamp>: Opening logfile.\n");
}

TEST_F(logfile_test, DescriptorZeroIsValid) {
  // A process started with standard input closed gets descriptor 0 for its log.
  global_logfile.close();
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  close(0);
  vesk_signal_safe_logfile file;
  ASSERT_EQ(file.open(path_.c_str()), 1);
  EXPECT_EQ(file.descriptor(), 0);
  EXPECT_EQ(file.write("zero"), 1);
  file.close();
  dup2(saved, 0);
  close(saved);
  EXPECT_EQ(read_log(), "zero");
}

TEST_F(logfile_test, NullNameIsReported) {
  vesk_signal_safe_logfile file;
  EXPECT_EQ(file.open(nullptr), 0);
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Error in vesk_signal_safe_logfile::open(), NULL filename.");
  EXPECT_EQ(log[0].level, NOTIFY_SANITY);
  EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_SIGSAFE_LOGFILE);
}

TEST_F(logfile_test, FailingWritesReportOncePerRun) {
  stderr_capture said;
  vesk_signal_safe_logfile file;
  ASSERT_EQ(with_stdout_on_full_device([&] { return file.open_stdout(); }), 1);
  EXPECT_EQ(file.write("a"), 0);
  EXPECT_EQ(file.write("b"), 0);
  auto log = notify_captured();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].text, "Error in vesk_signal_safe_logfile::write(), write failed.");
  EXPECT_EQ(log[0].level, NOTIFY_SOFTFAIL);
  EXPECT_EQ(log[0].module_id, NOTIFY_MODULE_VESK_SIGSAFE_LOGFILE);
  const std::string told = "Unable to write log file 'standard output': No space left on device\n";
  EXPECT_EQ(said.text(), told);
  // A success ends the run; the next failure is reported again.
  ASSERT_EQ(file.open(path_.c_str()), 1);
  EXPECT_EQ(file.write("ok"), 1);
  ASSERT_EQ(with_stdout_on_full_device([&] { return file.open_stdout(); }), 1);
  EXPECT_EQ(file.write("c"), 0);
  EXPECT_EQ(notify_captured().size(), 2u);
  EXPECT_EQ(said.text(), told + told);
}

// A log file on a full disk stays empty: the player hears of it once, on standard error, with the
// file and the reason. A small file system of the test's own is full (only root may mount one).
TEST_F(logfile_test, AFullDiskIsToldOnceWithTheFile) {
  small_tmpfs disk("size=16k,mode=0700");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  fill_up(disk.path() + "/filler");
  const std::string name = disk.path() + "/wendle_log.txt";
  stderr_capture said;
  {
    vesk_logfile log;
    ASSERT_EQ(log.open(name.c_str()), 1);
    EXPECT_EQ(log.write("first line\n"), 0);
    EXPECT_EQ(log.write("second line\n"), 0);
  }
  EXPECT_EQ(said.text(), "Unable to write log file '" + name + "': No space left on device\n");
}

// Whatever stands at the log's name, the open neither follows a link nor waits, and takes only
// a regular file: a link to another file leaves that file as it was, a dangling one makes
// nothing where it points, a named pipe (with a reader or without) gives no wait. Each refusal
// is said on standard error with the file and why; the log stays closed.
TEST_F(logfile_test, TheOpenTakesOnlyARegularFileAndNeverWaits) {
  const std::string dir = path_ + ".d";
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  const std::string target = dir + "/theirs.txt";
  struct {
    const char *kind;
    std::function<bool(const std::string &name)> make;
    const char *why;
  } cases[] = {
      {"a link to another file",
       [&](const std::string &name) {
         std::ofstream(target) << "theirs\n";
         return symlink(target.c_str(), name.c_str()) == 0;
       },
       "a symbolic link"},
      {"a dangling link", [&](const std::string &name) { return symlink(target.c_str(), name.c_str()) == 0; },
       "a symbolic link"},
      {"a named pipe", [&](const std::string &name) { return mkfifo(name.c_str(), 0600) == 0; },
       "not a regular file"},
      {"a named pipe with a reader",
       [&](const std::string &name) { return mkfifo(name.c_str(), 0600) == 0; }, "not a regular file"},
      {"a directory", [&](const std::string &name) { return mkdir(name.c_str(), 0700) == 0; },
       "Is a directory"},
  };
  int n = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string name = dir + "/log" + std::to_string(n++);
    unlink(target.c_str());
    ASSERT_TRUE(c.make(name));
    const int reader = std::string(c.kind).find("reader") != std::string::npos
                           ? open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                           : -1;
    stderr_capture said;
    vesk_logfile log;
    int opened = -1;
    EXPECT_TRUE(call_returns_unblocked(name, [&] { opened = log.open(name.c_str()); }));
    EXPECT_EQ(0, opened);
    EXPECT_EQ(0, log.is_open());
    EXPECT_EQ(said.text(), "Unable to open log file '" + name + "': " + c.why + "\n");
    if (reader >= 0) close(reader);
    struct stat st;
    if (std::string(c.kind) == "a link to another file")
      EXPECT_EQ(read_file(target), "theirs\n");
    else
      EXPECT_NE(0, lstat(target.c_str(), &st)) << "made " << target;
  }
  EXPECT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
}

std::string drain(int fd) {
  std::string got;
  char buf[1024];
  for (;;) {
    ssize_t r = read(fd, buf, sizeof buf);
    if (r > 0) got.append(buf, static_cast<size_t>(r));
    else if (r < 0 && errno == EINTR) continue;
    else break;
  }
  return got;
}

std::string long_text(size_t n) {
  std::string text(n, ' ');
  for (size_t i = 0; i < n; i++) text[i] = static_cast<char>('a' + i % 26);
  return text;
}

TEST_F(logfile_test, ShortWritesAreContinued) {
  // A non-blocking pipe with little room takes a long text in pieces.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[0], F_SETPIPE_SZ, 4096);
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  fcntl(fds[1], F_SETFL, O_NONBLOCK);
  std::string text = long_text(200000);
  std::string got;
  std::thread reader([&] { got = drain(fds[0]); });
  vesk_signal_safe_logfile file;
  int wfd = fds[1];
  // Hand the pipe's write end to the file through the stdout path's duplicate.
  int saved_stdout = dup(1);
  dup2(wfd, 1);
  ASSERT_EQ(file.open_stdout(), 1);
  dup2(saved_stdout, 1);
  close(saved_stdout);
  close(wfd);
  EXPECT_EQ(file.write(text.c_str()), 1);
  file.close();
  reader.join();
  close(fds[0]);
  EXPECT_EQ(got.size(), text.size());
  EXPECT_TRUE(got == text);
}

std::atomic<int> interrupts{0};
void count_interrupt(int) { interrupts++; }

TEST_F(logfile_test, InterruptedWritesAreContinued) {
  struct sigaction sa = {};
  sa.sa_handler = count_interrupt;  // no SA_RESTART: the write returns early
  sigemptyset(&sa.sa_mask);
  struct sigaction old;
  sigaction(SIGUSR1, &sa, &old);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  fcntl(fds[1], F_SETPIPE_SZ, 4096);
  int saved_stdout = dup(1);
  dup2(fds[1], 1);
  vesk_signal_safe_logfile file;
  ASSERT_EQ(file.open_stdout(), 1);
  dup2(saved_stdout, 1);
  close(saved_stdout);
  close(fds[1]);
  std::string text = long_text(300000);
  std::atomic<int> done{0};
  int result = -1;
  std::thread writer([&] {
    result = file.write(text.c_str());
    done = 1;
  });
  pthread_t target = writer.native_handle();
  // Interrupt the blocked writer a number of times before anything is read.
  for (int i = 0; i < 20; i++) {
    pthread_kill(target, SIGUSR1);
    usleep(1000);
  }
  std::string got;
  std::thread reader([&] { got = drain(fds[0]); });
  while (!done) {
    pthread_kill(target, SIGUSR1);
    usleep(200);
  }
  writer.join();
  file.close();
  reader.join();
  close(fds[0]);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_GT(interrupts.load(), 0);
  EXPECT_TRUE(got == text) << got.size();
}

// The largest file this process may write, for the life of the holder: a write that reaches it is
// cut short, and the next fails (EFBIG), as on a disk that has just filled. The signal the system
// sends for it is ignored meanwhile.
class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved_action_);
    struct rlimit limit = saved_;
    limit.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~file_size_limit() { lift(); }
  void lift() {
    if (!set_) return;
    setrlimit(RLIMIT_FSIZE, &saved_);
    sigaction(SIGXFSZ, &saved_action_, nullptr);
    set_ = false;
  }
  bool set() const { return set_; }

 private:
  struct rlimit saved_;
  struct sigaction saved_action_;
  bool set_ = false;
};

// A line is whole or marked: a write that the disk cuts short leaves the rest of its line out,
// texts of that line that come later are dropped up to its end, and once the file takes data
// again the cut line is ended with a note of the gap before the next line, which starts a line of
// its own. A failure said once. Before, the next text was glued to the cut line.
TEST_F(logfile_test, ALineCutByAFullDiskIsEndedWithANoteOfTheGap) {
  const std::string name = path_ + ".cut";
  // What the file holds before: the limit lies above it, and so above what standard error (a
  // file of the capture's) takes meanwhile.
  const std::string before = "an earlier run's line " + long_text(200) + "\n";
  stderr_capture said;
  { std::ofstream(name) << before; }
  {
    vesk_signal_safe_logfile file;
    ASSERT_EQ(1, file.open(name.c_str()));
    EXPECT_EQ(1, file.write("first line\n"));
    file_size_limit full(before.size() + strlen("first line\n") + strlen("stamp: "));
    ASSERT_TRUE(full.set());
    EXPECT_EQ(0, file.write("stamp: cut here"));
    EXPECT_EQ(0, file.write(" and more of it"));
    EXPECT_EQ(0, file.write("\n"));
    EXPECT_EQ(0, file.write("a whole line, lost\n"));
    full.lift();
    EXPECT_EQ(1, file.write("later line\n"));
    EXPECT_EQ(1, file.write("and the next\n"));
  }
  EXPECT_EQ(before + "first line\nstamp:  [log text lost here: File too large]\nlater line\n" +
                "and the next\n",
            read_file(name));
  const std::string told = "Unable to write log file '" + name + "': File too large\n";
  EXPECT_EQ(told, said.text());
  EXPECT_EQ(1u, notify_captured().size());
  // A write that fails whole where a line ends leaves no line open: the note is a line of its
  // own, and the text after it is written whole, at the start of a line.
  { std::ofstream(name) << before; }
  {
    vesk_signal_safe_logfile file;
    ASSERT_EQ(1, file.open(name.c_str()));
    file_size_limit full(before.size());
    ASSERT_TRUE(full.set());
    EXPECT_EQ(0, file.write("lost\n"));
    full.lift();
    EXPECT_EQ(1, file.write("back\n"));
  }
  EXPECT_EQ(before + "[log text lost here: File too large]\nback\n", read_file(name));
  EXPECT_EQ(told + told, said.text());
  unlink(name.c_str());
}

// A signal handler that writes the log while its thread holds the log's lock (a crash inside a
// write) writes at once; it does not wait for itself.
void write_from_handler(int) { logfile_write("from the handler\n"); }

TEST_F(logfile_test, AHandlerWritesWhileItsThreadHoldsTheLock) {
  struct sigaction action = {}, old;
  action.sa_handler = write_from_handler;
  sigemptyset(&action.sa_mask);
  sigaction(SIGUSR2, &action, &old);
  {
    vesk_log_turn turn;
    logfile_write("held ");
    raise(SIGUSR2);
    logfile_write("still held\n");
  }
  sigaction(SIGUSR2, &old, nullptr);
  EXPECT_EQ("held from the handler\nstill held\n", read_log());
}

// One thread writes lines through the log sink while another opens one log after another (the
// GUI thread at //debugfilename). Every line is whole, once, in one of the two files; under
// ThreadSanitizer (the test command runs this suite there) no access to the log's descriptor
// races. Before, the open and the close changed it while the writer used it, and a line could go
// into a descriptor just closed, or into whatever file got its number next.
using log_threads = log_file_fixture;

TEST_F(log_threads, LinesThroughTheSinkWhileAnotherThreadOpensLogs) {
  const std::string other = path_ + ".2";
  constexpr int kOpens = 200, kLines = 2000;
  std::atomic<int> written{0}, stop{0};
  std::thread writer([&] {
    for (int i = 0; !stop.load(); i++) {
      const std::string text = "line " + std::to_string(i);
      library_code_notify(text.c_str(), NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);
      written.store(i + 1);
    }
  });
  int opens = 0;
  for (; opens < kOpens || written.load() < kLines; opens++)
    ASSERT_EQ(1, global_logfile.open(opens % 2 ? path_.c_str() : other.c_str()));
  stop.store(1);
  writer.join();
  global_logfile.close();
  std::map<std::string, int> lines;
  std::vector<std::string> odd;
  for (const std::string &file : {path_, other}) {
    const std::string text = read_file(file);
    EXPECT_TRUE(text.empty() || text.back() == '\n') << file;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = text.substr(at, end - at);
      if (line.rfind("vesk_core.softfail line ", 0) == 0)
        lines[line]++;
      else if (line.rfind("(warning - ", 0) != 0)
        odd.push_back(line);
    }
  }
  unlink(other.c_str());
  EXPECT_TRUE(odd.empty()) << odd.size() << " broken lines, the first: " << odd.front();
  int wrong = 0;
  for (int i = 0; i < written.load(); i++)
    if (lines["vesk_core.softfail line " + std::to_string(i)] != 1) wrong++;
  EXPECT_EQ(0, wrong) << "of " << written.load() << " lines not written once";
}

TEST_F(logfile_test, BacktraceNamesFrames) {
  vesk_backtrace_prepare();
  vesk_log_backtrace();
  std::string log = read_log();
  EXPECT_EQ(log.rfind("Stack backtrace raw addresses:\nFrame: 0x", 0), 0u) << log;
  EXPECT_NE(log.find("Attempting symbol print:\n"), std::string::npos);
  // Linked with -rdynamic, the symbolic lines name our own functions.
  EXPECT_NE(log.find("vesk_log_backtrace"), std::string::npos) << log;
}

TEST_F(logfile_test, ExitWithBacktrace) {
  EXPECT_EXIT(exit_with_backtrace(0), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_log(), "");
  EXPECT_EXIT(exit_with_backtrace(1), ::testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_log().rfind("Stack backtrace raw addresses:\n", 0), 0u);
}

}  // namespace
