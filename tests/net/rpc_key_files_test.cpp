// Key files: written by the key tool's code, read by the server role's loaders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "net/keys/authority_key.h"
#include "net/keys/tolm.h"
#include "tests/net/rpc_test_keys.h"
#include "tests/support/notify_capture.h"

namespace {
using namespace rpc_test;

// Writes private and public key files through a key's own write methods, loads them back and
// compares, then tries files and names that must be refused. Each test runs on a new fixture:
// SetUp empties the captured notifications and makes a temporary directory, and TearDown deletes
// it. Writers report through their return value and an error string. Loaders return null on
// failure and give the reason as a notification, so the load tests look for the text in the
// capture.
class KeyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    notify_capture_clear();
    keys = &held.world;
    // mkdtemp fills in the X characters in place, so this must be a writable array, not a pointer
    // to a literal. The result is copied into base because the array ends with SetUp.
    char dir[] = "/tmp/qm_rpc_keyfiles_XXXXXX";
    base = mkdtemp(dir);
  }
  void TearDown() override { system(("rm -rf " + base).c_str()); }
  std::string path(const char *name) { return base + "/" + name; }
  void write_text(const char *name, const std::string &text) {
    FILE *f = fopen(path(name).c_str(), "wb");
    fputs(text.c_str(), f);
    fclose(f);
  }
  key_world_holder held;
  // Points into held and is set in SetUp; it owns nothing and must not be deleted.
  key_world *keys;
  std::string base;
};

TEST_F(KeyFiles, PrivateKeyFileRoundTripAndVerifiedLoad) {
  vesk_fixed_string error;
  ASSERT_EQ(1, keys->server->write_private_key_file(path("server.key").c_str(), "pw", error)) << error.data();
  std::unique_ptr<tolm> back(tolm::ipkftf(path("server.key").c_str(), "pw"));
  ASSERT_NE(nullptr, back);
  EXPECT_STREQ(keys->server->get_name(), back->get_name());
  EXPECT_STREQ(keys->server->get_fprint(), back->get_fprint());
  EXPECT_EQ(keys->server->private_der(), back->private_der());
  EXPECT_EQ(keys->server->public_signatures, back->public_signatures);
  EXPECT_EQ(keys->server->private_signatures, back->private_signatures);
  // Goes through the verifying loader, which the fixture's server key passes; the unsigned key in
  // the next test shows the refusal.
  std::unique_ptr<tolm> verified(load_verified_private_key_file(path("server.key").c_str(), "pw"));
  EXPECT_NE(nullptr, verified);
  EXPECT_EQ(nullptr, tolm::ipkftf(path("server.key").c_str(), "wrong"));
  EXPECT_TRUE(notify_capture_contains(("tolm::ipkftf bdc failed, file '" + path("server.key") + "'.").c_str()));
}

TEST_F(KeyFiles, UnsignedKeyFileFailsVerification) {
  std::unique_ptr<tolm> key = make_test_key("lone", nullptr);
  vesk_fixed_string error;
  // Writing asks for no signature: the file is made without complaint, and only the verifying load
  // turns it away.
  ASSERT_EQ(1, key->write_private_key_file(path("lone.key").c_str(), "pw", error));
  EXPECT_EQ(nullptr, load_verified_private_key_file(path("lone.key").c_str(), "pw"));
  EXPECT_TRUE(notify_capture_contains(("File '" + path("lone.key") + "' failed verification?").c_str()));
  // A missing file is reported twice, once by the verifying loader and once with the reason by
  // tolm::ipkftf, so both texts are expected.
  EXPECT_EQ(nullptr, load_verified_private_key_file(path("missing.key").c_str(), "pw"));
  EXPECT_TRUE(notify_capture_contains(("Unable to open file '" + path("missing.key") + "'.").c_str()));
  EXPECT_TRUE(notify_capture_contains(
      ("tolm::ipkftf unable to read file '" + path("missing.key") + "' - reason: unable to open file").c_str()));
}

TEST_F(KeyFiles, PublicKeyFileRoundTrip) {
  vesk_fixed_string error;
  ASSERT_EQ(1, keys->client->write_public_key_file(path("client.pub").c_str(), error));
  std::unique_ptr<tolm> back(tolm::ippftf(path("client.pub").c_str()));
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(0, back->get_has_private());
  // The authority's signature has to survive the trip through the file along with the public key.
  EXPECT_EQ(1, back->vpks(keys->authority.get()));
}

