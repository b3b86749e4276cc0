// Update passes and the updater thread against real loopback web servers: python3's http.server
// for the normal path, http_peer.py for the faults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "foundation/delayed_event.h"
#include "foundation/library_notify.h"
#include "foundation/whole_file.h"
#include "sound/audio/soundpack.h"
#include "sound/update/remote_manifest_fetch.h"
#include "sound/update/soundpack_updater.h"
#include "sound/update/updater.h"
#include "sound/update/web_host.h"
#include "tests/sound/http/http_test_support.h"
#include "tests/support/environment_holder.h"
#include "tests/support/log_capture.h"
#include "tests/support/name_swapper.h"
#include "tests/support/notify_capture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/test_deadline.h"
#include "tests/support/unblocked_call.h"

namespace {

const char *const LIST_NAME = "file_manifest_audio.txt.gz";

struct remote_file {
  std::string name;
  std::string bytes;
};

// The web host's tree: <served>/soundpack/<files> and the gzip list of them.
class soundpack_site {
 public:
  explicit soundpack_site(const std::vector<remote_file> &files, const std::string &extra_lines = "",
                          bool final_line_feed = true) {
    run_command("mkdir -p '" + served.file("soundpack") + "'");
    std::string list = "# name list\n\n";
    for (const auto &f : files) {
      std::string path = served.file("soundpack/" + f.name);
      run_command("mkdir -p \"$(dirname '" + path + "')\"");
      write_bytes(path, f.bytes);
      list += sha256sum_of(path) + " " + std::to_string(f.bytes.size()) + " " + f.name + "\n";
    }
    list += extra_lines;
    if (!final_line_feed && !list.empty() && list.back() == '\n') list.pop_back();
    write_bytes(served.file("soundpack/" + std::string(LIST_NAME)),
               gzip_bytes(list, served.path()));
  }
  std::string path(const std::string &name) const { return served.file("soundpack/" + name); }
  sound_scratch_dir served;
};

// One pass of the engine as the updater thread runs it, with its messages collected.
struct pass {
  vesk_updater engine;
  std::vector<std::string> messages;
  explicit pass(const std::string &local) {
    engine.callback_context = this;
    engine.message_callback = [](void *c, const char *text) {
      static_cast<pass *>(c)->messages.push_back(text);
    };
    engine.stall_limit_ms = 3000;
    EXPECT_EQ(1, engine.set_destination_directory(local.c_str()));
    EXPECT_EQ(1, engine.set_temporary_file((local + "/tmp/update.tmp").c_str()));
    engine.load_manifest((local + "/update_manifest.lst").c_str());
    engine.load_exclude_list((local + "/update_exclude.lst").c_str());
  }
  int run(const std::string &server, const char *root = "/soundpack") {
    return engine.run_update(server.c_str(), root, LIST_NAME);
  }
  bool said(const std::string &text) const {
    for (const auto &m : messages)
      if (m == text) return true;
    return false;
  }
};

std::string pattern_bytes(int n, uint32_t seed) {
  std::string s(n, '\0');
  for (auto &c : s) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  return s;
}

std::vector<remote_file> three_files() {
  return {{"a.ogg", pattern_bytes(30000, 1)},
          {"sub dir/a b.ogg", pattern_bytes(70000, 2)},
          {"music/c.ogg", pattern_bytes(5, 3)}};
}

class debug_level_holder {
 public:
  explicit debug_level_holder(int level) : saved_(debug_level) { debug_level = level; }
  ~debug_level_holder() { debug_level = saved_; }

