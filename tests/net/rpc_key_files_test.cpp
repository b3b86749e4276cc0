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

class KeyFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    notify_capture_clear();
    keys = &held.world;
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
  std::unique_ptr<tolm> verified(load_verified_private_key_file(path("server.key").c_str(), "pw"));
  EXPECT_NE(nullptr, verified);
  EXPECT_EQ(nullptr, tolm::ipkftf(path("server.key").c_str(), "wrong"));
  EXPECT_TRUE(notify_capture_contains(("tolm::ipkftf bdc failed, file '" + path("server.key") + "'.").c_str()));
}

TEST_F(KeyFiles, UnsignedKeyFileFailsVerification) {
  std::unique_ptr<tolm> key = make_test_key("lone", nullptr);
  vesk_fixed_string error;
  ASSERT_EQ(1, key->write_private_key_file(path("lone.key").c_str(), "pw", error));
  EXPECT_EQ(nullptr, load_verified_private_key_file(path("lone.key").c_str(), "pw"));
  EXPECT_TRUE(notify_capture_contains(("File '" + path("lone.key") + "' failed verification?").c_str()));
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
  EXPECT_EQ(1, back->vpks(keys->authority.get()));
}

TEST_F(KeyFiles, BadFiles) {
  write_text("wrongheader.key", "Something Else\n#version 1\n\n#name\nx\n#$\n");
  EXPECT_EQ(nullptr, tolm::ipkftf(path("wrongheader.key").c_str(), "pw"));
  EXPECT_TRUE(notify_capture_contains("reason: header line did not match expected"));
  write_text("badtag.key", "Vesk Private Key File\n#version 1\n\n#colour\nred\n#$\n");
  EXPECT_EQ(nullptr, tolm::ipkftf(path("badtag.key").c_str(), "pw"));
  EXPECT_TRUE(notify_capture_contains(
      ("tolm::ipkftf invalid tag 'colour' found in file '" + path("badtag.key") + "'.").c_str()));
  write_text("nokey.key", "Vesk Private Key File\n#version 1\n\n#private_key\n=\n#$\n");
  EXPECT_EQ(nullptr, tolm::ipkftf(path("nokey.key").c_str(), "pw"));
  EXPECT_TRUE(notify_capture_contains(
      ("tolm::ipkftf base64 decode failed, file '" + path("nokey.key") + "'.").c_str()));
}
// A private key file is its owner's alone from the moment it exists, whatever the umask and
// whatever file it replaces; a file that cannot be written says why, and leaves nothing behind.
TEST_F(KeyFiles, PrivateKeyFileIsTheOwnersAloneAndFailuresSayWhy) {
  const mode_t old_mask = umask(0);
  write_text("server.key", "an older file, open to all\n");
  chmod(path("server.key").c_str(), 0644);
  vesk_fixed_string error;
  const int written = keys->server->write_private_key_file(path("server.key").c_str(), "pw", error);
  umask(old_mask);
  ASSERT_EQ(1, written) << error.data();
  struct stat st;
  ASSERT_EQ(0, stat(path("server.key").c_str(), &st));
  EXPECT_EQ(0600u, st.st_mode & 07777);
  std::unique_ptr<tolm> back(tolm::ipkftf(path("server.key").c_str(), "pw"));
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(keys->server->private_der(), back->private_der());

  ASSERT_EQ(0, mkdir(path("a_directory").c_str(), 0755));
  write_text("a_file", "x");
  struct {
    const char *out;
    bool is_private;
    const char *error;
  } cases[] = {
      {"no_such_folder/server.key", true, "unable to open file: No such file or directory"},
      {"no_such_folder/server.pub", false, "unable to open file: No such file or directory"},
      {"a_file/server.key", true, "unable to open file: Not a directory"},
      {"a_file/server.pub", false, "unable to open file: Not a directory"},
      {"a_directory", true, "unable to put the file in place: Is a directory"},
      {"a_directory", false, "unable to open file: Is a directory"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.out);
    error.clear();
    EXPECT_EQ(0, c.is_private ? keys->server->write_private_key_file(path(c.out).c_str(), "pw", error)
                              : keys->server->write_public_key_file(path(c.out).c_str(), error));
    EXPECT_STREQ(c.error, error.data());
  }
  // Nothing but what the test made: no temporary file is left.
  EXPECT_EQ(0, system(("test \"$(ls -A '" + base + "' | tr '\\n' ' ')\" = 'a_directory a_file server.key '").c_str()));
}
}  // namespace
