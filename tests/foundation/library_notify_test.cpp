/*
 * Checks the library's message sink by sending it messages and comparing the temporary log file,
 * byte for byte or line by line, with what should be there. A message goes through
 * library_code_notify(), which asks the debug level, the echo switch and the echo mask, and then
 * to global_logfile; read_log() reads the result back from disk. These switches are globals, and
 * the fixture sets them to level 1, echo on and mask 0 before each of its tests. It does not reset
 * library_notify_busy or run queued events, so tests that touch those see to it themselves.
 */
#include "foundation/library_notify.h"

#include <atomic>
#include <clocale>
#include <map>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/delayed_event.h"
#include "foundation/string_buffer.h"
#include "tests/foundation/german_locale.h"
#include "tests/foundation/log_file_fixture.h"
#include "tests/support/stderr_capture.h"

namespace {

using library_notify_test = log_file_fixture;

// Lines of text that hold the fragment.
int count_lines_with(const std::string &text, const std::string &fragment) {
  // Counts matches, stepping on by one character after each, so a fragment found twice in a line
  // counts twice. Callers pass text that occurs once in a line.
  int count = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
    count++;
  return count;
}

// The names come out in one fixed order, whatever flags are combined: 0x3ff has ten bits set and
// gives ten names, from hardfail to debug. A bit beyond those, 0x400, adds no name and leaves the
// module alone, and a module number that is not known, 999, gives vesk_unknown.
TEST(module_level_names, Table) {
  struct {
    int level, module;
    const char *names;
  } cases[] = {
      {NOTIFY_SOFTFAIL | NOTIFY_INFO, NOTIFY_MODULE_VESK_SOCKET, "vesk_socket.softfail.info"},
      {NOTIFY_SOFTFAIL, 999, "vesk_unknown.softfail"},
      {0x3ff, NOTIFY_MODULE_VESK_CORE,
       "vesk_core.hardfail.softfail.sanity.perf.ferr.fwarn.perr.pwarn.info.debug"},
      {0x400, NOTIFY_MODULE_VESK_RSALIB, "vesk_rsalib"},
      {NOTIFY_SANITY, NOTIFY_MODULE_VESK_RPC_CHANNEL_INTERFACE, "vesk_rpc_channel_interface.sanity"},
      {NOTIFY_HARDFAIL, NOTIFY_MODULE_VESK_CLIENT_AUDIO_PLAYOUT, "vesk_client_audio_playout.hardfail"},
      {NOTIFY_DEBUG, NOTIFY_MODULE_VESK_SIGSAFE_LOGFILE, "vesk_sigsafe_logfile.debug"},
  };
  for (const auto &c : cases) {
    // A new string for each case, because the function under test appends.
    vesk_fixed_string names;
    append_module_level_names(names, c.level, c.module);
    EXPECT_STREQ(names.data(), c.names);
  }
}

// At debug level 1 a softfail passes, while info needs level 3. A message with both flags is held
// to the stricter one, so SOFTFAIL | INFO is silent at level 1. Masking INFO takes that flag out
// of the decision but not out of the printed names, so the same message then passes as
// "vesk_core.softfail.info". Masking its sole flag, or giving level 0, leaves nothing to write.
TEST_F(library_notify_test, LineFormatAndGating) {
  struct {
    int debug_level, echo_enabled, mask, level, module;
    const char *written;
  } cases[] = {
      {1, 1, 0, NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE, "vesk_core.softfail msg\n"},
      {1, 1, 0, 0, NOTIFY_MODULE_VESK_CORE, ""},
      {1, 1, NOTIFY_SOFTFAIL, NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE, ""},
      {1, 1, 0, NOTIFY_INFO, NOTIFY_MODULE_VESK_CORE, ""},
      {2, 1, 0, NOTIFY_INFO, NOTIFY_MODULE_VESK_CORE, ""},
      {3, 1, 0, NOTIFY_INFO, NOTIFY_MODULE_VESK_CORE, "vesk_core.info msg\n"},
      {1, 1, 0, NOTIFY_SOFTFAIL | NOTIFY_INFO, NOTIFY_MODULE_VESK_CORE, ""},
      {1, 1, NOTIFY_INFO, NOTIFY_SOFTFAIL | NOTIFY_INFO, NOTIFY_MODULE_VESK_CORE,
       "vesk_core.softfail.info msg\n"},
      {0, 1, 0, NOTIFY_HARDFAIL, NOTIFY_MODULE_VESK_CORE, ""},
      {1, 0, 0, NOTIFY_HARDFAIL, NOTIFY_MODULE_VESK_CORE, ""},
      {1, 1, 0, NOTIFY_SOFTFAIL, 999, "vesk_unknown.softfail msg\n"},
  };
  for (const auto &c : cases) {
    // Opening a log while one is open writes a notice, so the file is emptied after the open, not
    // before. This also removes the line of the previous case. The exact comparison below needs
    // the log to append: a write at the old offset would leave zero bytes in front of the text.
    global_logfile.open(path_.c_str());
    truncate(path_.c_str(), 0);
    debug_level = c.debug_level;
    library_echo_enabled = c.echo_enabled;
    library_echo_mask = c.mask;
    // The gate that programs with a sink of their own ask is the same one.
    EXPECT_EQ(library_echo_wanted(c.level), *c.written ? 1 : 0) << c.debug_level << " " << c.level;
    library_code_notify("msg", c.level, c.module);
    EXPECT_EQ(read_log(), c.written) << c.debug_level << " " << c.level << " " << c.mask;
  }
  EXPECT_EQ(library_notify_busy.load(), 0);
}

TEST_F(library_notify_test, NullTextPrintsNullMarker) {
  library_code_notify(nullptr, NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);
  EXPECT_EQ(read_log(), "vesk_core.softfail (null)\n");
}

TEST_F(library_notify_test, ReentryWritesTwoStampedLinesAndKeepsFlag) {
  debug_level = 0;  // the re-entry lines ignore every switch
  // Setting the flag by hand makes the next call look like one made from inside the sink.
  library_notify_busy = 1;
  library_code_notify("inner", NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);
  // The nested call leaves the flag set, since it belongs to the outer call.
  EXPECT_EQ(library_notify_busy.load(), 1);
  // The fixture does not clear this; left at 1, it would send the messages of later tests down the
  // re-entry path.
  library_notify_busy = 0;
  EXPECT_EQ(read_log_unstamped(),
            "<stamp>: Warning in library_code_notify(), reentry lock violated.  String was:  \n"
            "<stamp>: inner\n");
}

TEST_F(library_notify_test, DiagnosticRaisedInsideSinkTakesReentryPath) {
  // A failing log write inside the sink reports; forwarded to the sink, that report re-enters.
  notify_capture_forward(1);
  stderr_capture said;
  // The log stays on /dev/full after standard output is put back, so the write of "outer" below
  // fails. The re-entry lines go to the same full log, yet standard error gets the complaint once.
  ASSERT_EQ(with_stdout_on_full_device([] { return global_logfile.open(nullptr); }), 1);
  library_code_notify("outer", NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);
  EXPECT_EQ(said.text(), "Unable to write log file 'standard output': No space left on device\n");
  EXPECT_EQ(library_notify_busy.load(), 0);
  EXPECT_TRUE(notify_capture_contains("Error in vesk_signal_safe_logfile::write(), write failed."));
}

// Two threads that write at once (the main loop's and its keeper's, say) each have every line
// written whole and once, in the line's own form: the one that comes while the other writes
// waits its turn. Before, it was written as the two re-entry lines instead.
TEST_F(library_notify_test, TwoThreadsWritingAtOnceLoseNoLine) {
  constexpr int kThreads = 2, kEach = 2000;
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t, &ready] {
      // Each thread spins until both have arrived, so that their writes overlap instead of one
      // thread finishing before the other starts.
      ready++;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int i = 0; i < kEach; i++) {
        const std::string text = "t" + std::to_string(t) + "m" + std::to_string(i);
        library_code_notify(text.c_str(), NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  const std::string log = read_log();
  EXPECT_EQ(std::string::npos, log.find("reentry lock violated")) << log.substr(0, 2000);
  // Counts by whole line. A line that was broken, lost or glued to another does not match its
  // expected key, which then reads 0; a repeated line reads 2. Both count as missing below.
  std::map<std::string, int> lines;
  for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos; at = end + 1)
    lines[log.substr(at, end - at)]++;
  int missing = 0;
  for (int t = 0; t < kThreads; t++)
    for (int i = 0; i < kEach; i++)
      if (lines["vesk_core.softfail t" + std::to_string(t) + "m" + std::to_string(i)] != 1)
        missing++;
  EXPECT_EQ(0, missing) << "lines not written once in their own form";
  EXPECT_EQ(library_notify_busy.load(), 0);
}

TEST_F(library_notify_test, BulkPoolInfoIsDeferredToNextPass) {
  debug_level = 3;
  // Runs whatever is already queued, so that the pass after the message shows that message's own
  // line.
  vesk_run_events_and_timers();
  library_code_notify("pool note", NOTIFY_INFO, NOTIFY_MODULE_VESK_BULK_ALLOCATE);
  EXPECT_EQ(read_log(), "");
  vesk_run_events_and_timers();
  EXPECT_EQ(read_log(), "vesk_bulk_allocate.info pool note\n");
}

// A hardfail from the bulk allocator is reported twice: at once as two stamped lines that ignore
// the debug level, and on the next pass as an ordinary line that obeys it.
TEST_F(library_notify_test, BulkPoolFailureWritesAtOnceWhateverTheSwitches) {
  debug_level = 0;
  vesk_run_events_and_timers();
  library_code_notify("no memory", NOTIFY_HARDFAIL, NOTIFY_MODULE_VESK_BULK_ALLOCATE);
  EXPECT_EQ(read_log_unstamped(),
            "<stamp>: bulk_alloc no memory\n"
            "<stamp>: library_code_notify - Error in bulk allocator, system is probably going down.\n");
  // Raised after the message was sent, yet its ordinary line appears: the level that counts is the
  // one in force when the pass runs.
  debug_level = 1;
  vesk_run_events_and_timers();
  EXPECT_NE(read_log().find("vesk_bulk_allocate.hardfail no memory\n"), std::string::npos);
}

TEST_F(library_notify_test, DebugPrintfKeepsCLocaleNumbers) {
  // Declared outside the block so that it can be checked after the locale is restored.
  char plain[32];
  {
    german_locale german;
    snprintf(plain, sizeof plain, "%.3f", 3.012);
    debug_printf("%.3f", 3.012);
    if (!german.active()) GTEST_SKIP() << "no comma-decimal locale could be built (package locales missing)";
  }
  EXPECT_EQ(read_log(), "3.012");
  EXPECT_STREQ(plain, "3,012");  // the locale really was in force
}

TEST_F(library_notify_test, DebugPrintfCutsLongOutput) {
  std::string big(20000, 'z');
  debug_printf("%s", big.c_str());
  // The rest is dropped without a mark or a line end.
  EXPECT_EQ(read_log(), std::string(10239, 'z'));
}

// Printable bytes and the line feed go out as they are, while 1 and 200 each become a dot. Nothing
// is written at level 1, the fixture's setting; level 2 is enough.
TEST_F(library_notify_test, DebugDumpBytes) {
  const unsigned char bytes[] = {'a', '\n', 1, 200, 'b'};
  debug_dump_bytes(bytes, 5);
  EXPECT_EQ(read_log(), "");
  debug_level = 2;
  debug_dump_bytes(bytes, 5);
  EXPECT_EQ(read_log(), "a\n..b");
}

// Before the log file is open (start-up looks for the folder the log goes into), the sink keeps
// what it is given; opening the log writes it there after "Opening logfile.", in order, with its
// names, whatever the debug level. After that the sink writes as before.
TEST_F(library_notify_test, WhatIsSaidBeforeTheLogOpensIsWrittenIntoItOnceOpen) {
  // The fixture has already opened the log, so it is closed first to bring back the state of
  // start-up.
  global_logfile.close();
  library_notify_hold_until_log_open();
  library_code_notify("Checking config directory: /h/.Quellmoor [FAIL]", NOTIFY_INFO,
                      NOTIFY_MODULE_VESK_CLIENT_CONFIGDIR);
  library_code_notify("second", NOTIFY_SANITY, NOTIFY_MODULE_VESK_CORE);
  library_code_notify(nullptr, NOTIFY_FWARN | NOTIFY_INFO, NOTIFY_MODULE_VESK_CORE);
  library_code_notify("masked", NOTIFY_PERF, NOTIFY_MODULE_VESK_CORE);
  library_code_notify("silent", 0, NOTIFY_MODULE_VESK_CORE);
  EXPECT_EQ(read_log(), "");
  EXPECT_EQ(library_notify_busy.load(), 0);
  // Set after the messages were sent, and still it keeps "masked" out: the mask is applied when
  // the store is released. The debug level is not, so the info line is written at level 1.
  library_echo_mask = NOTIFY_PERF;
  ASSERT_EQ(open_logfile(path_.c_str()), 1);
  EXPECT_EQ(read_log_unstamped(),
            "<stamp>: Opening logfile.\n"
            "vesk_client_configdir.info Checking config directory: /h/.Quellmoor [FAIL]\n"
            "vesk_core.sanity second\n"
            "vesk_core.fwarn.info (null)\n");
  // Released: the sink writes at once and gates by the debug level again.
  library_code_notify("later", NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);
  library_code_notify("later info", NOTIFY_INFO, NOTIFY_MODULE_VESK_CORE);
  library_notify_release_held();  // nothing held: writes nothing
  const std::string log = read_log_unstamped();
  // Compares from the last held line to the end of the log, which also shows that "later info" and
  // the second release wrote nothing.
  EXPECT_EQ(log.substr(log.find("vesk_core.fwarn.info (null)\n")),
            "vesk_core.fwarn.info (null)\n"
            "vesk_core.softfail later\n");
}

// The store is bounded in messages and in text: what does not fit is counted, not lost unsaid.
TEST_F(library_notify_test, TheHeldStoreIsBoundedAndSaysWhatItDropped) {
  global_logfile.close();
  library_notify_hold_until_log_open();
  const std::string big(LIBRARY_NOTIFY_HELD_TEXT / 2, 'b');
  library_code_notify(big.c_str(), NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);
  library_code_notify(big.c_str(), NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);  // does not fit
  // With M for LIBRARY_NOTIFY_HELD_MESSAGES, this sends 1 to M + 2. The first big text has taken
  // one place, so 1 to M - 1 are kept and M, M + 1 and M + 2 are dropped. With the second big text
  // that makes the 4 in the closing note. A text too long for the store does not stop shorter ones
  // after it from being kept.
  for (int i = 1; i < LIBRARY_NOTIFY_HELD_MESSAGES + 3; i++)
    library_code_notify(std::to_string(i).c_str(), NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);
  ASSERT_EQ(open_logfile(path_.c_str()), 1);
  const std::string log = read_log();
  EXPECT_EQ(count_lines_with(log, "vesk_core.softfail "), LIBRARY_NOTIFY_HELD_MESSAGES);
  const std::string last_kept = std::to_string(LIBRARY_NOTIFY_HELD_MESSAGES - 1);
  const std::string first_dropped = std::to_string(LIBRARY_NOTIFY_HELD_MESSAGES);
  EXPECT_NE(log.find("vesk_core.softfail " + last_kept + "\n"), std::string::npos);
  EXPECT_EQ(log.find("vesk_core.softfail " + first_dropped + "\n"), std::string::npos);
  EXPECT_NE(log.find("library_code_notify - 4 further messages of the start-up were not kept.\n"),
            std::string::npos);
}

// Other threads may report while start-up releases the store: each message is written once,
// kept or not.
TEST_F(library_notify_test, MessagesFromOtherThreadsDuringTheReleaseAreWrittenOnce) {
  global_logfile.close();
  library_notify_hold_until_log_open();
  // All 40 messages may arrive before the release, so the store must have room for 40; a dropped
  // one would be counted but not written, and the check below would find 0.
  constexpr int kThreads = 4, kEach = 10;
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([t, &started] {
      started++;
      for (int i = 0; i < kEach; i++) {
        const std::string text = "t" + std::to_string(t) + "m" + std::to_string(i);
        library_code_notify(text.c_str(), NOTIFY_SOFTFAIL, NOTIFY_MODULE_VESK_CORE);
      }
    });
  }
  while (started.load() < kThreads) std::this_thread::yield();
  ASSERT_EQ(open_logfile(path_.c_str()), 1);
  for (std::thread &thread : threads) thread.join();
  const std::string log = read_log();
  for (int t = 0; t < kThreads; t++) {
    for (int i = 0; i < kEach; i++) {
      // The line end keeps "t0m1" from matching "t0m10" should kEach grow.
      const std::string text = "t" + std::to_string(t) + "m" + std::to_string(i) + "\n";
      EXPECT_EQ(count_lines_with(log, text), 1) << text << log;
    }
  }
}

}  // namespace