 private:
  int saved_;
};

bool wait_for(const std::function<bool()> &condition, int ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

// 1 when the updater thread said it was stopping and then ended, within the tests' limit: once
// it has, nothing of the thread uses the log or the debug level any more.
bool updater_ended(const log_capture &log) {
  return wait_for([&] {
    return log.text().find("Soundpack updater destruct requested.\n") != std::string::npos &&
           vesk_soundpack_updater::threads_running() == 0;
  }, kTestWaitLimitMs);
}

// The updater thread as the client starts it, on the soundpack directory, for one pass: the next
// would come an hour later, and the stop request ends that sleep. 1 when the pass ended (well or
// not) and then the thread, within the tests' limit; log holds what it said.
int one_thread_pass(const std::string &soundpack, const std::string &server,
                    const log_capture &log) {
  auto *updater = new vesk_soundpack_updater;
  updater->initial_delay_ms = 0;
  updater->success_delay_seconds = 3600;
  updater->retry_delay_seconds = 3600;
  updater->set_local_soundpack_path(soundpack.c_str());
  updater->set_remote_host_parameters(server.c_str(), "soundpack", LIST_NAME);
  if (!updater->start()) {
    delete updater;
    return 0;
  }
  bool passed = wait_for([&] {
    return log.text().find("Soundpack update success") != std::string::npos ||
           log.text().find("Soundpack update failed?") != std::string::npos;
  }, kTestWaitLimitMs);
  updater->request_stop();  // the thread owns the object from here on
  bool ended = updater_ended(log);
  return passed && ended;
}

// A name as the engine's messages show it: one longer than the system takes keeps its first 2,048
// and last 2,047 characters, with "..." between.
std::string shown_name(const std::string &name) {
  return name.size() <= 4095 ? name
                              : name.substr(0, 2048) + "..." + name.substr(name.size() - 2047);
}

int count_of(const std::string &text, const std::string &fragment) {
  int n = 0;
  for (size_t at = text.find(fragment); at != std::string::npos; at = text.find(fragment, at + 1))
    n++;
  return n;
}

// Everything under root, one "d name" or "f name" line each, sorted. find walks trees deeper
// than any path the kernel takes whole.
std::vector<std::string> tree_of(const std::string &root) {
  std::string listing =
      run_command("find '" + root + "' -mindepth 1 -printf '%y %P\\n' | LC_ALL=C sort");
  std::vector<std::string> lines;
  for (size_t at = 0, end; (end = listing.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(listing.substr(at, end - at));
  return lines;
}

// What came ("+ ") and went ("- ") between two trees; long names cut, at most eight lines.
std::string tree_change(const std::vector<std::string> &before,
                        const std::vector<std::string> &after) {
  std::vector<std::string> lines;
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                      std::back_inserter(lines));
  for (auto &line : lines) line = "+ " + line;
  size_t added = lines.size();
  std::set_difference(before.begin(), before.end(), after.begin(), after.end(),
                      std::back_inserter(lines));
  for (size_t i = added; i < lines.size(); i++) lines[i] = "- " + lines[i];
  std::string text;
  for (size_t i = 0; i < lines.size() && i < 8; i++)
    text += lines[i].size() > 60 ? lines[i].substr(0, 60) + "... (" +
                                       std::to_string(lines[i].size()) + " characters)\n"
                                 : lines[i] + "\n";
  if (lines.size() > 8) text += "and " + std::to_string(lines.size() - 8) + " more\n";
  return text;
}

TEST(SoundpackUpdater, ThreadMirrorsTheSiteAndARestartFetchesOnlyTheList) {
  auto files = three_files();
  soundpack_site site(files);
  loopback_peer web;
  ASSERT_EQ(1, web.start_static(site.served.path()));
  sound_scratch_dir local;
  std::string soundpack = local.file("soundpack");
  log_capture log;
  debug_level_holder level(3);

  auto *updater = new vesk_soundpack_updater;
  updater->initial_delay_ms = 0;
  // One pass only: a second one would start with a fresh, empty temporary file. The stop
  // request ends the long sleep after it.
  updater->success_delay_seconds = 3600;
  updater->retry_delay_seconds = 1;
  updater->set_local_soundpack_path(soundpack.c_str());
  updater->set_remote_host_parameters(web.authority().c_str(), "soundpack", LIST_NAME);
  ASSERT_EQ(1, updater->start());
  bool mirrored = wait_for(
      [&] {
        for (const auto &f : files)
          if (sha256sum_of(soundpack + "/" + f.name) != sha256sum_of(site.path(f.name)))
            return false;
        return true;
      },
      kTestWaitLimitMs);
  updater->request_stop();  // the thread owns the object from here on
  EXPECT_TRUE(mirrored);
  EXPECT_TRUE(updater_ended(log));
  EXPECT_NE(std::string::npos, log.text().find("3 files to update.\n"));
  EXPECT_NE(std::string::npos, log.text().find("3/3 files successfully updated.\n"));
  EXPECT_NE(std::string::npos, log.text().find("Soundpack update success, sleeping 3600 seconds.\n"));

  // The manifest lists the installed files, latest first.
  std::string manifest = read_bytes(soundpack + "/update_manifest.lst");
  std::string expected =
      "# This is an automatically generated file - do not modify\n"
      "# It contains a list of the files currently managed by the\n"
      "# updater.  Changing or deleting it may cause your next\n"
      "# update to download far more things than it needs.\n\n";
  for (auto f = files.rbegin(); f != files.rend(); ++f) {
    char line[512];
    snprintf(line, sizeof line, "%s %10d %s\n", sha256sum_of(site.path(f->name)).c_str(),
             static_cast<int>(f->bytes.size()), f->name.c_str());
    expected += line;
  }
  EXPECT_EQ(expected, manifest);
  EXPECT_FALSE(file_exists(soundpack + "/tmp/update.tmp"));

  // A new pass, as after a restart, asks only for the list.
  web.drain(300);
  vesk_soundpack_updater again;
  again.set_local_soundpack_path(soundpack.c_str());
  EXPECT_EQ(1, again.run_update(web.authority().c_str(), "/soundpack", LIST_NAME,
                                soundpack.c_str(), (soundpack + "/update_manifest.lst").c_str(),
                                (soundpack + "/update_exclude.lst").c_str(),
                                (soundpack + "/tmp/update.tmp").c_str()));
  std::string requests = web.drain(500);
  EXPECT_EQ(1, count_of(requests, "\"GET ")) << requests;
  EXPECT_EQ(1, count_of(requests, "\"GET /soundpack/file_manifest_audio.txt.gz HTTP/1.1\" 200"))
      << requests;
  // Its check of the download's work file leaves none behind.
  EXPECT_FALSE(file_exists(soundpack + "/tmp/update.tmp"));
}

TEST(SoundpackUpdater, APassWritesNothingToTheLogAtTheStartLevel) {
  soundpack_site site(three_files());
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  sound_scratch_dir local;
  std::string pack = local.file("soundpack/");
  log_capture log;
  debug_level_holder level(1);
  vesk_soundpack_updater updater;
  auto pass_with = [&](const std::string &server) {
    return updater.run_update(server.c_str(), "/soundpack", LIST_NAME, pack.c_str(),
                              (pack + "update_manifest.lst").c_str(),
                              (pack + "update_exclude.lst").c_str(), (pack + "tmp/update.tmp").c_str());
  };
  EXPECT_EQ(1, pass_with(web.authority()));
  EXPECT_EQ("", log.text());
  // A failed pass too: its one line is the thread's "Soundpack update failed?".
  EXPECT_EQ(0, pass_with("127.0.0.1:notaport"));
  EXPECT_EQ("", log.text());
}

// One pass of the updater as its thread runs it, on the soundpack directory pack (ending in '/'),
// at the debug level in force: 1 when the pass succeeded.
int updater_pass(const std::string &server, const std::string &pack) {
  vesk_soundpack_updater updater;
  return updater.run_update(server.c_str(), "/soundpack", LIST_NAME, pack.c_str(),
                            (pack + "update_manifest.lst").c_str(),
                            (pack + "update_exclude.lst").c_str(),
                            (pack + "tmp/update.tmp").c_str());
}

// What the downloader logged of its own (module vesk_http_download), a line each.
std::string downloader_lines() {
  std::string lines;
  for (const auto &line : notify_captured())
    if (line.module_id == NOTIFY_MODULE_VESK_HTTP_DOWNLOAD) lines += line.text + "\n";
  return lines;
}

// At the start level each file that could not be fetched or checked is one line in the log,
// naming the file and why (what the web host did, the sizes or the checksums); the rest of the
// pass writes nothing, the downloader logs nothing of those files itself, and no work file stays
// (not even one a killed process left). Before, such files left the log empty.
TEST(SoundpackUpdater, EachFileThatFailsIsOneLineAtTheStartLevel) {
  soundpack_site site(std::vector<remote_file>{{"good.ogg", pattern_bytes(3000, 21)},
                                               {"truncate.cut.ogg", pattern_bytes(5000, 22)}},
                      std::string(64, 'c') + " 4000 big.ogg\n" + std::string(64, 'a') +
                          " 5 wrong.ogg\n" + std::string(64, 'd') + " 7 missing.ogg\n");
  write_bytes(site.path("big.ogg"), pattern_bytes(5000, 23));
  write_bytes(site.path("wrong.ogg"), "wrong");
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  sound_scratch_dir local;
  const std::string pack = local.file("soundpack/");
  run_command("mkdir -p '" + pack + "tmp'");
  write_bytes(pack + "tmp/update.tmp", "left by a killed client");
  log_capture log;
  debug_level_holder level(1);
  notify_capture_clear();
  EXPECT_EQ(1, updater_pass(web.authority(), pack));
  EXPECT_EQ(
      "Unable to update file 'truncate.cut.ogg' - download failed: the connection closed before "
      "the response was complete after 2500 of 5000 bytes.\n"
      "Unable to update file 'big.ogg' - download failed: the web host sends 5000 bytes, more "
      "than the 4000 expected.\n"
      "Unable to update file 'wrong.ogg' - downloaded file does not match its checksum: its "
      "SHA-256 is " + sha256sum_of(site.path("wrong.ogg")) + " where " + std::string(64, 'a') +
          " is listed.\n"
      "Unable to update file 'missing.ogg' - download failed: the web host answered 404 Not "
      "Found.\n",
      log.text());
  EXPECT_EQ("", downloader_lines());
  EXPECT_EQ(pattern_bytes(3000, 21), read_bytes(pack + "good.ogg"));
  for (const char *name : {"truncate.cut.ogg", "big.ogg", "wrong.ogg", "missing.ogg",
                           "tmp/update.tmp"})
    EXPECT_FALSE(file_exists(pack + name)) << name;
}

// A full disk (a small file system of the test's own) fails the file that does not fit with one
// line at the start level naming it, the download's work file and the system's reason; the
// files that fit are installed, and nothing of the failed one stays. Before, the log said only
// "unable to write all data to disk.  Bailing." and "http data fetch failed.", without a name.
TEST(SoundpackUpdater, AFullDiskIsOneLineNamingTheFileAndTheReason) {
  small_tmpfs disk("size=64k,mode=0700");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  soundpack_site site(std::vector<remote_file>{{"a.ogg", pattern_bytes(2000, 31)},
                                               {"big.ogg", pattern_bytes(200000, 32)},
                                               {"c.ogg", pattern_bytes(2000, 33)}});
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  const std::string pack = disk.path() + "/soundpack/";
  log_capture log;
  debug_level_holder level(1);
  notify_capture_clear();
  EXPECT_EQ(1, updater_pass(web.authority(), pack));
  EXPECT_EQ("Unable to update file 'big.ogg' - download failed: unable to write " + pack +
                "tmp/update.tmp: No space left on device.\n",
            log.text());
  EXPECT_EQ("", downloader_lines());
  EXPECT_EQ(pattern_bytes(2000, 31), read_bytes(pack + "a.ogg"));
  EXPECT_EQ(pattern_bytes(2000, 33), read_bytes(pack + "c.ogg"));
  EXPECT_EQ((std::vector<std::string>{"d tmp", "f a.ogg", "f c.ogg", "f update_manifest.lst"}),
            tree_of(pack));
}

// The soundpack folder made read-only while a file is being downloaded (the web host holds the
// rest of it meanwhile): that file and the next, which cannot be put in place, are a line each at
// the start level with the system's reason, and their downloads' work file does not stay behind.
// Before, the log said nothing and a tmp/update.tmp was left. Run as an ordinary user, whom the
// folder's mode binds.
TEST(SoundpackUpdater, AFolderMadeReadOnlyMidDownloadIsOneLinePerFile) {
  soundpack_site site(std::vector<remote_file>{{"hold.a.ogg", pattern_bytes(30000, 41)},
                                               {"b.ogg", pattern_bytes(2000, 42)}});
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  sound_scratch_dir local;
  const std::string pack = local.file("soundpack/");
  ASSERT_EQ(0, chmod(local.path().c_str(), 0755));
  ASSERT_EQ(0, mkdir(pack.c_str(), 0700));
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(pack.c_str(), kOrdinaryUserId, kOrdinaryUserId));
  }
  // Once the web host holds the first file, the folder loses its write permission.
  const std::string requests = site.served.file("requests.log");
  bool made_read_only = false;
  std::string told;
  const int ran = run_as_ordinary_user(
      [&] {
        log_capture log;
        debug_level = 1;
        const int passed = updater_pass(web.authority(), pack);
        return std::to_string(passed) + "\n" + log.text();
      },
      told,
      [&] {
        const bool held = wait_for([&] {
          return read_bytes(requests).find("held soundpack/hold.a.ogg\n") != std::string::npos;
        }, kTestWaitLimitMs);
        made_read_only = held && chmod(pack.c_str(), 0500) == 0;
        write_bytes(site.served.file("release"), "");
      });
  chmod(pack.c_str(), 0700);
  ASSERT_TRUE(ran) << told;
  ASSERT_TRUE(made_read_only) << read_bytes(requests);
  EXPECT_EQ("1\n"
            "Unable to update file 'hold.a.ogg' - cannot write new version: Permission denied.\n"
            "Unable to update file 'b.ogg' - cannot write new version: Permission denied.\n",
            told);
  EXPECT_EQ(std::vector<std::string>{"d tmp"}, tree_of(pack));
}

// A soundpack folder that cannot be written (read-only to the client's user) skips the pass with
// one line at the start level that keeps its text and adds the system's reason. Before, the
// line named no reason. Run as an ordinary user, whom the folder's mode binds.
TEST(SoundpackUpdater, AFolderThatCannotBeWrittenIsToldWithTheReason) {
  sound_scratch_dir local;
  const std::string pack = local.file("soundpack/");
  ASSERT_EQ(0, chmod(local.path().c_str(), 0755));
  ASSERT_EQ(0, mkdir(pack.c_str(), 0700));
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(pack.c_str(), kOrdinaryUserId, kOrdinaryUserId));
  }
  ASSERT_EQ(0, chmod(pack.c_str(), 0500));
  std::string told;
  const int ran = run_as_ordinary_user(
      [&] {
        log_capture log;
        debug_level = 1;
        auto *updater = new vesk_soundpack_updater;
        updater->initial_delay_ms = 0;
        updater->retry_delay_seconds = 3600;
        updater->set_local_soundpack_path(pack.c_str());
        updater->set_remote_host_parameters("127.0.0.1:1", "soundpack", LIST_NAME);
        if (!updater->start()) return std::string("not started");
        const bool said = wait_for([&] {
          return log.text().find("Unable to create soundpack directory") != std::string::npos;
        }, kTestWaitLimitMs);
        updater->request_stop();
        const bool ended =
            wait_for([] { return vesk_soundpack_updater::threads_running() == 0; },
                     kTestWaitLimitMs);
        return std::string(said ? "" : "nothing said\n") + (ended ? "" : "not ended\n") +
               log.text();
      },
      told);
  chmod(pack.c_str(), 0700);
  ASSERT_TRUE(ran) << told;
  EXPECT_EQ("Unable to create soundpack directory '" + pack +
                "'.  Reason:  cannot write a file in it: Permission denied.\n",
            told);
  EXPECT_EQ(std::vector<std::string>{}, tree_of(pack));
}