TEST_F(KeyFiles, BadFiles) {
  write_text("wrongheader.key", "Something Else\n#version 1\n\n#name\nx\n#$\n");
  EXPECT_EQ(nullptr, tolm::ipkftf(path("wrongheader.key").c_str(), "pw"));
  EXPECT_TRUE(notify_capture_contains("reason: header line did not match expected"));
  // Header and version are as expected here, so reading gets as far as the unknown tag.
  write_text("badtag.key", "Vesk Private Key File\n#version 1\n\n#colour\nred\n#$\n");
  EXPECT_EQ(nullptr, tolm::ipkftf(path("badtag.key").c_str(), "pw"));
  EXPECT_TRUE(notify_capture_contains(
      ("tolm::ipkftf invalid tag 'colour' found in file '" + path("badtag.key") + "'.").c_str()));
  // The tag is a known one, so the lone '=' is refused at base64 decoding, before the pass phrase
  // can matter.
  write_text("nokey.key", "Vesk Private Key File\n#version 1\n\n#private_key\n=\n#$\n");
  EXPECT_EQ(nullptr, tolm::ipkftf(path("nokey.key").c_str(), "pw"));
  EXPECT_TRUE(notify_capture_contains(
      ("tolm::ipkftf base64 decode failed, file '" + path("nokey.key") + "'.").c_str()));
}
// A key file is a new file: the private one is its owner's alone from the moment it exists,
// whatever the umask, the public one open to all to read. A name that is taken (a file, a link,
// one that leads nowhere) is refused and left as it is; a file that cannot be written names
// itself and the reason, and leaves nothing behind.
TEST_F(KeyFiles, KeyFilesAreNewFilesOnlyAndFailuresSayWhy) {
  // With umask 0 a private file created too open would show it. With 077 a plain create with 0644
  // would end up as 0600, so the public writer has to set the mode itself. The umask belongs to
  // the whole process and is put back before the first ASSERT, which could leave the test early.
  const mode_t old_mask = umask(0);
  vesk_fixed_string error;
  const int written_private = keys->server->write_private_key_file(path("server.key").c_str(), "pw", error);
  umask(077);
  const int written_public = keys->server->write_public_key_file(path("server.pub").c_str(), error);
  umask(old_mask);
  ASSERT_EQ(1, written_private) << error.data();
  ASSERT_EQ(1, written_public) << error.data();
  struct stat st;
  ASSERT_EQ(0, stat(path("server.key").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  ASSERT_EQ(0, stat(path("server.pub").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
  std::unique_ptr<tolm> back(tolm::ipkftf(path("server.key").c_str(), "pw"));
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(keys->server->private_der(), back->private_der());

  ASSERT_EQ(0, mkdir(path("a_directory").c_str(), 0755));
  write_text("a_file", "another user's file\n");
  ASSERT_EQ(0, symlink(path("a_file").c_str(), path("a_link").c_str()));
  ASSERT_EQ(0, symlink(path("nowhere").c_str(), path("a_dangling_link").c_str()));
  const std::string missing = "unable to make " + path("no_such_folder/server.key") + ": No such file or directory";
  const std::string not_a_folder = "unable to make " + path("a_file/server.key") + ": Not a directory";
  struct {
    const char *out;
    std::string error;
  } cases[] = {
      {"no_such_folder/server.key", missing},
      {"a_file/server.key", not_a_folder},
      {"a_directory", path("a_directory") + " exists already; nothing was written"},
      {"a_file", path("a_file") + " exists already; nothing was written"},
      {"a_link", path("a_link") + " exists already; nothing was written"},
      {"a_dangling_link", path("a_dangling_link") + " exists already; nothing was written"},
      {"server.key", path("server.key") + " exists already; nothing was written"},
  };
  for (const auto &c : cases) {
    for (const bool is_private : {true, false}) {
      SCOPED_TRACE(std::string(c.out) + (is_private ? " private" : " public"));
      // Emptied so that the text of the previous case cannot pass for this one's.
      error.clear();
      EXPECT_EQ(0, is_private ? keys->server->write_private_key_file(path(c.out).c_str(), "pw", error)
                              : keys->server->write_public_key_file(path(c.out).c_str(), error));
      EXPECT_EQ(c.error, error.data());
    }
  }
  // Nothing but what the test made: nothing written through a link, no target made for the link
  // that leads nowhere, no temporary file left.
  EXPECT_EQ(0, system(("test \"$(cat '" + path("a_file") + "')\" = \"another user's file\"").c_str()));
  // -A lists hidden names too, so a leftover temporary file would show. tr turns the last line end
  // into a blank, which the shell does not strip, hence the blank before the closing quote.
  EXPECT_EQ(0, system(("test \"$(ls -A '" + base + "' | tr '\\n' ' ')\" = "
                       "'a_dangling_link a_directory a_file a_link server.key server.pub '").c_str()));
  // The refused writes also aimed at server.key, so it must still open with its pass phrase and
  // hold the same key.
  std::unique_ptr<tolm> kept(tolm::ipkftf(path("server.key").c_str(), "pw"));
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(keys->server->private_der(), kept->private_der());
}
}  // namespace
