// The downloader against real loopback servers (http_peer.py): every way a response can end.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <vector>

#include "net/dns_cache.h"
#include "foundation/whole_file.h"
#include "sound/http/http_downloader.h"
#include "tests/sound/http/http_test_support.h"
#include "tests/support/notify_capture.h"

namespace {

// The bytes come from a 32-bit linear congruential generator with a fixed seed, so each run gets
// the same body, and a lost, repeated or shifted piece shows up in a comparison where a constant
// fill would hide it.
std::string pattern_bytes(int n) {
  std::string s(n, '\0');
  uint32_t x = 7;
  for (auto &c : s) {
    // Unsigned arithmetic wraps at 2^32 by definition. From x = 7 the first step gives 3429651764,
    // whose top byte is 204, so the body starts with 0xCC.
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// Every line the downloader logged, one a line.
std::string captured_lines() {
  // An empty result means that nothing was captured since the last clear. The quiet half of the
  // failure table relies on that.
  std::string lines;
  for (const auto &line : notify_captured()) lines += line.text + "\n";
  return lines;
}

// gtest builds a new fixture object for each test, so the directories, the peer and the progress
// list are not shared between tests. Served files and downloads live in separate directories, so a
// download never overwrites what the peer serves.
class HttpDownloader : public ::testing::Test {
 protected:
  void SetUp() override {
    body = pattern_bytes(20000);
    write_bytes(served.file("a.bin"), body);
    ASSERT_EQ(1, peer.start_faulty(served.path()));
    // Cleared last, so that a line logged while the peer was starting cannot satisfy a test's
    // search.
    notify_capture_clear();
  }
  // File-mode download of path into out.bin; records progress reports.
  int fetch(const std::string &path, int stall_limit_ms = HTTP_DOWNLOAD_STALL_LIMIT_MS) {
    // A new downloader for each call keeps settings and failure state from carrying over. The
    // progress list belongs to the fixture and keeps growing until a test clears it.
    vesk_http_downloader d;
    d.stall_limit_ms = stall_limit_ms;
    d.callback_context = &progress;
    d.progress_callback = [](void *c, int received, int expected) {
      // The context arrives as a bare void pointer, so this cast must name exactly the type of the
      // progress member whose address was set above.
      static_cast<std::vector<std::pair<int, int>> *>(c)->push_back({received, expected});
    };
    EXPECT_EQ(1, d.set_connection("127.0.0.1", peer.port, 0));
    return d.download(peer.authority().c_str(), path.c_str(), local.file("out.bin").c_str());
  }
  sound_scratch_dir served;
  sound_scratch_dir local;
  // Declared after the directories and therefore destroyed before them, so the served directory
  // outlives the peer object.
  loopback_peer peer;
  std::string body;
  std::vector<std::pair<int, int>> progress;
};

TEST_F(HttpDownloader, CompleteBodiesArriveWhole) {
  for (const char *path : {"/a.bin", "/chunked/a.bin", "/nolength/a.bin"}) {
    // Without this, front() in the second and third rounds would still be the first path's opening
    // report.
    progress.clear();
    ASSERT_EQ(1, fetch(path)) << path;
    EXPECT_EQ(body, read_bytes(local.file("out.bin"))) << path;
    ASSERT_FALSE(progress.empty());
    // Just the plain path announces a length. For the chunked and the unsized response the total
    // is unknown, and the progress callback gets -1 as the expected size from first report to
    // last.
    int expected = std::string(path) == "/a.bin" ? 20000 : -1;
    EXPECT_EQ(std::make_pair(0, expected), progress.front()) << path;
    EXPECT_EQ(std::make_pair(20000, expected), progress.back()) << path;
  }
  EXPECT_NE(std::string::npos, read_bytes(served.file("requests.log")).find("GET /chunked/a.bin HTTP/1.1"));
}

TEST_F(HttpDownloader, NotFoundLeavesAnExistingFileAlone) {
  // The destination may not be emptied or removed before the response is known to be good, and
  // this content would show it.
  write_bytes(local.file("out.bin"), "old content");
  EXPECT_EQ(0, fetch("/404/a.bin"));
  EXPECT_EQ("old content", read_bytes(local.file("out.bin")));
  EXPECT_TRUE(notify_capture_contains(
      ("Warning in vesk_http_downloader::callback_message_received(), download failed for file '" +
       local.file("out.bin") + "'.  Aborting download.")
          .c_str()));
}

TEST_F(HttpDownloader, ShortBodiesAndBrokenChunksFailAndRemoveThePartialFile) {
  struct {
    const char *path;
    const char *message;
  } cases[] = {
      {"/truncate/a.bin", "connection closed before the response was complete."},
      {"/overflow/a.bin", "http data fetch failed."},
  };
  for (const auto &c : cases) {
    notify_capture_clear();
    // The limit of 3000 ms bounds the wait should the downloader miss the broken ending and go on
    // reading.
    EXPECT_EQ(0, fetch(c.path, 3000)) << c.path;
    EXPECT_FALSE(file_exists(local.file("out.bin"))) << c.path;
    EXPECT_TRUE(notify_capture_contains(c.message)) << c.path;
  }
}

// A read that fails once every byte of the length has come keeps the file, as far as it came;
// a file that cannot be kept (a full disk) says so in the log with the file and the reason, and
// the file already at the name stays as it was.
TEST_F(HttpDownloader, AFileKeptAfterAFailedReadOrWhyItWasNot) {
  const std::string out = local.file("out.bin");
  const std::string kept_line =
      "Error in vesk_http_downloader::download(), blocking read failed but file seems ok.  Keeping "
      "file.";
  const std::string refused_line =
      "Error in vesk_http_downloader::download(), unable to keep file '" + out +
      "': No space left on device.";
  struct {
    int disk_full;
    // A null pointer here means that the downloaded body must have replaced the old content.
    const char *left_at_the_name;
  } cases[] = {{0, nullptr}, {1, "old content"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.disk_full ? "disk full" : "room on the disk");
    notify_capture_clear();
    // Written anew in each round, because the first round leaves the full body at this name and
    // the second must start from the old content.
    write_bytes(out, "old content");
    if (c.disk_full) vesk_whole_file::fail_writes_with(ENOSPC, "out.bin");
    const int result = fetch("/reset/a.bin");
    // The forced write failure is global state, so it is switched off before any check and before
    // the next round writes its own files.
    vesk_whole_file::fail_writes_with(0);
    // The call reports failure in both rounds, even when the whole body was kept, so a caller
    // cannot take 0 to mean that no file is there.
    EXPECT_EQ(0, result);
    // This line is expected with the disk full as well: it tells of the decision to keep the file,
    // and the refusal that follows has a line of its own.
    EXPECT_TRUE(notify_capture_contains(kept_line.c_str()));
    EXPECT_EQ(c.disk_full != 0, notify_capture_contains(refused_line.c_str()) != 0)
        << captured_lines();
    EXPECT_EQ(c.left_at_the_name ? c.left_at_the_name : body, read_bytes(out));
  }
}

TEST_F(HttpDownloader, AWholeFileThatCannotBePutInPlaceSaysWhichAndWhy) {
  const std::string out = local.file("out.bin");
  write_bytes(out, "old content");
  vesk_whole_file::fail_writes_with(ENOSPC, "out.bin");
  // Here the transfer itself succeeds, so the 0 comes from storing the file alone.
  const int result = fetch("/a.bin");
  vesk_whole_file::fail_writes_with(0);
  EXPECT_EQ(0, result);
  const std::string line = "Error in vesk_http_downloader::download(), unable to keep file '" +
                           out + "': No space left on device.";
  EXPECT_TRUE(notify_capture_contains(line.c_str())) << captured_lines();
  EXPECT_EQ("old content", read_bytes(out));
}

TEST_F(HttpDownloader, ABodyLargerThanTheCallerExpectsFails) {
  for (const char *path : {"/a.bin", "/chunked/a.bin", "/nolength/a.bin"}) {
    vesk_http_downloader d;
    // One byte less than the 20000 byte body, which puts the limit right at its edge.
    d.max_body_bytes = 19999;
    ASSERT_EQ(1, d.set_connection("127.0.0.1", peer.port, 0));
    EXPECT_EQ(0, d.download(peer.authority().c_str(), path, local.file("out.bin").c_str())) << path;
    EXPECT_FALSE(file_exists(local.file("out.bin"))) << path;
  }
  EXPECT_TRUE(notify_capture_contains("response larger than expected."));
}

TEST_F(HttpDownloader, AStalledTransferGivesUpAtTheLimit) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(0, fetch("/stall/a.bin", 400));
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 5.0);
  EXPECT_FALSE(file_exists(local.file("out.bin")));
  // The message counts whole seconds, so a limit of 400 ms reads as 0.
  EXPECT_TRUE(notify_capture_contains("nothing received for 0 seconds, giving up."));
}

TEST_F(HttpDownloader, DataCallbackModeAndItsRefusals) {
  std::string got;
  vesk_http_downloader d;
  d.callback_context = &got;
  d.data_callback = [](void *c, const char *data, int n) {
    // Appending by length matters, since the pattern is binary and a zero byte in it would end a C
    // string early.
    static_cast<std::string *>(c)->append(data, n);
    return 1;
  };
  ASSERT_EQ(1, d.set_connection("127.0.0.1", peer.port, 0));
  ASSERT_EQ(1, d.download(peer.authority().c_str(), "/chunked/a.bin"));
  // The callback receives the body with the chunk framing already removed.
  EXPECT_EQ(body, got);
  // File mode after a data callback was set is refused, as is a download with neither.
  EXPECT_EQ(0, d.download("h", "/a.bin", local.file("x").c_str()));
  EXPECT_TRUE(notify_capture_contains("attempt to do file based download after setting data callback."));
  vesk_http_downloader none;
  none.set_connection("127.0.0.1", peer.port, 0);
  EXPECT_EQ(0, none.download("h", "/a.bin"));
  EXPECT_TRUE(notify_capture_contains("NULL destination file name and NULL download data callback."));
}

TEST_F(HttpDownloader, AnUnresolvedHostFailsWithoutConnecting) {
  // The resolver seam keeps the test off the network; the name never resolves.
  vesk_dns_set_resolver([](const char *, struct sockaddr_in *) { return 0; });
  vesk_http_downloader d;
  EXPECT_EQ(0, d.set_connection("no-such-host.invalid", peer.port, 0));
  vesk_dns_set_resolver(nullptr);
  // Called in spite of the failed set_connection, to show that download itself refuses to go on
  // without an address.
  EXPECT_EQ(0, d.download("no-such-host.invalid", "/a.bin", local.file("out.bin").c_str()));
  EXPECT_FALSE(file_exists(local.file("out.bin")));
  // The log names what was looked for.
  const std::string line =
      "Error in vesk_http_downloader::download(), host address not resolved for host "
      "'no-such-host.invalid', port " + std::to_string(peer.port) + ".";
  EXPECT_TRUE(notify_capture_contains(line.c_str()));
  // A connect to the all-zero address would have reached this server on this machine.
  EXPECT_FALSE(file_exists(served.file("requests.log")));
}

TEST_F(HttpDownloader, AFailedConnectNamesTheHostAndPortTried) {
  // A loopback port nobody listens on: the one a closed listening socket had.
  int closed_port = 0;
  {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    struct sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the zeroed address is 0, which lets the system choose a free one. getsockname
    // then reads back which it was.
    ASSERT_EQ(0, bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address));
    ASSERT_EQ(0, getsockname(fd, reinterpret_cast<struct sockaddr *>(&address), &length));
    closed_port = ntohs(address.sin_port);
    close(fd);
  }
  vesk_http_downloader d;
  // This succeeds although nobody listens there, so the refused connection comes to light in
  // download and not here.
  ASSERT_EQ(1, d.set_connection("127.0.0.1", closed_port, 0));
  EXPECT_EQ(0, d.download("127.0.0.1", "/a.bin", local.file("out.bin").c_str()));
  const std::string line = "Error in vesk_http_downloader::download(), connect failed for host "
                           "'127.0.0.1', port " + std::to_string(closed_port) + ".";
  EXPECT_TRUE(notify_capture_contains(line.c_str()));
}