TEST(SoundpackUpdater, AHeldLockFileMakesThePassDoNothing) {
  soundpack_site site(three_files());
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  sound_scratch_dir local;
  std::string soundpack = local.file("soundpack");
  run_command("mkdir -p '" + soundpack + "'");
  // lockf locks belong to a process: another process must hold it.
  loopback_peer holder;
  ASSERT_EQ(1, holder.start({"python3", "-u", "-c",
                             "import fcntl,sys,time\n"
                             "f=open(sys.argv[1],'a+')\n"
                             "fcntl.lockf(f, fcntl.LOCK_EX)\n"
                             "print('locked', flush=True)\n"
                             "time.sleep(120)\n",
                             soundpack + "/download.lck"},
                            "locked"));
  log_capture log;
  debug_level_holder level(3);
  auto *updater = new vesk_soundpack_updater;
  updater->initial_delay_ms = 0;
  updater->retry_delay_seconds = 1;
  updater->set_local_soundpack_path(soundpack.c_str());
  updater->set_remote_host_parameters(web.authority().c_str(), "soundpack", LIST_NAME);
  ASSERT_EQ(1, updater->start());
  bool skipped = wait_for([&] {
    return log.text().find("Soundpack update already in progress, doing nothing.\n") !=
           std::string::npos;
  }, kTestWaitLimitMs);
  updater->request_stop();
  EXPECT_TRUE(skipped);
  EXPECT_TRUE(updater_ended(log));
  EXPECT_FALSE(file_exists(site.served.file("requests.log")));
  EXPECT_FALSE(file_exists(soundpack + "/a.ogg"));
}

// The soundpack starts one updater, on its own soundpack directory; its end asks the updater to
// stop, and the thread ends (deleting the updater) without waiting for its first pass.
TEST(SoundpackUpdater, TheSoundpackStartsOneUpdaterAndItsEndStopsIt) {
  sound_scratch_dir local;
  log_capture log;
  debug_level_holder level(3);
  auto *pack = new vesk_soundpack;
  EXPECT_EQ(0, pack->start_updater(0, "127.0.0.1:1", "soundpack", LIST_NAME));
  EXPECT_NE(std::string::npos,
            log.text().find("Error in vesk_soundpack::start_updater() - no soundpack path set yet.\n"));
  EXPECT_EQ(nullptr, pack->get_updater());

  pack->set_paths(local.path().c_str(), nullptr);
  ASSERT_EQ(1, pack->start_updater(0, "127.0.0.1:1", "soundpack", LIST_NAME));
  const vesk_soundpack_updater *updater = pack->get_updater();
  ASSERT_NE(nullptr, updater);
  EXPECT_EQ(1, updater->running);
  EXPECT_EQ(0, updater->verbose);
  EXPECT_STREQ((local.path() + "/soundpack/").c_str(), updater->local_soundpack_path);
  EXPECT_STREQ("127.0.0.1:1", updater->server_name);
  EXPECT_STREQ("/soundpack", updater->remote_root);
  EXPECT_STREQ(LIST_NAME, updater->remote_manifest_name);

  EXPECT_EQ(0, pack->start_updater(0, "127.0.0.1:2", "other", LIST_NAME));
  EXPECT_NE(std::string::npos,
            log.text().find("Warning in vesk_soundpack::start_updater() - updater already running.\n"));
  EXPECT_EQ(updater, pack->get_updater());
  EXPECT_STREQ("127.0.0.1:1", updater->server_name);

  delete pack;
  EXPECT_TRUE(updater_ended(log));
  EXPECT_FALSE(file_exists(local.file("soundpack")));  // no pass was due yet
}

// The player quits while a pass is under way. The updater's thread is detached: it goes on while
// the process exits, after the exit handlers and static destructors have run (exit_probe holds it
// until then, as a busy machine may). The pass still finishes whole, its files in place and its
// lines in the log: the whole-file writer's folders, TLS library's digests and the log it uses are
// still there. The probe runs with freed memory filled and never reused at once, so that a use of
// what the exit freed brings the probe down rather than passing unseen.
TEST(SoundpackUpdater, APassUnderWayWhenTheProcessExitsFinishesWhole) {
  const remote_file file{"music/a.ogg", pattern_bytes(70000, 4)};
  soundpack_site site({file});
  loopback_peer web;
  ASSERT_EQ(1, web.start_static(site.served.path()));
  sound_scratch_dir local;
  const std::string soundpack = local.file("soundpack");
  const std::string log_file = local.file("log.txt");
  run_command("mkdir '" + local.file("settings") + "'");
  int status = -1;
  const std::string output = run_command(
      "MALLOC_PERTURB_=165 GLIBC_TUNABLES=glibc.malloc.tcache_count=0 '" QM_BINARY_DIR
      "/bin/exit_probe' '" + log_file + "' '" + local.file("settings/client.cfg") + "' '" +
          soundpack + "' " + web.authority() + " 2>&1",
      &status);
  const std::string log = read_bytes(log_file);
  ASSERT_EQ(0, status) << "the probe ended with " << status << ": " << output << log;
  EXPECT_EQ(sha256sum_of(site.path(file.name)), sha256sum_of(soundpack + "/" + file.name));
  EXPECT_NE(std::string::npos, log.find("1/1 files successfully updated.\n")) << log << output;
  EXPECT_EQ("", output);
}

// A web host value that names no server starts no updater: no pass ever goes to the built-in
// host or to port 80 in its place.
TEST(SoundpackUpdater, AWebHostValueThatNamesNoServerStartsNoUpdater) {
  sound_scratch_dir local;
  log_capture log;
  debug_level_holder level(3);
  environment_holder web_host(WEB_HOST_ENV, "127.0.0.1:8080/extra");
  auto *pack = new vesk_soundpack;
  pack->set_paths(local.path().c_str(), nullptr);
  EXPECT_EQ(0, start_client_soundpack_updater(*pack, nullptr));
  EXPECT_EQ(nullptr, pack->get_updater());
  // The same soundpack with a web host: the updater starts (and is stopped with the soundpack).
  web_host.set("127.0.0.1:1");
  ASSERT_EQ(1, start_client_soundpack_updater(*pack, nullptr));
  ASSERT_NE(nullptr, pack->get_updater());
  EXPECT_STREQ("127.0.0.1:1", pack->get_updater()->server_name);
  delete pack;
  EXPECT_TRUE(updater_ended(log));
}

