// The writers of the client's own files (a character's settings, the system settings, the
// soundpack's list) follow a link of the player's own at their name, but never into another of
// the client's own files: the save is refused with the reason and that file keeps its bytes.
// With the name swapped under them between a file, such a link, a hard link to another of the
// files, a folder and a named pipe, no save writes anything but its own file, and none waits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "client/own_files.h"
#include "client/settings/character_config.h"
#include "client/settings/config_directory.h"
#include "client/settings/system_config.h"
#include "foundation/whole_file.h"
#include "sound/update/file_manifest.h"
#include "tests/client/client_test_dirs.h"
#include "tests/support/log_capture.h"
#include "tests/support/name_swapper.h"
#include "tests/support/stderr_capture.h"
#include "tests/support/test_deadline.h"
#include "tests/support/unblocked_call.h"

namespace {

const std::string kSettingsFile = "it is the client's own settings file";
const std::string kUpdaterFile = "it is the soundpack updater's own file";

// Every regular file below folder but the one named, with its SHA-256, one line each.
std::string digests_but(const std::string &folder, const std::string &but) {
  const std::string command = "cd '" + folder + "' && find . -type f ! -path './" + but +
                              "' -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum";
  std::string out;
  if (FILE *p = popen(command.c_str(), "r")) {
    char block[4096];
    for (size_t n; (n = fread(block, 1, sizeof block, p)) > 0;) out.append(block, n);
    pclose(p);
  }
  return out;
}

struct writer {
  const char *what;
  std::string name;     // in the configuration directory
  std::string other;    // another of the client's own files, which its link may lead to
  std::string refusal;  // the reason a save through that link is refused with
  std::function<int(std::string &why)> save;  // 1 saved
};

class OwnFileLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(config.entered(), 1);
    dir = config.path();
    vesk_whole_file::refuse_link_targets(client_own_file_link_refusal);
    ASSERT_EQ(0, mkdir((dir + "/char_configs").c_str(), 0700));
    ASSERT_EQ(0, mkdir((dir + "/soundpack").c_str(), 0700));
    write_file(dir + "/char_configs/Ana.cfg", "Ana's settings\n");
    write_file(dir + "/char_configs/Cid.cfg", "Cid's settings\n");
    write_file(dir + "/soundpack/update_manifest.lst", "the updater's list\n");
    // None yet: the first save makes it.
    vesk_client_system_config *system = vesk_client_get_system_config();
    system->load_system_config_file("quellmoor.cfg");
    system->save_system_config_file();
    ASSERT_TRUE(file_exists(dir + "/quellmoor.cfg"));
  }
  void TearDown() override { vesk_whole_file::refuse_link_targets(nullptr); }

  std::vector<writer> writers() {
    return {
        {"a character's settings", "char_configs/Ana.cfg", "quellmoor.cfg", kSettingsFile,
         [](std::string &why) {
           character_config ana("Monospace 8", 8, "Sans 9", 9);
           ana.set_name("Ana");
           return ana.save_config_xml(&why);
         }},
        {"the system settings", "quellmoor.cfg", "char_configs/Cid.cfg", kSettingsFile,
         [](std::string &why) {
           vesk_client_system_config *system = vesk_client_get_system_config();
           stderr_capture said;  // where the player is told
           system->save_system_config_file();
           why = said.text();
           return system->save_if_unsaved();
         }},
        {"the soundpack's list", "soundpack/update_manifest.lst", "quellmoor.cfg", kSettingsFile,
         [](std::string &why) {
           mzu_file_manifest list;
           return list.save_file("soundpack/update_manifest.lst", &why);
         }},
    };
  }

  log_capture log;
  scratch_dir home;
  entered_config_directory config{home.path()};
  std::string dir;
};

// The player's link at each writer's name to another of the client's own files: refused with
// the reason, the link kept, nothing in the folder changed. A link to a file of the player's
// own elsewhere is still followed, the link kept.
TEST_F(OwnFileLinks, ASaveNeverGoesThroughALinkIntoAnotherOfTheClientsFiles) {
  for (const writer &w : writers()) {
    const std::string at = dir + "/" + w.name;
    const std::string kept = read_file(at);
    ASSERT_EQ(0, rename(at.c_str(), (at + ".kept").c_str())) << w.what;
    ASSERT_EQ(0, symlink((dir + "/" + w.other).c_str(), at.c_str())) << w.what;
    const std::string before = digests_but(dir, w.name);
    std::string why;
    EXPECT_EQ(0, w.save(why)) << w.what;
    EXPECT_NE(std::string::npos, why.find(w.refusal)) << w.what << ": " << why;
    EXPECT_EQ(before, digests_but(dir, w.name)) << w.what;
    struct stat st;
    ASSERT_EQ(0, lstat(at.c_str(), &st)) << w.what;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << w.what;
    // The player's own file elsewhere: written through the link.
    ASSERT_EQ(0, unlink(at.c_str()));
    write_file(home.file("mine"), kept);
    ASSERT_EQ(0, symlink(home.file("mine").c_str(), at.c_str())) << w.what;
    EXPECT_EQ(1, w.save(why)) << w.what << ": " << why;
    ASSERT_EQ(0, lstat(at.c_str(), &st)) << w.what;
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << w.what;
    ASSERT_EQ(0, unlink(at.c_str()));
    ASSERT_EQ(0, rename((at + ".kept").c_str(), at.c_str())) << w.what;
  }
}

// Each writer's name swapped, over and over, between its file, the player's link to another of
// the client's files, a hard link to that file, a folder and a named pipe, while it saves (40
// saves at least, and until both a save and a refusal have been seen): the other files keep
// their bytes (by SHA-256) and no save waits on the pipe.
TEST_F(OwnFileLinks, ANameSwappedUnderASaveNeverWritesAnotherOfTheClientsFiles) {
  for (const writer &w : writers()) {
    const std::string at = dir + "/" + w.name, other = dir + "/" + w.other;
    const std::string link = home.file("link"), hard = home.file("hard"),
                      folder = home.file("folder"), fifo = home.file("fifo");
    ASSERT_EQ(0, symlink(other.c_str(), link.c_str())) << w.what;
    ASSERT_EQ(0, ::link(other.c_str(), hard.c_str())) << w.what;
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700)) << w.what;
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600)) << w.what;
    const std::string before = digests_but(dir, w.name);
    const std::string other_bytes = read_file(other);
    int saved = 0, refused = 0;
    {
      name_swapper swapper(at, {link, hard, folder, fifo});
      stderr_capture quiet;
      EXPECT_TRUE(call_returns_unblocked(at, [&] {
        test_deadline limit;
        for (int i = 0; (i < 40 || !saved || !refused) && !limit.passed(); i++) {
          std::string why;
          (w.save(why) ? saved : refused)++;
        }
      })) << w.what;
      swapper.stop();
      EXPECT_GT(swapper.swaps(), 0) << w.what;
    }
    EXPECT_EQ(before, digests_but(dir, w.name)) << w.what;
    EXPECT_EQ(other_bytes, read_file(other)) << w.what;
    EXPECT_GT(saved, 0) << w.what;
    EXPECT_GT(refused, 0) << w.what;
    // Whatever each name holds now goes; the writer's own file is put back as a plain file.
    for (const std::string &name : {at, link, hard, folder, fifo})
      if (remove(name.c_str()) != 0) rmdir(name.c_str());
    write_file(at, "");
  }
}

}  // namespace