// Every failed download leaves why in failure_reason (what the web host did, the sizes, or the
// file and the system's reason); a caller that tells it itself clears report_failures, and the
// downloader then logs nothing of it.
TEST_F(HttpDownloader, EachFailureSaysWhyAndAQuietOneLogsNothing) {
  const std::string out = local.file("out.bin");
  struct {
    const char *path;
    int max_body_bytes;
    int disk_full;
    std::string reason;
  } cases[] = {
      {"/404/a.bin", -1, 0, "the web host answered 404 Not Found"},
      {"/truncate/a.bin", -1, 0,
       "the connection closed before the response was complete after 10000 of 20000 bytes"},
      {"/a.bin", 19999, 0, "the web host sends 20000 bytes, more than the 19999 expected"},
      {"/chunked/a.bin", 19999, 0, "the web host sends more than the 19999 bytes expected"},
      {"/nolength/a.bin", 19999, 0, "the web host sends more than the 19999 bytes expected"},
      {"/a.bin", -1, 1, "unable to write " + out + ": No space left on device"},
      {"/stall/a.bin", -1, 0, "nothing received for 0 seconds after 3 of 20000 bytes"},
  };
  // The seven cases run once with logging and once without, and the reason must be the same text
  // both times.
  for (int quiet = 0; quiet < 2; quiet++) {
    for (const auto &c : cases) {
      SCOPED_TRACE(std::string(c.path) + (quiet ? ", quiet" : "") + (c.disk_full ? ", disk full" : ""));
      notify_capture_clear();
      vesk_http_downloader d;
      d.report_failures = !quiet;
      d.max_body_bytes = c.max_body_bytes;
      // Short for the sake of the stalled case, which has to wait it out in both rounds.
      d.stall_limit_ms = 400;
      ASSERT_EQ(1, d.set_connection("127.0.0.1", peer.port, 0));
      if (c.disk_full) vesk_whole_file::fail_writes_with(ENOSPC, "out.bin");
      const int result = d.download(peer.authority().c_str(), c.path, out.c_str());
      vesk_whole_file::fail_writes_with(0);
      EXPECT_EQ(0, result);
      EXPECT_EQ(c.reason, d.failure_reason);
      // Nothing was written at this name beforehand, so any file found here would be a leftover of
      // the failed download.
      EXPECT_FALSE(file_exists(out));
      if (quiet)
        EXPECT_EQ("", captured_lines());
      else
        EXPECT_NE("", captured_lines());
    }
  }
  // A download that succeeds says nothing of an earlier failure.
  vesk_http_downloader d;
  ASSERT_EQ(1, d.set_connection("127.0.0.1", peer.port, 0));
  // The same downloader fails first and then succeeds, so the empty reason at the end proves that
  // a new download clears the old text.
  d.max_body_bytes = 19999;
  EXPECT_EQ(0, d.download(peer.authority().c_str(), "/a.bin", out.c_str()));
  d.max_body_bytes = -1;
  EXPECT_EQ(1, d.download(peer.authority().c_str(), "/a.bin", out.c_str()));
  EXPECT_EQ("", d.failure_reason);
}

}  // namespace