TEST(UpdateEngine, RemoteNamesNeverLeaveTheSoundpack) {
  std::string evil = pattern_bytes(10, 9);
  sound_scratch_dir scratch;
  write_bytes(scratch.file("evil.ogg"), evil);
  std::string hash = sha256sum_of(scratch.file("evil.ogg"));
  soundpack_site unsafe(std::vector<remote_file>{{"ok.ogg", "fine"}},
                        hash + " 10 bell\x07.ogg\n" + hash + " 10 ../evil.ogg\n" + hash +
                            " 10 /tmp/qm_abs_evil.ogg\n" + hash + " 10 sub/../../evil.ogg\n" +
                            hash + " 10 sub//x.ogg\n" + hash + " 10 .\n" + hash + " 10 a\\b.ogg\n");
  write_bytes(unsafe.served.file("evil.ogg"), evil);
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(unsafe.served.path()));
  sound_scratch_dir local;
  std::string soundpack = local.file("soundpack");
  pass p(soundpack);
  EXPECT_EQ(UPDATER_OK, p.run(web.authority()));
  EXPECT_EQ(7, p.engine.local_errors);
  EXPECT_EQ(1, p.engine.files_updated);
  // The first few refused are told, and then how many there were.
  EXPECT_TRUE(p.said("Unable to update file 'bell?.ogg' - unsafe file name."));
  EXPECT_TRUE(p.said("Unable to update file '../evil.ogg' - unsafe file name."));
  EXPECT_TRUE(p.said("Unable to update file '/tmp/qm_abs_evil.ogg' - unsafe file name."));
  EXPECT_FALSE(p.said("Unable to update file 'sub/../../evil.ogg' - unsafe file name."));
  EXPECT_TRUE(p.said("File names refused: 7 in all."));
  EXPECT_FALSE(file_exists(local.file("evil.ogg")));
  EXPECT_FALSE(file_exists("/tmp/qm_abs_evil.ogg"));
  EXPECT_EQ("fine", read_bytes(soundpack + "/ok.ogg"));
  EXPECT_EQ(std::string::npos, read_bytes(unsafe.served.file("requests.log")).find("evil"));
}

// The names of the engine's own files are reserved in the one spelling the safety check lets
// through; the check refuses every other spelling first (reserved -1: not asked), and names
// that differ in case or only begin alike are ordinary files.
TEST(UpdateEngine, TheEnginesOwnFileNamesAreReserved) {
  struct {
    const char *name;
    int safe;
    int reserved;
  } cases[] = {
      {"download.lck", 1, 1},
      {"update_manifest.lst", 1, 1},
      {"update_exclude.lst", 1, 1},
      {"tmp", 1, 1},
      {"tmp/update.tmp", 1, 1},
      {"tmp/sub dir/x.ogg", 1, 1},
      {"update_manifest.lst/x.ogg", 1, 1},
      {"download.lck/x.ogg", 1, 1},
      {"./download.lck", 0, -1},
      {"tmp//x.ogg", 0, -1},
      {"download.lck/", 0, -1},
      {"sub/../update_exclude.lst", 0, -1},
      {"Download.lck", 1, 0},
      {"TMP/x.ogg", 1, 0},
      {"tmpx/a.ogg", 1, 0},
      {"tmp.ogg", 1, 0},
      {"download.lck.ogg", 1, 0},
      {"update_manifest.lst ", 1, 0},
      {"sub/download.lck", 1, 0},
      {"sub/tmp/x.ogg", 1, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(c.safe, update_name_is_safe(c.name)) << c.name;
    if (c.reserved >= 0) {
      EXPECT_EQ(c.reserved, update_name_is_reserved(c.name)) << c.name;
    }
  }
  EXPECT_EQ(0, update_name_is_reserved(nullptr));
}

// A web host whose list names the engine's own files (or puts files under them) changes none
// of them: the player's exclude list and the lock keep their bytes, the manifest is the one the
// engine writes, nothing is fetched for those names, and the ordinary files are installed.
TEST(SoundpackUpdater, TheWebHostCannotReplaceTheUpdatersOwnFiles) {
  std::vector<remote_file> ordinary = {{"a.ogg", pattern_bytes(3000, 5)},
                                       {"sub/b.ogg", pattern_bytes(7000, 6)},
                                       {"Download.lck", "an ordinary file"}};
  std::vector<remote_file> own = {{"update_manifest.lst/x.ogg", "a directory for the manifest"},
                                  {"download.lck", "the web host's lock"},
                                  {"update_exclude.lst", "the web host's exclude list\n"},
                                  {"tmp/update.tmp", "the web host's download"},
                                  {"tmp/x.ogg", "in the work directory"}};
  std::vector<remote_file> served = {ordinary[0], own[0], own[1], ordinary[1],
                                     own[2],      own[3], own[4], ordinary[2]};
  // Listed without being served: the manifest itself (its name is a directory on the host).
  soundpack_site site(served, std::string(64, 'b') + " 40 update_manifest.lst\n");
  loopback_peer web;
  ASSERT_EQ(1, web.start_static(site.served.path()));
  sound_scratch_dir local;
  std::string soundpack = local.file("soundpack");
  run_command("mkdir -p '" + soundpack + "'");
  const std::string players_list = "# the player's own\nmusic/mine.ogg\n";
  write_bytes(soundpack + "/update_exclude.lst", players_list);
  write_bytes(soundpack + "/download.lck", "");
  struct stat lock_before = {};
  ASSERT_EQ(0, stat((soundpack + "/download.lck").c_str(), &lock_before));
  log_capture log;
  debug_level_holder level(3);

  ASSERT_EQ(1, one_thread_pass(soundpack, web.authority(), log));
  std::string text = log.text();
  EXPECT_NE(std::string::npos, text.find("9 files to update.\n")) << text;
  EXPECT_NE(std::string::npos, text.find("3/9 files successfully updated.\n")) << text;
  // The first few refused are told, in the list's order, and then how many there were.
  for (const char *name : {"update_manifest.lst/x.ogg", "download.lck", "update_exclude.lst"})
    EXPECT_NE(std::string::npos, text.find(std::string("Unable to update file '") + name +
                                           "' - reserved file name.\n"))
        << name;
  EXPECT_EQ(3, count_of(text, "' - reserved file name.\n")) << text;
  EXPECT_NE(std::string::npos, text.find("File names refused: 6 in all.\n")) << text;

  for (const auto &f : ordinary) EXPECT_EQ(f.bytes, read_bytes(soundpack + "/" + f.name)) << f.name;
  EXPECT_EQ(players_list, read_bytes(soundpack + "/update_exclude.lst"));
  struct stat lock_after = {};
  ASSERT_EQ(0, stat((soundpack + "/download.lck").c_str(), &lock_after));
  EXPECT_EQ(lock_before.st_ino, lock_after.st_ino);
  EXPECT_EQ(0, lock_after.st_size);
  EXPECT_FALSE(file_exists(soundpack + "/tmp/x.ogg"));
  EXPECT_FALSE(file_exists(soundpack + "/tmp/update.tmp"));

  std::string expected =
      "# This is an automatically generated file - do not modify\n"
      "# It contains a list of the files currently managed by the\n"
      "# updater.  Changing or deleting it may cause your next\n"
      "# update to download far more things than it needs.\n\n";
  for (auto f = ordinary.rbegin(); f != ordinary.rend(); ++f) {
    char line[512];
    snprintf(line, sizeof line, "%s %10d %s\n", sha256sum_of(site.path(f->name)).c_str(),
             static_cast<int>(f->bytes.size()), f->name.c_str());
    expected += line;
  }
  EXPECT_EQ(expected, read_bytes(soundpack + "/update_manifest.lst"));

  std::string requests = web.drain(300);
  EXPECT_EQ(4, count_of(requests, "\"GET ")) << requests;
  EXPECT_EQ(std::string::npos, requests.find("tmp")) << requests;
  EXPECT_EQ(std::string::npos, requests.find("update_")) << requests;
  EXPECT_EQ(std::string::npos, requests.find("/download.lck")) << requests;
}

// The download file is the updater's own work file: a link at its name is replaced, never
// written through, and its target stays as it was. The manifest is read and saved where a link
// of the player's own leads (a manifest kept elsewhere), the link kept; another user's file is
// neither read through a link nor written (a manifest read through one would pass over the files
// it lists): the pass says why it could not save the list. A link at the lock file stops the pass
// with its reason, before anything is fetched.
TEST(SoundpackUpdater, TheUpdatersOwnFilesAreFollowedOnlyThroughThePlayersLinks) {
  auto files = three_files();
  soundpack_site site(files);
  loopback_peer web;
  ASSERT_EQ(1, web.start_static(site.served.path()));
  sound_scratch_dir local, others;
  const std::string soundpack = local.file("soundpack");
  const std::string manifest = soundpack + "/update_manifest.lst";
  run_command("mkdir -p '" + soundpack + "/tmp'");
  // The player's manifest kept elsewhere lists one file as installed, beside the local file.
  const std::string listed = sha256sum_of(site.path(files[0].name)) + " " +
                             std::to_string(files[0].bytes.size()) + " " + files[0].name + "\n";
  write_bytes(others.file("kept_manifest"), listed);
  write_bytes(soundpack + "/" + files[0].name, files[0].bytes);
  const std::string their_file = "the other user's file\n";
  write_bytes(others.file("file"), their_file);
  ASSERT_EQ(0, symlink(others.file("file").c_str(), (soundpack + "/tmp/update.tmp").c_str()));
  ASSERT_EQ(0, symlink(others.file("kept_manifest").c_str(), manifest.c_str()));
  {
    log_capture log;
    debug_level_holder level(3);
    ASSERT_EQ(1, one_thread_pass(soundpack, web.authority(), log));
    EXPECT_NE(std::string::npos, log.text().find("2/2 files successfully updated.\n")) << log.text();
  }
  const std::string theirs_now = read_bytes(others.file("file"));
  EXPECT_TRUE(theirs_now == their_file)
      << "the other user's file was written through the link at tmp/update.tmp: it holds "
      << theirs_now.size() << " bytes";
  for (const auto &f : files) {
    struct stat st = {};
    ASSERT_EQ(0, lstat((soundpack + "/" + f.name).c_str(), &st)) << f.name;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << f.name;
    EXPECT_TRUE(f.bytes == read_bytes(soundpack + "/" + f.name)) << f.name << " is not the site's";
  }
  char link_text[4096] = "";
  ASSERT_GT(readlink(manifest.c_str(), link_text, sizeof link_text - 1), 0);
  EXPECT_EQ(others.file("kept_manifest"), link_text);
  for (const auto &f : files)
    EXPECT_NE(std::string::npos, read_bytes(others.file("kept_manifest")).find(" " + f.name + "\n"))
        << f.name;

  // Another user's manifest (its owner is given away, as only root can).
  if (geteuid() == 0) {
    const std::string theirs = read_bytes(others.file("kept_manifest"));
    ASSERT_EQ(0, chown(others.file("kept_manifest").c_str(), kOrdinaryUserId, kOrdinaryUserId));
    log_capture log;
    debug_level_holder level(3);
    ASSERT_EQ(1, one_thread_pass(soundpack, web.authority(), log));
    EXPECT_NE(std::string::npos,
              log.text().find("Error - unable to save manifest file.  Bailing out.  File '" +
                              manifest + "': a link to a file owned by another user.\n"))
        << log.text();
    EXPECT_EQ(theirs, read_bytes(others.file("kept_manifest")));
    ASSERT_GT(readlink(manifest.c_str(), link_text, sizeof link_text - 1), 0);
  }

  log_capture log;
  debug_level_holder level(3);
  const std::string lock = soundpack + "/download.lck";
  run_command("rm -r '" + soundpack + "'; mkdir -p '" + soundpack + "'");
  ASSERT_EQ(0, symlink(others.file("lock").c_str(), lock.c_str()));
  auto *updater = new vesk_soundpack_updater;
  updater->initial_delay_ms = 0;
  updater->retry_delay_seconds = 3600;
  updater->set_local_soundpack_path(soundpack.c_str());
  updater->set_remote_host_parameters(web.authority().c_str(), "soundpack", LIST_NAME);
  ASSERT_EQ(1, updater->start());
  const std::string refused =
      "Unable to use soundpack lock file '" + lock + "': Too many levels of symbolic links.\n";
  // The thread refuses the lock file, or says how a pass went that it should not have made.
  const bool decided = wait_for([&] {
    const std::string said = log.text();
    for (const char *outcome : {refused.c_str(), "Soundpack update success",
                                "Soundpack update failed?", "Soundpack update already in progress"})
      if (said.find(outcome) != std::string::npos) return true;
    return false;
  }, kTestWaitLimitMs);
  updater->request_stop();  // the thread owns the object from here on
  EXPECT_TRUE(updater_ended(log));
  EXPECT_TRUE(decided) << "the thread said nothing of its pass: " << log.text();
  EXPECT_NE(std::string::npos, log.text().find(refused)) << log.text();
  EXPECT_FALSE(file_exists(others.file("lock"))) << "the lock file was made through the link";
  EXPECT_FALSE(file_exists(soundpack + "/a.ogg")) << "the pass was made without its lock";
}

TEST(UpdateEngine, ListsWithoutLengthOrFinalLineFeedAndChunkedFilesInstall) {
  auto files = three_files();
  soundpack_site site(files, "", false);
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  for (const char *root : {"/nolength/soundpack", "/chunked/soundpack"}) {
    sound_scratch_dir local;
    pass p(local.path());
    EXPECT_EQ(UPDATER_OK, p.run(web.authority(), root)) << root;
    EXPECT_EQ(3, p.engine.remote_records) << root;
    EXPECT_EQ(3, p.engine.files_updated) << root;
    for (const auto &f : files) EXPECT_EQ(f.bytes, read_bytes(local.file(f.name))) << root;
  }
}

TEST(UpdateEngine, BrokenListsAbortThePassAndChangeNothing) {
  soundpack_site site(three_files());
  soundpack_site bad_line(three_files(), "0123456789 notasize x.ogg\n");
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  loopback_peer bad_web;
  ASSERT_EQ(1, bad_web.start_faulty(bad_line.served.path()));
  struct {
    loopback_peer *server;
    const char *root;
  } cases[] = {{&web, "/cut/soundpack"},
               {&web, "/truncate/soundpack"},
               {&web, "/404/soundpack"},
               {&bad_web, "/soundpack"}};
  for (const auto &c : cases) {
    sound_scratch_dir local;
    pass p(local.path());
    EXPECT_EQ(UPDATER_FETCH_FAILED, p.run(c.server->authority(), c.root)) << c.root;
    EXPECT_TRUE(p.said("Error fetching update file 'file_manifest_audio.txt.gz' from remote server, "
                       "aborting update."));
    EXPECT_FALSE(file_exists(local.file("a.ogg"))) << c.root;
    EXPECT_FALSE(file_exists(local.file("update_manifest.lst"))) << c.root;
  }
}

TEST(UpdateEngine, AListWithTooManyEntriesIsRefused) {
  soundpack_site site(three_files());
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  http_fetch_remote_manifest_data fetcher;
  fetcher.max_entries = 2;
  EXPECT_EQ(-1, fetcher.fetch(web.authority().c_str(), "127.0.0.1", web.port,
                              "/soundpack/file_manifest_audio.txt.gz"));
  EXPECT_EQ(nullptr, fetcher.entries);
  fetcher.max_entries = 3;
  EXPECT_EQ(3, fetcher.fetch(web.authority().c_str(), "127.0.0.1", web.port,
                             "/soundpack/file_manifest_audio.txt.gz"));
}

TEST(UpdateEngine, BadDownloadsKeepTheOldFileAndAreTriedAgain) {
  // truncate.* names are cut short by the server; wrong.ogg's list hash is wrong.
  soundpack_site site(std::vector<remote_file>{{"truncate.ogg", pattern_bytes(5000, 4)},
                                               {"good.ogg", "good"}},
                      std::string(64, 'a') + " 5 wrong.ogg\n");
  write_bytes(site.path("wrong.ogg"), "wrong");
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  sound_scratch_dir local;
  write_bytes(local.file("truncate.ogg"), "old version");
  pass p(local.path());
  EXPECT_EQ(UPDATER_OK, p.run(web.authority()));
  EXPECT_EQ(2, p.engine.download_failures);
  EXPECT_EQ(1, p.engine.files_updated);
  EXPECT_EQ("old version", read_bytes(local.file("truncate.ogg")));
  EXPECT_FALSE(file_exists(local.file("wrong.ogg")));
  EXPECT_FALSE(file_exists(local.file("tmp/update.tmp")));
  EXPECT_TRUE(p.said("Unable to update file 'truncate.ogg' - download failed: the connection "
                     "closed before the response was complete after 2500 of 5000 bytes."));
  EXPECT_TRUE(p.said("Unable to update file 'wrong.ogg' - downloaded file does not match its "
                     "checksum: its SHA-256 is " + sha256sum_of(site.path("wrong.ogg")) +
                     " where " + std::string(64, 'a') + " is listed."));
  pass again(local.path());
  EXPECT_EQ(UPDATER_OK, again.run(web.authority()));
  EXPECT_EQ(2, again.engine.files_to_update);
}

// An entry that fails after its directories were made takes them away again, and only them: the
// soundpack ends with the ordinary files installed and otherwise as it was, tmp/ included.
// "music" and "tmp" are there before the pass (both empty, so an undo that went too far would
// remove them); "keep" is made in the pass for an earlier entry.
TEST(UpdateEngine, AFailedEntryLeavesNoDirectoryItMade) {
  std::string deep;  // 4,205 characters of short components: no path the kernel takes whole
  for (int i = 0; i < 2100; i++) deep += "a/";
  deep += "x.ogg";
  ASSERT_EQ(4205u, deep.size());
  enum { LISTED_ONLY, CUT_SHORT, WRONG_HASH };
  const std::string cut = "download failed: the connection closed before the response was "
                          "complete after 2000 of 4000 bytes";
  struct {
    std::string name;
    int kind;
    std::string failure;
  } cases[] = {
      {deep, LISTED_ONLY, "cannot create directory: File name too long"},
      {"new/deeper/truncate.ogg", CUT_SHORT, cut},
      {"music/new/truncate.ogg", CUT_SHORT, cut},
      {"music/truncate.ogg", CUT_SHORT, cut},
      {"keep/sub/truncate.ogg", CUT_SHORT, cut},
      {"fresh/wrong.ogg", WRONG_HASH, "downloaded file does not match its checksum: its SHA-256 is "
                                      "WRONG where " + std::string(64, 'a') + " is listed"},
  };
  for (const auto &c : cases) {
    std::string label = c.name.substr(0, 30);
    std::vector<remote_file> files = {{"ok.ogg", pattern_bytes(2000, 7)},
                                      {"keep/ok.ogg", pattern_bytes(3000, 8)}};
    std::string extra;
    if (c.kind == CUT_SHORT) files.push_back({c.name, pattern_bytes(4000, 9)});
    if (c.kind == LISTED_ONLY) extra = std::string(64, 'b') + " 5 " + c.name + "\n";
    if (c.kind == WRONG_HASH) extra = std::string(64, 'a') + " 5 " + c.name + "\n";
    soundpack_site site(files, extra);
    std::string failure = c.failure;
    if (c.kind == WRONG_HASH) {
      run_command("mkdir -p \"$(dirname '" + site.path(c.name) + "')\"");
      write_bytes(site.path(c.name), "wrong");
      failure.replace(failure.find("WRONG"), 5, sha256sum_of(site.path(c.name)));
    }
    loopback_peer web;
    ASSERT_EQ(1, web.start_faulty(site.served.path())) << label;
    sound_scratch_dir local;
    std::string soundpack = local.file("soundpack");
    run_command("mkdir -p '" + soundpack + "/tmp' '" + soundpack + "/music'");
    std::vector<std::string> before = tree_of(soundpack);
    ASSERT_EQ((std::vector<std::string>{"d music", "d tmp"}), before) << label;

    pass p(soundpack);
    EXPECT_EQ(UPDATER_OK, p.run(web.authority())) << label;
    EXPECT_EQ(2, p.engine.files_updated) << label;
    EXPECT_TRUE(p.said("Unable to update file '" + shown_name(c.name) + "' - " + failure + "."))
        << label;
    for (size_t i = 0; i < 2; i++)  // the ordinary files
      EXPECT_EQ(files[i].bytes, read_bytes(soundpack + "/" + files[i].name)) << label;
    EXPECT_EQ("+ d keep\n+ f keep/ok.ogg\n+ f ok.ogg\n+ f update_manifest.lst\n",
              tree_change(before, tree_of(soundpack)))
        << label;
  }
}

// The same failures through the path the client hands the updater: the soundpack directory with
// its trailing '/'. A directory made for a failed entry is removed by the name it was made by,
// whichever parity the length of the home path has: with one spelling for the making and a longer
// one for the undo, the deepest directory made was past the kernel's limit in the undo's spelling
// and a chain of some 2,000 empty directories stayed behind, for good.
TEST(SoundpackUpdater, AFailedDeepEntryLeavesNoDirectoryWhateverTheHomePathsLength) {
  std::string deep;
  for (int i = 0; i < 2100; i++) deep += "a/";
  deep += "x.ogg";
  const std::vector<remote_file> beep = {{"beep.ogg", pattern_bytes(2500, 11)}};
  soundpack_site site(beep, std::string(64, 'b') + " 5 " + deep + "\n" + std::string(64, 'b') +
                                " 5 bb/" + deep + "\n");
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  sound_scratch_dir local;
  for (const char *home : {"h", "hh"}) {
    // As vesk_soundpack::start_updater names it: the configuration directory + "/soundpack",
    // which the updater keeps with a trailing '/'.
    std::string soundpack = local.file(home) + "/.Quellmoor/soundpack";
    log_capture log;
    debug_level_holder level(3);
    ASSERT_EQ(1, one_thread_pass(soundpack, web.authority(), log)) << home;
    std::string text = log.text();
    EXPECT_NE(std::string::npos,
              text.find("Unable to update file '" + shown_name(deep) +
                        "' - cannot create directory: File name too long.\n")) << home;
    EXPECT_NE(std::string::npos,
              text.find("Unable to update file '" + shown_name("bb/" + deep) +
                        "' - cannot create directory: File name too long.\n")) << home;
    EXPECT_NE(std::string::npos, text.find("1/3 files successfully updated.\n")) << home;
    EXPECT_EQ(beep[0].bytes, read_bytes(soundpack + "/beep.ogg")) << home;
    std::vector<std::string> directories;
    for (const auto &line : tree_of(soundpack))
      if (line.compare(0, 2, "d ") == 0) directories.push_back(line);
    EXPECT_TRUE(directories == std::vector<std::string>{"d tmp"})
        << home << ", the home path " << local.file(home).size() << " characters:\n"
        << tree_change({}, directories);
  }
}

// A name of the given length in the directory layout of a soundpack: folders of 200 characters,
// then the file (of 255 characters at most, the longest file name the system takes).
std::string name_of_length(size_t length, size_t last = 200) {
  std::string name;
  while (length - name.size() > last) name += std::string(199, 'd') + "/";
  return name + std::string(length - name.size(), 'f');
}

// Every file the soundpack can hold is fetched once over two passes, whatever the length of its
// name or of its whole path, up to the longest path the system takes (4,095 characters); a name
// it cannot hold (a longer path, a file name over 255 characters) is refused before anything is
// fetched for it, with a line saying so, and leaves nothing behind. Names read back cut from the
// manifest counted as missing, and such files were fetched again on every pass.
TEST(UpdateEngine, EveryFileIsFetchedOnceAndANameTheSystemCannotHoldIsRefused) {
  sound_scratch_dir local;
  // Longer than the served tree's root, so that each listed file can be served.
  const std::string soundpack = local.file("soundpack" + std::string(60, 'p'));
  const size_t room = 4095 - soundpack.size() - 1;  // the longest name the system takes there
  struct {
    std::string name;
    bool kept;
  } cases[] = {{name_of_length(1003), true},
               {name_of_length(room - 1), true},
               {name_of_length(room), true},
               {name_of_length(room + 1), false},
               {"music/" + std::string(256, 'n') + ".ogg", false}};
  std::vector<remote_file> files;
  std::string refused_lines;
  for (const auto &c : cases) {
    if (c.kept)
      files.push_back({c.name, pattern_bytes(300, uint32_t(c.name.size()))});
    else
      refused_lines += std::string(64, 'b') + " 5 " + c.name + "\n";
  }
  soundpack_site site(files, refused_lines);
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    pass p(soundpack);
    EXPECT_EQ(UPDATER_OK, p.run(web.authority()));
    EXPECT_EQ(round == 0 ? 3 : 0, p.engine.files_updated);
    EXPECT_EQ(2, p.engine.local_errors);
    for (const auto &c : cases) {
      SCOPED_TRACE(c.name.size());
      if (c.kept) continue;
      EXPECT_TRUE(p.said("Unable to update file '" + c.name.substr(0, 100) +
                         "...' - file name too long."));
    }
    EXPECT_TRUE(p.said("File names refused: 2 in all."));
  }
  const std::string requests = read_bytes(site.served.file("requests.log"));
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name.size());
    EXPECT_EQ(c.kept ? 1 : 0, count_of(requests, "GET /soundpack/" + c.name + " "));
  }
  for (const auto &f : files) EXPECT_EQ(f.bytes, read_bytes(soundpack + "/" + f.name));
  // What is there: the kept files, their folders, the manifest and the download's folder,
  // nothing more (the check of the work file leaves none behind).
  std::vector<std::string> want = {"d tmp", "f update_manifest.lst"};
  for (const auto &f : files) {
    for (size_t at = f.name.find('/'); at != std::string::npos; at = f.name.find('/', at + 1))
      want.push_back("d " + f.name.substr(0, at));
    want.push_back("f " + f.name);
  }
  std::sort(want.begin(), want.end());
  want.erase(std::unique(want.begin(), want.end()), want.end());
  EXPECT_EQ("", tree_change(want, tree_of(soundpack)));
}

TEST(UpdateEngine, ExcludedNamesAreSkippedEveryPass) {
  soundpack_site site(three_files());
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  sound_scratch_dir local;
  write_bytes(local.file("update_exclude.lst"), "# mine\n  music/c.ogg\n");
  for (int round = 0; round < 2; round++) {
    pass p(local.path());
    EXPECT_EQ(UPDATER_OK, p.run(web.authority()));
    EXPECT_TRUE(p.said("Skipping file 'music/c.ogg'."));
    EXPECT_EQ(1, p.engine.files_skipped);
    EXPECT_EQ(round == 0 ? 2 : 0, p.engine.files_updated);
  }
  EXPECT_FALSE(file_exists(local.file("music/c.ogg")));
}

TEST(UpdateEngine, AFileDeletedOrChangedLocallyIsFetchedAgain) {
  auto files = three_files();
  soundpack_site site(files);
  loopback_peer web;
  ASSERT_EQ(1, web.start_faulty(site.served.path()));
  sound_scratch_dir local;
  {
    pass first(local.path());
    ASSERT_EQ(UPDATER_OK, first.run(web.authority()));
    ASSERT_EQ(3, first.engine.files_updated);
  }
  unlink(local.file("a.ogg").c_str());
  write_bytes(local.file("music/c.ogg"), "longer than before");
  pass again(local.path());
  EXPECT_EQ(3, again.engine.files_loaded);
  EXPECT_EQ(1, again.engine.files_after_prune);
  EXPECT_EQ(UPDATER_OK, again.run(web.authority()));
  EXPECT_EQ(2, again.engine.files_updated);
  EXPECT_TRUE(again.said("2 files to update."));
  for (const auto &f : files) EXPECT_EQ(f.bytes, read_bytes(local.file(f.name)));
}

// A web host's list of thousands of lines that are refused adds a few lines to the log a pass,
// not thousands: each of 5,000 lines of 6,000 characters was logged by its first 5,999, 30 MB a
// pass (the list is 64 KB gzipped). So it is for the names the engine refuses, which are told at
// debug level 3: unsafe ones, and ones too long to build a path from under the soundpack, which
// also overflowed that path's text, with a line for each at every level. The files listed around
// them are installed.
TEST(SoundpackUpdater, ThousandsOfRefusedLinesAddAFewLinesToTheLog) {
  const int long_lines = 5000, refused_names = 200;
  std::string lines;
  lines.reserve(size_t(long_lines) * 6100 + size_t(refused_names) * 6000);
  std::vector<std::string> names;
  std::string long_line = std::string(64, 'b') + " 5 00000" + std::string(6000, 'l') + "\n";
  for (int i = 0; i < long_lines; i++) {
    char number[16];
    snprintf(number, sizeof number, "%05d", i);
    long_line.replace(67, 5, number);
    lines += long_line;
    if (i >= refused_names / 2) continue;
    // A name as long as a line with a 10-digit hash holds.
    const std::string unsafe = std::string("../") + number + name_of_length(5900);
    const std::string too_long = number + name_of_length(LIST_LINE_CAPACITY - 18);
    lines += std::string(64, 'b') + " 5 " + unsafe + "\n" + std::string(10, 'b') + " 5 " + too_long +
             "\n";
    names.push_back(unsafe + "' - unsafe file name.\n");
    names.push_back(too_long + "' - file name too long.\n");
  }
  auto files = three_files();
  soundpack_site site(files, lines);
  loopback_peer web;
  ASSERT_EQ(1, web.start_static(site.served.path()));
  sound_scratch_dir local;
  const std::string soundpack = local.file("soundpack");
  log_capture log;
  debug_level_holder level(3);
  notify_capture_forward(1);
  const int passed = one_thread_pass(soundpack, web.authority(), log);
  notify_capture_forward(0);
  ASSERT_EQ(1, passed);
  const std::string text = log.text();
  for (const auto &f : files) EXPECT_EQ(f.bytes, read_bytes(soundpack + "/" + f.name)) << f.name;
  EXPECT_LT(text.size(), 100000u);
  // The first few of each kind, by their beginnings, then the count.
  EXPECT_EQ(3, count_of(text, "a line longer than 5999 characters is refused; it begins:\n"));
  for (int i = 0; i < LIST_REFUSALS_TOLD; i++)
    EXPECT_EQ(1, count_of(text, "ferr " + std::string(64, 'b') + " 5 0000" + std::to_string(i) +
                                    std::string(LIST_REFUSAL_SHOWN_LENGTH - 72, 'l') + "...\n"))
        << i;
  EXPECT_NE(std::string::npos,
            text.find("lines refused for being longer than 5999 characters: " +
                      std::to_string(long_lines) + " in all.\n"));
  EXPECT_EQ(3, count_of(text, "Unable to update file '"));
  for (int i = 0; i < LIST_REFUSALS_TOLD; i++) {
    const std::string &name = names[i];
    EXPECT_NE(std::string::npos, text.find("Unable to update file '" +
                                           name.substr(0, LIST_REFUSAL_SHOWN_LENGTH) + "..." +
                                           name.substr(name.find("' - "))))
        << i;
  }
  EXPECT_NE(std::string::npos,
            text.find("File names refused: " + std::to_string(refused_names) + " in all.\n"));
  EXPECT_EQ(std::string::npos, text.find("String Buffer overflow"));
}

// A manifest that cannot be saved (a directory at its name, a full disk) fails the pass, never
// the process: the message names the file and the reason, and a manifest that was there stays
// byte for byte.
TEST(UpdateEngine, AManifestThatCannotBeSavedFailsThePassAndKeepsTheOldOne) {
  auto files = three_files();
  soundpack_site two(std::vector<remote_file>(files.begin(), files.begin() + 2));
  soundpack_site three(files);
  loopback_peer web_two, web_three;
  ASSERT_EQ(1, web_two.start_static(two.served.path()));
  ASSERT_EQ(1, web_three.start_static(three.served.path()));

  sound_scratch_dir folder_there;
  const std::string taken = folder_there.file("update_manifest.lst");
  run_command("mkdir -p '" + taken + "/inside'");
  {
    pass p(folder_there.path());
    EXPECT_EQ(UPDATER_MANIFEST_NOT_SAVED, p.run(web_three.authority()));
    EXPECT_TRUE(p.said("Error - unable to save manifest file.  Bailing out.  File '" + taken +
                       "': Is a directory."));
    EXPECT_EQ("Is a directory", p.engine.manifest_save_reason);
  }
  EXPECT_EQ(std::vector<std::string>{"d inside"}, tree_of(taken));

  sound_scratch_dir full;
  const std::string manifest = full.file("update_manifest.lst");
  {
    pass p(full.path());
    ASSERT_EQ(UPDATER_OK, p.run(web_two.authority()));
  }
  const std::string before = read_bytes(manifest);
  ASSERT_NE(std::string::npos, before.find(" a.ogg\n"));
  {
    pass p(full.path());
    vesk_whole_file::fail_writes_with(ENOSPC, "update_manifest.lst");
    const int result = p.run(web_three.authority());
    vesk_whole_file::fail_writes_with(0);
    EXPECT_EQ(UPDATER_MANIFEST_NOT_SAVED, result);
    EXPECT_TRUE(p.said("Error - unable to save manifest file.  Bailing out.  File '" + manifest +
                       "': No space left on device."));
  }
  EXPECT_EQ(before, read_bytes(manifest));
  for (const std::string &line : tree_of(full.path()))
    EXPECT_EQ(std::string::npos, line.find(" .")) << "a temporary file is left: " << line;
}

// A pass that cannot save the manifest writes why to the log at the start level. The updater
// thread tells the player once (on the main loop) and tries again after its retry delay: once the
// directory in the manifest's place is gone, the next pass saves it.
std::vector<std::string> manifest_notices;
void record_manifest_notice(const char *path, const char *reason) {
  manifest_notices.push_back(std::string(path) + ": " + reason);
}

TEST(SoundpackUpdater, AManifestThatCannotBeSavedIsToldOnceAndTriedAgain) {
  soundpack_site site(three_files());
  loopback_peer web;
  ASSERT_EQ(1, web.start_static(site.served.path()));
  sound_scratch_dir local;
  const std::string soundpack = local.file("soundpack");
  const std::string manifest = soundpack + "/update_manifest.lst";
  run_command("mkdir -p '" + manifest + "'");
  const std::string told = "Error - unable to save manifest file.  Bailing out.  File '" +
                           manifest + "': Is a directory.\n";
  log_capture log;
  {
    debug_level_holder level(1);
    vesk_soundpack_updater updater;
    const std::string pack = soundpack + "/";
    EXPECT_EQ(0, updater.run_update(web.authority().c_str(), "/soundpack", LIST_NAME, pack.c_str(),
                                    manifest.c_str(), (pack + "update_exclude.lst").c_str(),
                                    (pack + "tmp/update.tmp").c_str()));
    EXPECT_EQ(told, log.text());
  }

  debug_level_holder level(3);
  manifest_notices.clear();
  auto *updater = new vesk_soundpack_updater;
  updater->initial_delay_ms = 0;
  updater->retry_delay_seconds = 1;
  updater->success_delay_seconds = 3600;
  updater->manifest_notice = record_manifest_notice;
  updater->set_local_soundpack_path(soundpack.c_str());
  updater->set_remote_host_parameters(web.authority().c_str(), "soundpack", LIST_NAME);
  ASSERT_EQ(1, updater->start());
  const std::string failed = "Soundpack update failed?  Trying again in ten minutes.\n";
  // The test's thread is the main loop the notices come back to.
  auto wait_running_events = [&](const std::function<bool()> &condition) {
    return wait_for([&] {
      vesk_run_events_and_timers();
      return condition();
    }, kTestWaitLimitMs);
  };
  const bool failed_twice = wait_running_events([&] { return count_of(log.text(), failed) >= 2; });
  if (failed_twice) run_command("rmdir '" + manifest + "'");
  const bool saved = failed_twice && wait_running_events([&] {
    return log.text().find("Soundpack update success") != std::string::npos;
  });
  updater->request_stop();  // the thread owns the object from here on
  EXPECT_TRUE(updater_ended(log));
  vesk_run_events_and_timers();
  ASSERT_TRUE(failed_twice) << log.text();
  EXPECT_TRUE(saved) << log.text();
  EXPECT_NE(std::string::npos, read_bytes(manifest).find(" a.ogg\n"));
  EXPECT_EQ(std::vector<std::string>{manifest + ": Is a directory"}, manifest_notices);
  // Once a pass (the first, on the test's thread), once each of the thread's two.
  EXPECT_EQ(3, count_of(log.text(), told)) << log.text();
  EXPECT_EQ(2, count_of(log.text(), failed)) << log.text();
}

}  // namespace

namespace {

// An exclude list that is there but cannot be read, in each form, and a work folder or work file
// that cannot be used: the pass stops before anything is fetched, the player's excluded file
// keeps its bytes, and the start level's log has one line naming the file and the reason (then
// the pass's own "failed" line). Before, such a list was passed over without a word and the
// excluded file replaced by the web host's; the work folder's and file's failures named neither.
// A list that is not there excludes nothing, as before. A mode-000 list is read as an ordinary
// user, whom its mode binds.
TEST(SoundpackUpdater, AnExcludeListOrWorkFileThatCannotBeUsedStopsThePass) {
  const std::string mine = "the player's own sound", theirs = pattern_bytes(500, 61);
  soundpack_site site(std::vector<remote_file>{{"custom.ogg", theirs}});
  loopback_peer web;
  ASSERT_EQ(1, web.start_static(site.served.path()));
  sound_scratch_dir local, others;
  ASSERT_EQ(0, chmod(local.path().c_str(), 0755));
  write_bytes(others.file("list"), "custom.ogg\n");
  ASSERT_EQ(0, mkdir(others.file("folder").c_str(), 0700));
  const bool root = geteuid() == 0;
  const std::string list_line = "Error - unable to read exclude list file.  Bailing out.  File '";
  const std::string work_line = "Unable to access temporary download file '";
  const struct {
    const char *form;
    std::function<int(const std::string &)> make;  // 0 when it cannot be made here
    std::string line, reason;
    bool as_ordinary_user;
  } cases[] = {
      {"a directory", [](const std::string &at) { return mkdir(at.c_str(), 0700) == 0; }, list_line,
       "not a regular file", false},
      {"a named pipe", [](const std::string &at) { return mkfifo(at.c_str(), 0600) == 0; },
       list_line, "not a regular file", false},
      {"mode 000",
       [](const std::string &at) {
         write_bytes(at, "custom.ogg\n");
         return chmod(at.c_str(), 0) == 0;
       },
       list_line, "Permission denied", true},
      {"a link that leads nowhere",
       [&](const std::string &at) { return symlink(others.file("none").c_str(), at.c_str()) == 0; },
       list_line, "a link that cannot be followed: No such file or directory", false},
      {"a link to a directory",
       [&](const std::string &at) { return symlink(others.file("folder").c_str(), at.c_str()) == 0; },
       list_line, "a link to something that is not a regular file", false},
      {"another user's link",
       [&](const std::string &at) {
         return root && symlink(others.file("list").c_str(), at.c_str()) == 0 &&
                lchown(at.c_str(), kOrdinaryUserId, kOrdinaryUserId) == 0;
       },
       list_line, "a link owned by another user", false},
      {"a link to another user's file",
       [&](const std::string &at) {
         return root && symlink(others.file("theirs").c_str(), at.c_str()) == 0 &&
                (write_bytes(others.file("theirs"), "custom.ogg\n"), true) &&
                chown(others.file("theirs").c_str(), kOrdinaryUserId, kOrdinaryUserId) == 0;
       },
       list_line, "a link to a file owned by another user", false},
      {"tmp a plain file", [](const std::string &at) { return (write_bytes(at, "x"), true); },
       work_line, "its folder PACKtmp/: not a directory", false},
      {"tmp/update.tmp a directory",
       [](const std::string &at) { return mkdir(at.c_str(), 0700) == 0 && mkdir((at + "/update.tmp").c_str(), 0700) == 0; },
       work_line, "Is a directory", false},
  };
  for (const auto &c : cases) {
    const std::string pack = local.file(std::string("pack-") + std::to_string(&c - cases) + "/");
    ASSERT_EQ(0, mkdir(pack.c_str(), 0700)) << c.form;
    write_bytes(pack + "custom.ogg", mine);
    const bool work = c.line == work_line;
    const std::string at = pack + (work ? "tmp" : "update_exclude.lst");
    if (!c.make(at)) {
      EXPECT_FALSE(root) << c.form << " could not be made";
      continue;
    }
    if (work) write_bytes(pack + "update_exclude.lst", "custom.ogg\n");
    std::string told;
    auto pass_told = [&] {
      log_capture log;
      debug_level = 1;
      const int passed = updater_pass(web.authority(), pack);
      return std::to_string(passed) + "\n" + log.text();
    };
    if (c.as_ordinary_user && root) {
      ASSERT_EQ(0, chown(pack.c_str(), kOrdinaryUserId, kOrdinaryUserId)) << c.form;
      ASSERT_EQ(0, chown(at.c_str(), kOrdinaryUserId, kOrdinaryUserId)) << c.form;
      ASSERT_TRUE(run_as_ordinary_user(pass_told, told)) << told;
    } else {
      debug_level_holder level(1);
      told = pass_told();
    }
    std::string reason = c.reason;
    if (reason.find("PACK") != std::string::npos) reason.replace(reason.find("PACK"), 4, pack);
    const std::string file = pack + (work ? "tmp/update.tmp" : "update_exclude.lst");
    EXPECT_EQ("0\n" + c.line + file + (work ? "', aborting update.  Reason:  " : "': ") + reason +
                  ".\n",
              told)
        << c.form;
    EXPECT_EQ(mine, read_bytes(pack + "custom.ogg")) << c.form;
  }
  // No list: nothing excluded, the file is the web host's.
  const std::string pack = local.file("no-list/");
  ASSERT_EQ(0, mkdir(pack.c_str(), 0700));
  write_bytes(pack + "custom.ogg", mine);
  debug_level_holder level(1);
  EXPECT_EQ(1, updater_pass(web.authority(), pack));
  EXPECT_EQ(theirs, read_bytes(pack + "custom.ogg"));
}


// A folder below the soundpack that is another user's link to a folder of theirs is refused as
// the soundpack folder itself is: nothing is made or installed through it, the entry's line says
// why, and the other files are installed. Before, music/m.ogg went into the other user's folder.
TEST(SoundpackUpdater, AFolderBelowTheSoundpackThatIsAnotherUsersLinkIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "only root can give a link away";
  soundpack_site site(std::vector<remote_file>{{"music/m.ogg", pattern_bytes(700, 71)},
                                               {"a.ogg", pattern_bytes(300, 72)}});
  loopback_peer web;
  ASSERT_EQ(1, web.start_static(site.served.path()));
  sound_scratch_dir local, others;
  const std::string pack = local.file("soundpack/");
  ASSERT_EQ(0, mkdir(pack.c_str(), 0700));
  ASSERT_EQ(0, symlink(others.path().c_str(), (pack + "music").c_str()));
  ASSERT_EQ(0, lchown((pack + "music").c_str(), kOrdinaryUserId, kOrdinaryUserId));
  log_capture log;
  debug_level_holder level(1);
  EXPECT_EQ(1, updater_pass(web.authority(), pack));
  EXPECT_EQ("Unable to update file 'music/m.ogg' - cannot create directory: a link on the way "
            "owned by another user: music.\n",
            log.text());
  EXPECT_EQ(std::vector<std::string>{}, tree_of(others.path()));
  EXPECT_TRUE(file_exists(pack + "a.ogg"));
}

// The exclude list's name swapped, over and over, between the list, a link to it, a folder and a
// named pipe while passes run (40 at least, and until both a pass that read the list and one
// that stopped have been seen): no pass replaces the excluded file, and none waits on the pipe.
TEST(SoundpackUpdater, AnExcludeListSwappedUnderThePassNeverLetsItsFileBeReplaced) {
  const std::string mine = "the player's own sound";
  soundpack_site site(std::vector<remote_file>{{"custom.ogg", pattern_bytes(500, 81)}});
  loopback_peer web;
  ASSERT_EQ(1, web.start_static(site.served.path()));
  sound_scratch_dir local;
  const std::string pack = local.file("soundpack/"), list = pack + "update_exclude.lst";
  ASSERT_EQ(0, mkdir(pack.c_str(), 0700));
  write_bytes(pack + "custom.ogg", mine);
  write_bytes(list, "custom.ogg\n");
  ASSERT_EQ(0, symlink(list.c_str(), local.file("link").c_str()));
  ASSERT_EQ(0, mkdir(local.file("folder").c_str(), 0700));
  ASSERT_EQ(0, mkfifo(local.file("fifo").c_str(), 0600));
  name_swapper swapper(list, {local.file("link"), local.file("folder"), local.file("fifo")});
  int read = 0, stopped = 0, replaced = 0;
  debug_level_holder level(0);
  EXPECT_TRUE(call_returns_unblocked(list, [&] {
    test_deadline limit;
    for (int i = 0; (i < 40 || !read || !stopped) && !limit.passed(); i++) {
      (updater_pass(web.authority(), pack) ? read : stopped)++;
      if (read_bytes(pack + "custom.ogg") != mine) {
        replaced++;
        write_bytes(pack + "custom.ogg", mine);
      }
    }
  }));
  swapper.stop();
  EXPECT_EQ(0, replaced) << "in " << read + stopped << " passes";
  EXPECT_GT(read, 0);
  EXPECT_GT(stopped, 0);
}

}  // namespace
