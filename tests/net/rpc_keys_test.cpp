// The key object, its key texts and signatures, the authority check and the key directory.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/base64.h"
#include "foundation/library_notify.h"
#include "net/keys/authority_key.h"
#include "net/keys/key_dir.h"
#include "net/keys/key_maker.h"
#include "net/keys/tolm.h"
#include "tests/net/net_test_support.h"
#include "tests/net/rpc_test_keys.h"
#include "tests/support/environment_holder.h"
#include "tests/support/notify_capture.h"
#include "tests/support/ordinary_user.h"
#include "tests/support/unblocked_call.h"

namespace {
using namespace rpc_test;

std::string b64(const std::string &der) {
  vesk_string_buffer out(int(der.size()) * 2 + 8);
  out.append_base64(reinterpret_cast<const unsigned char *>(der.data()), int(der.size()));
  return out.data();
}

// A new file of size bytes (zeros) at path: 0, or -1.
int truncate_to(const char *path, off_t size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  int ok = ftruncate(fd, size);
  close(fd);
  return ok;
}

class Keys : public ::testing::Test {
 protected:
  void SetUp() override {
    notify_capture_clear();
    keys = &held.world;
  }
  key_world_holder held;
  key_world *keys;
};

TEST_F(Keys, PublicKeyTextRoundTrip) {
  std::unique_ptr<tolm> key = make_test_key("srv", nullptr);
  key->set_fprint("ab12");
  vesk_fixed_string text;
  ASSERT_EQ(1, key->epkt(text));
  EXPECT_EQ("0:srv:ab12:" + b64(key->public_der()) + ":", std::string(text.data()));
  tolm copy;
  ASSERT_EQ(1, copy.ipkt(text.data()));
  EXPECT_STREQ("srv", copy.get_name());
  EXPECT_STREQ("ab12", copy.get_fprint());
  EXPECT_EQ(key->public_der(), copy.public_der());
  EXPECT_TRUE(copy.public_signatures.empty());
  EXPECT_EQ(1, copy.get_has_public());
  EXPECT_EQ(0, copy.get_has_private());
}

TEST_F(Keys, SignatureEntriesInTextOrder) {
  std::string der = b64(keys->server->public_der());
  tolm two;
  ASSERT_EQ(1, two.ipkt(("0:n:f:" + der + ":aa 0 x:bb 0 y:").c_str()));
  ASSERT_EQ(2u, two.public_signatures.size());
  EXPECT_EQ("aa 0 x", two.public_signatures[0]);
  EXPECT_EQ("bb 0 y", two.public_signatures[1]);
  tolm none;
  ASSERT_EQ(1, none.ipkt(("0:n:f:" + der).c_str()));
  EXPECT_TRUE(none.public_signatures.empty());
}

struct bad_text_case {
  const char *text;
  const char *message;
};

TEST_F(Keys, BadPublicKeyTexts) {
  const bad_text_case cases[] = {
      {"1:n:f:AAAA:", "tolm::ipkt, bad version?"},
      {"x:n:f:AAAA:", "tolm::ipkt, no version?"},
      {"0", "tolm::ipkt, null string 1?"},
      {"0:name", "tolm::ipkt, null string 2?"},
      {"0:name:fp", "tolm::ipkt, null string 3?"},
      {"0:n:f::", "tolm::ipkt, bad b4 tag?"},
      {"0:n:f:QUJDRA==:", "tolm::ipkt, bad b4 data?"},
  };
  for (const auto &c : cases) {
    notify_capture_clear();
    tolm key;
    EXPECT_EQ(0, key.ipkt(c.text)) << c.text;
    auto captured = notify_captured();
    ASSERT_FALSE(captured.empty()) << c.text;
    EXPECT_EQ(c.message, captured.back().text) << c.text;
    EXPECT_EQ(NOTIFY_PERR, captured.back().level) << c.text;
    EXPECT_EQ(NOTIFY_MODULE_VESK_RSALIB, captured.back().module_id) << c.text;
  }
  tolm key;
  EXPECT_EQ(0, key.ipkt(nullptr));
  EXPECT_TRUE(notify_capture_contains("tolm::ipkt, null string 0?"));
}

TEST_F(Keys, SecondImportIsRefused) {
  std::string der = keys->client->public_der();
  tolm key;
  ASSERT_EQ(1, key.import(reinterpret_cast<const unsigned char *>(der.data()), int(der.size())));
  std::string other = keys->server->public_der();
  EXPECT_EQ(0, key.import(reinterpret_cast<const unsigned char *>(other.data()), int(other.size())));
  EXPECT_TRUE(notify_capture_contains("tolm::import, no rk"));
  EXPECT_EQ(der, key.public_der());
}

TEST_F(Keys, DerWithTrailingBytesIsRefused) {
  std::string der = keys->client->public_der() + "x";
  tolm key;
  EXPECT_EQ(0, key.import(reinterpret_cast<const unsigned char *>(der.data()), int(der.size())));
  EXPECT_TRUE(notify_capture_contains("tolm::import, fail"));
}

// A private key whose numbers no longer agree (one bit changed in d, in p, in q^-1 mod p) still
// parses but is refused by the consistency check.
TEST_F(Keys, PrivateKeyWithDisagreeingNumbersIsRefused) {
  const std::string der = keys->client->private_der();
  // RSAPrivateKey holds n, e, d, p, q, d mod (p-1), d mod (q-1), q^-1 mod p in this order: a
  // third of the way in lies in d, half-way in p, the last byte in q^-1 mod p.
  for (size_t offset : {der.size() * 35 / 100, der.size() * 52 / 100, der.size() - 1}) {
    std::string damaged = der;
    damaged[offset] ^= 0x02;
    notify_capture_clear();
    tolm key;
    EXPECT_EQ(0, key.importv(reinterpret_cast<const unsigned char *>(damaged.data()),
                             int(damaged.size())))
        << offset;
    EXPECT_TRUE(notify_capture_contains("tolm::importv, sanity check failed?")) << offset;
    EXPECT_EQ(0, key.get_has_private());
  }
}

TEST_F(Keys, PrivateKeyTextRoundTripWithBothSignatureLists) {
  vesk_string_buffer text(TOLM_MAX_TEXT_FIELD);
  ASSERT_EQ(1, keys->client->evkt(text));
  tolm copy;
  ASSERT_EQ(1, copy.ivkt(text.data()));
  EXPECT_EQ(1, copy.get_has_private());
  EXPECT_EQ(keys->client->public_signatures, copy.public_signatures);
  EXPECT_EQ(keys->client->private_signatures, copy.private_signatures);
  EXPECT_EQ(1, copy.vxks(keys->authority.get()));
  EXPECT_EQ(1, copy.vpks(keys->authority.get()));
}

TEST_F(Keys, SignAndVerify) {
  vesk_fixed_string empty_sig;
  ASSERT_EQ(1, keys->client->ss(empty_sig, ""));
  EXPECT_EQ(1, keys->client->vss("", empty_sig.data()));
  EXPECT_EQ(0, keys->client->vss("x", empty_sig.data()));
  notify_capture_clear();
  EXPECT_EQ(0, keys->client->vss("", "AAAA"));  // wrong length
  EXPECT_EQ(0, keys->server->vss("", empty_sig.data()));  // another key
  EXPECT_TRUE(notify_captured().empty());
  tolm public_only;
  public_only.ipkt(public_text(keys->client.get()).c_str());
  vesk_fixed_string sig;
  EXPECT_EQ(0, public_only.ss(sig, "x"));
  EXPECT_TRUE(notify_capture_contains("tolm::ss, pk was null?"));
}

TEST_F(Keys, KeySignatureLookup) {
  std::unique_ptr<tolm> key = make_test_key("k", nullptr);
  vesk_key_sign(keys->authority.get(), key.get(), 0);
  std::string good = key->public_signatures.front();
  std::string upper = good;
  for (size_t i = 0; i < upper.find(' '); i++) upper[i] = char(toupper(upper[i]));
  key->public_signatures = {upper};
  EXPECT_EQ(1, key->vpks(keys->authority.get()));
  // Only the first entry naming the signer counts.
  key->public_signatures = {std::string(keys->authority->get_fprint()) + " 0 AAAA", good};
  EXPECT_EQ(0, key->vpks(keys->authority.get()));
  key->public_signatures = {std::string(keys->authority->get_fprint()) + " 1 AAAA"};
  EXPECT_EQ(0, key->vpks(keys->authority.get()));
  EXPECT_TRUE(notify_capture_contains("tolm::vpks, bad version?"));
  key->public_signatures = {std::string(keys->authority->get_fprint()) + " 0"};
  EXPECT_EQ(0, key->vpks(keys->authority.get()));
  EXPECT_TRUE(notify_capture_contains("tolm::vpks, null string?"));
  key->public_signatures = {"someoneelse 0 AAAA"};
  EXPECT_EQ(0, key->vpks(keys->authority.get()));
}

TEST_F(Keys, KeyTextThatWouldBeCutIsRefused) {
  std::unique_ptr<tolm> key = make_test_key(std::string(5900, 'n').c_str(), nullptr);
  vesk_fixed_string text;
  EXPECT_EQ(0, key->epkt(text));
  EXPECT_TRUE(notify_capture_contains("tolm::epkt, out of space?"));
}

TEST_F(Keys, EnvelopesOpenWithTheirPassPhraseOnly) {
  std::string envelope;
  ASSERT_EQ(1, vesk_key_make_envelope(keys->client.get(), 1, "secret12", envelope));
  std::vector<unsigned char> bytes(envelope.size());
  int n = base64_decode(bytes.data(), int(bytes.size()), envelope.c_str());
  tolm wrong;
  EXPECT_EQ(0, wrong.importv2(bytes.data(), n, "secret13"));
  EXPECT_TRUE(notify_capture_contains("tolm::importv2, ki failed"));
  tolm right;
  ASSERT_EQ(1, right.importv2(bytes.data(), n, "secret12"));
  EXPECT_EQ(keys->client->private_der(), right.private_der());
}

TEST_F(Keys, OpensslVerifiesOurSignature) {
  char dir[] = "/tmp/qm_rpc_dgst_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  std::string d = dir;
  const std::string data = "challenge text\n";
  vesk_fixed_string sig;
  ASSERT_EQ(1, keys->server->ss(sig, data.c_str()));
  std::vector<unsigned char> raw(1024);
  int n = base64_decode(raw.data(), int(raw.size()), sig.data());
  ASSERT_GT(n, 0);
  std::string der = keys->server->public_der();
  auto write = [](const std::string &path, const void *p, size_t size) {
    FILE *f = fopen(path.c_str(), "wb");
    fwrite(p, 1, size, f);
    fclose(f);
  };
  write(d + "/pk1.der", der.data(), der.size());
  write(d + "/sig.bin", raw.data(), size_t(n));
  write(d + "/data.txt", data.data(), data.size());
  std::string cmd = "cd " + d +
                    " && openssl rsa -RSAPublicKey_in -inform DER -in pk1.der -pubout -out pub.pem "
                    "2>/dev/null && openssl dgst -sha256 -verify pub.pem -signature sig.bin "
                    "data.txt";
  FILE *p = popen(cmd.c_str(), "r");
  ASSERT_NE(nullptr, p);
  char out[256] = {};
  size_t got = fread(out, 1, sizeof(out) - 1, p);
  out[got] = 0;
  pclose(p);  // the output is the verdict; a reaping SIGCHLD handler may take the status
  EXPECT_STREQ("Verified OK\n", out);
  system(("rm -rf " + d).c_str());
}

TEST_F(Keys, AuthorityIsImportedOnceAndChecksSignatures) {
  free_authority_key();
  tolm *first = get_authority_key();
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(first, get_authority_key());
  EXPECT_EQ(keys->authority->public_der(), first->public_der());
  EXPECT_EQ(1, check_authority_public_signature(keys->server.get()));
  EXPECT_EQ(0, check_authority_public_signature(nullptr));
  // One character of the key changed: the signed text changes with it.
  std::string text = public_text(keys->server.get());
  size_t at = text.find(':', text.find(':', text.find(':') + 1) + 1) + 20;
  text[at] = text[at] == 'A' ? 'B' : 'A';
  tolm changed;
  if (changed.ipkt(text.c_str())) {
    EXPECT_EQ(0, check_authority_public_signature(&changed));
  }
  std::unique_ptr<tolm> foreign = make_test_key("x", keys->client.get());
  EXPECT_EQ(0, check_authority_public_signature(foreign.get()));
}

TEST_F(Keys, DamagedAuthorityEnvelopeFailsEveryCheck) {
  char dir[] = "/tmp/qm_rpc_badauth_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(dir));
  std::string d = dir;
  // (Bytes enough for an envelope, so that its check is what refuses it.)
  write_key_text_file(d + "/" + VESK_AUTHORITY_KEY_FILE,
                      b64("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijkl"), 0600);
  write_key_text_file(d + "/" + VESK_AUTHORITY_PASS_FILE, "authpass", 0600);
  setenv(VESK_KEY_DIR_ENV, d.c_str(), 1);
  free_authority_key();
  EXPECT_EQ(0, check_authority_public_signature(keys->server.get()));
  notify_capture_clear();
  EXPECT_EQ(0, check_authority_public_signature(keys->server.get()));
  EXPECT_TRUE(notify_capture_contains("tolm::import2, ki failed"));
  setenv(VESK_KEY_DIR_ENV, keys->dir.c_str(), 1);
  free_authority_key();
  system(("rm -rf " + d).c_str());
}

TEST_F(Keys, KeyDirectoryFilesLoad) {
  vesk_fixed_string error;
  std::unique_ptr<tolm> client(vesk_load_client_identity_key(error));
  ASSERT_NE(nullptr, client) << error.data();
  EXPECT_EQ(keys->client->private_der(), client->private_der());
  vesk_fixed_string name;
  vesk_expected_server_name(name);
  EXPECT_STREQ(kTestServerName, name.data());
}

// Without a server_name file the client expects the built-in name and says so, once: every
// connection asks again. A server_name that is there but cannot be read is named with its reason
// (and is a new warning, however often the missing file was warned of before).
TEST_F(Keys, ServerNameFileMissingOrUnreadableIsLoggedOnceEach) {
  std::string missing = test_temp_dir() + "/no_server_name";
  std::string unreadable = test_temp_dir() + "/server_name_directory";
  ASSERT_EQ(0, system(("mkdir -p " + missing + " " + unreadable + "/server_name").c_str()));
  const std::string expecting = ", expecting the server key name 'quellmoor-dev-server'.";
  const std::string absent_line =
      "Warning in vesk_expected_server_name(), no server_name in the key directory" + expecting;
  const std::string unreadable_line = "Warning in vesk_expected_server_name(), unable to read key "
                                      "file " + unreadable + "/server_name: not a regular file" +
                                      expecting;
  auto seen = [](const std::string &line) {
    int n = 0;
    for (const auto &entry : notify_captured())
      if (entry.text == line) n++;
    return n;
  };
  vesk_fixed_string name;
  for (const std::string &dir : {unreadable, missing, missing, unreadable, unreadable}) {
    environment_holder key_dir(VESK_KEY_DIR_ENV, dir);
    vesk_expected_server_name(name);
    EXPECT_STREQ(VESK_DEFAULT_SERVER_KEY_NAME, name.data()) << dir;
  }
  EXPECT_EQ(1, seen(absent_line));
  EXPECT_EQ(2, seen(unreadable_line));  // before and after the missing file's warning
}

// The name vesk_expected_server_name gives for the key directory dir, and then each warning it
// logs, a line each, as an ordinary user gets them.
std::string server_name_as_ordinary_user(const std::string &dir) {
  std::string told;
  run_as_ordinary_user(
      [&] {
        setenv(VESK_KEY_DIR_ENV, dir.c_str(), 1);
        notify_capture_clear();
        vesk_fixed_string name;
        vesk_expected_server_name(name);
        std::string text = std::string(name.data()) + "\n";
        for (const auto &entry : notify_captured()) text += entry.text + "\n";
        return text;
      },
      told);
  return told;
}

// Why the built-in name is expected, case by case: only a server_name that surely is not there
// counts as absent. One that is there but empty, or cannot be read, or whose state cannot be
// looked at (the key directory is not searchable), is named with what is wrong.
TEST_F(Keys, ServerNameWarningSaysWhyTheFileIsNotUsed) {
  char base_template[] = "/tmp/qm_server_name_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(base_template));
  const std::string base = base_template;
  ASSERT_EQ(0, chmod(base.c_str(), 0755));
  const std::string expecting = ", expecting the server key name 'quellmoor-dev-server'.";
  const std::string warning = "Warning in vesk_expected_server_name(), ";
  // Each case's key directory: dir, made with mode 0755 before make runs.
  struct name_case {
    const char *kind;
    std::function<int(const std::string &dir)> make;  // 0 done
    std::function<std::string(const std::string &file)> reason;  // null: no warning
    const char *name;
    const char *below = "";  // the key directory named, below dir
  };
  // The key directory of a reason's file.
  auto folder_of = [](const std::string &file) { return file.substr(0, file.rfind('/')); };
  auto write_file = [](const std::string &path, const std::string &content) {
    FILE *f = fopen(path.c_str(), "w");
    if (!f) return -1;
    fputs(content.c_str(), f);
    return fclose(f) == 0 && chmod(path.c_str(), 0644) == 0 ? 0 : -1;
  };
  const name_case cases[] = {
      {"named", [&](const std::string &d) { return write_file(d + "/server_name", "srv-1\nrest\n"); },
       nullptr, "srv-1"},
      {"missing", [](const std::string &) { return 0; },
       [](const std::string &) { return std::string("no server_name in the key directory"); },
       VESK_DEFAULT_SERVER_KEY_NAME},
      {"empty", [&](const std::string &d) { return write_file(d + "/server_name", ""); },
       [](const std::string &f) { return "key file " + f + " is empty"; },
       VESK_DEFAULT_SERVER_KEY_NAME},
      {"empty first line", [&](const std::string &d) { return write_file(d + "/server_name", "\nsrv\n"); },
       [](const std::string &f) { return "key file " + f + " is empty"; },
       VESK_DEFAULT_SERVER_KEY_NAME},
      {"directory", [](const std::string &d) { return mkdir((d + "/server_name").c_str(), 0755); },
       [](const std::string &f) { return "unable to read key file " + f + ": not a regular file"; },
       VESK_DEFAULT_SERVER_KEY_NAME},
      {"unsearchable key directory", [](const std::string &d) { return chmod(d.c_str(), 0600); },
       [](const std::string &f) { return "unable to read key file " + f + ": Permission denied"; },
       VESK_DEFAULT_SERVER_KEY_NAME},
      // Without a key directory the warning says why there is none.
      {"no key directory", [](const std::string &d) { return rmdir(d.c_str()); },
       [&](const std::string &f) {
         return "key directory named by QUELLMOOR_KEY_DIR does not exist: " + folder_of(f);
       },
       VESK_DEFAULT_SERVER_KEY_NAME},
      {"key directory a regular file",
       [&](const std::string &d) { return rmdir(d.c_str()) == 0 ? write_file(d, "keys?\n") : -1; },
       [&](const std::string &f) {
         return "key directory named by QUELLMOOR_KEY_DIR cannot be used: " + folder_of(f) +
                ": Not a directory";
       },
       VESK_DEFAULT_SERVER_KEY_NAME},
      {"key directory in a folder the user may not enter",
       [](const std::string &d) {
         return mkdir((d + "/keys").c_str(), 0755) == 0 ? chmod(d.c_str(), 0700) : -1;
       },
       [&](const std::string &f) {
         return "key directory named by QUELLMOOR_KEY_DIR cannot be used: " + folder_of(f) +
                ": Permission denied";
       },
       VESK_DEFAULT_SERVER_KEY_NAME, "/keys"},
  };
  for (const name_case &c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string dir = base + "/" + c.kind;
    ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
    ASSERT_EQ(0, c.make(dir));
    const std::string file = dir + c.below + "/server_name";
    std::string want = std::string(c.name) + "\n";
    if (c.reason) want += warning + c.reason(file) + expecting + "\n";
    EXPECT_EQ(want, server_name_as_ordinary_user(dir + c.below));
  }
  EXPECT_EQ(0, system(("chmod -R u+rwx '" + base + "' && rm -rf '" + base + "'").c_str()));
}

// A file of the key directory that is no regular file (a named pipe, a directory) cannot be read,
// just as a missing one: each reader of the directory gives the missing file's error, with the
// reason, and none waits for a pipe's writer. The other files are links to the test keys.
TEST_F(Keys, KeyFileThatIsNoRegularFileIsRefusedAsAMissingOne) {
  auto error_of = [](tolm *key, const vesk_fixed_string &error) {
    std::unique_ptr<tolm> held(key);
    return held ? std::string("loaded") : std::string(error.data());
  };
  auto client_key = [&] {
    vesk_fixed_string error;
    return error_of(vesk_load_client_identity_key(error), error);
  };
  auto server_key = [&] {
    vesk_fixed_string error;
    return error_of(vesk_load_server_key(error), error);
  };
  auto authority_key = [] {
    free_authority_key();
    notify_capture_clear();
    tolm *key = get_authority_key();
    free_authority_key();
    auto captured = notify_captured();
    return key ? std::string("loaded") : captured.empty() ? std::string() : captured.back().text;
  };
  auto server_name = [] {
    vesk_fixed_string name;
    vesk_expected_server_name(name);
    return std::string(name.data());
  };
  struct reader_case {
    const char *file;
    std::function<std::string()> read;
    const char *prefix;    // of the error text; null: the reader does without the file
    const char *fallback;  // what the reader gives then
  };
  const reader_case readers[] = {
      {VESK_CLIENT_KEY_FILE, client_key, "", nullptr},
      {VESK_CLIENT_PASS_FILE, client_key, "", nullptr},
      {VESK_SERVER_KEY_FILE, server_key, "", nullptr},
      {VESK_SERVER_PASS_FILE, server_key, "", nullptr},
      {VESK_AUTHORITY_KEY_FILE, authority_key, "Unable to read the authority key - ", nullptr},
      {VESK_AUTHORITY_PASS_FILE, authority_key, "Unable to read the authority key - ", nullptr},
      {VESK_SERVER_NAME_FILE, server_name, nullptr, VESK_DEFAULT_SERVER_KEY_NAME},
  };
  struct kind_case {
    const char *name;
    int (*make)(const char *path);  // puts it in the file's place: 0 done
    const char *reason;
  };
  const kind_case kinds[] = {
      {"missing", [](const char *) { return 0; }, "No such file or directory"},
      {"pipe", [](const char *path) { return mkfifo(path, 0600); }, "not a regular file"},
      {"directory", [](const char *path) { return mkdir(path, 0700); }, "not a regular file"},
      {"2 MiB file",
       [](const char *path) { return truncate_to(path, 2 << 20); },
       "larger than 1048576 bytes"},
  };
  const char *const all_files[] = {VESK_CLIENT_KEY_FILE,     VESK_CLIENT_PASS_FILE,
                                   VESK_SERVER_KEY_FILE,     VESK_SERVER_PASS_FILE,
                                   VESK_AUTHORITY_KEY_FILE,  VESK_AUTHORITY_PASS_FILE,
                                   VESK_SERVER_NAME_FILE};
  // Links in dir to each file of the test keys but the one named by except.
  auto link_test_keys = [&](const std::string &dir, const char *except) {
    for (const char *file : all_files)
      if ((!except || strcmp(file, except)) &&
          symlink((keys->dir + "/" + file).c_str(), (dir + "/" + file).c_str()) != 0)
        return false;
    return true;
  };
  // A key directory of this test alone.
  auto fresh_dir = [] {
    std::string name = test_temp_dir() + "/keys_XXXXXX";
    return mkdtemp(&name[0]) ? name : std::string();
  };
  // With every file a link, each reader loads as it does from the test keys themselves.
  std::string linked = fresh_dir();
  ASSERT_NE("", linked);
  ASSERT_TRUE(link_test_keys(linked, nullptr));
  {
    environment_holder key_dir(VESK_KEY_DIR_ENV, linked);
    for (const reader_case &r : readers)
      EXPECT_EQ(r.prefix ? "loaded" : kTestServerName, r.read()) << r.file;
  }
  for (const kind_case &kind : kinds) {
    for (const reader_case &r : readers) {
      SCOPED_TRACE(std::string(r.file) + " " + kind.name);
      std::string dir = fresh_dir();
      ASSERT_NE("", dir);
      ASSERT_TRUE(link_test_keys(dir, r.file));
      std::string path = dir + "/" + r.file;
      ASSERT_EQ(0, kind.make(path.c_str()));
      environment_holder key_dir(VESK_KEY_DIR_ENV, dir);
      std::string got;
      notify_capture_clear();
      EXPECT_TRUE(call_returns_unblocked(path, [&] { got = r.read(); }))
          << "the reader waited for a writer";
      const std::string error = "unable to read key file " + path + ": " + kind.reason;
      if (r.prefix) {
        EXPECT_EQ(std::string(r.prefix) + error, got);
      } else {
        EXPECT_EQ(r.fallback, got);
        // The reader does without the file; a file that is there is named in its warning.
        EXPECT_EQ(strcmp(kind.name, "missing") != 0, notify_capture_contains(error.c_str()));
      }
    }
  }
}

// The key maker writes only new files, with the mode asked for from the start: an existing file,
// or a link in its place, is left as it is.
TEST_F(Keys, KeyMakerWritesNewFilesOnly) {
  const std::string dir = test_temp_dir() + "/new_files";
  ASSERT_EQ(0, mkdir(dir.c_str(), 0755));
  const mode_t old_mask = umask(0);
  const int secret = write_key_text_file(dir + "/secret", "s", 0600);
  const int open_to_all = write_key_text_file(dir + "/public", "p", 0644);
  umask(077);
  const int narrowed = write_key_text_file(dir + "/public2", "p", 0644);
  umask(old_mask);
  ASSERT_EQ(1, secret);
  ASSERT_EQ(1, open_to_all);
  ASSERT_EQ(1, narrowed);
  auto mode_of = [&](const char *name) {
    struct stat st;
    return lstat((dir + "/" + name).c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  };
  EXPECT_EQ(0600, mode_of("secret"));
  EXPECT_EQ(0644, mode_of("public"));
  EXPECT_EQ(0644, mode_of("public2"));
  errno = 0;
  EXPECT_EQ(0, write_key_text_file(dir + "/secret", "replaced", 0600));
  EXPECT_EQ(EEXIST, errno);
  EXPECT_EQ(0, system(("test \"$(cat '" + dir + "/secret')\" = s").c_str()));
  ASSERT_EQ(0, symlink((dir + "/target").c_str(), (dir + "/link").c_str()));
  EXPECT_EQ(0, write_key_text_file(dir + "/link", "through", 0600));
  EXPECT_EQ(-1, mode_of("target"));
  EXPECT_EQ(0, system(("rm -rf '" + dir + "'").c_str()));
  // Sizes outside the key maker's range make no key.
  for (int bits : {-5, 0, VESK_KEY_MIN_BITS - 1, VESK_KEY_MAX_BITS + 1})
    EXPECT_EQ(nullptr, std::unique_ptr<tolm>(vesk_key_make("x", bits))) << bits;
}

// The programs read an envelope file by the key tool's rule: what an editor leaves after the
// text is no part of it, and a file that is no envelope is refused with the tool's reason and the
// file's name, whichever key of the key directory it holds.
TEST_F(Keys, EnvelopeFilesAreReadByTheKeyToolsRule) {
  auto first_line = [&](const char *file) {
    std::string text;
    FILE *f = fopen((keys->dir + "/" + file).c_str(), "rb");
    for (int c; f && (c = fgetc(f)) != EOF && c != '\n';) text.push_back(char(c));
    if (f) fclose(f);
    return text;
  };
  auto unpadded = [](std::string text) {
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
  };
  struct reader_case {
    const char *file;
    std::function<std::string()> read;  // "loaded", or the error
    const char *prefix;
  };
  const reader_case readers[] = {
      {VESK_CLIENT_KEY_FILE,
       [] {
         vesk_fixed_string error;
         std::unique_ptr<tolm> key(vesk_load_client_identity_key(error));
         return key ? std::string("loaded") : std::string(error.data());
       },
       ""},
      {VESK_AUTHORITY_KEY_FILE,
       [] {
         free_authority_key();
         notify_capture_clear();
         tolm *key = get_authority_key();
         free_authority_key();
         auto captured = notify_captured();
         return key ? std::string("loaded") : captured.empty() ? std::string() : captured.back().text;
       },
       "Unable to read the authority key - "},
  };
  struct text_case {
    const char *what;
    std::function<std::string(const std::string &)> text;  // of the file, from its envelope
    const char *reason;                                     // null: it loads
  };
  const text_case texts[] = {
      {"as written", [](const std::string &e) { return e + "\n"; }, nullptr},
      {"blanks after it", [&](const std::string &e) { return unpadded(e) + "  \t \n"; }, nullptr},
      {"a blank and no line end", [&](const std::string &e) { return unpadded(e) + " "; }, nullptr},
      {"carriage returns and a blank line", [](const std::string &e) { return e + "\r\n\r\n"; },
       nullptr},
      {"empty", [](const std::string &) { return std::string(); }, "the key file is empty"},
      {"a blank first line", [](const std::string &e) { return "\n" + e + "\n"; },
       "not an envelope: its first line is blank"},
      {"a blank before it", [](const std::string &e) { return " " + e + "\n"; },
       "not an envelope: not base64 text"},
      {"a character outside base64", [](const std::string &e) { return "*" + e.substr(1) + "\n"; },
       "not an envelope: not base64 text"},
      {"too short", [](const std::string &) { return b64(std::string(20, '\0')) + "\n"; },
       "not an envelope: 20 bytes, and an envelope holds at least 33"},
  };
  const char *const all_files[] = {VESK_CLIENT_KEY_FILE,    VESK_CLIENT_PASS_FILE,
                                   VESK_SERVER_KEY_FILE,    VESK_SERVER_PASS_FILE,
                                   VESK_AUTHORITY_KEY_FILE, VESK_AUTHORITY_PASS_FILE,
                                   VESK_SERVER_NAME_FILE};
  for (const reader_case &r : readers) {
    const std::string envelope = first_line(r.file);
    ASSERT_FALSE(envelope.empty());
    for (const text_case &t : texts) {
      SCOPED_TRACE(std::string(r.file) + ", " + t.what);
      std::string dir = test_temp_dir() + "/envelope_XXXXXX";
      ASSERT_NE(nullptr, mkdtemp(&dir[0]));
      for (const char *file : all_files) {
        if (strcmp(file, r.file) != 0) {
          ASSERT_EQ(0, symlink((keys->dir + "/" + file).c_str(), (dir + "/" + file).c_str()));
        }
      }
      const std::string path = dir + "/" + r.file, text = t.text(envelope);
      FILE *f = fopen(path.c_str(), "wb");
      ASSERT_NE(nullptr, f);
      fwrite(text.data(), 1, text.size(), f);
      fclose(f);
      environment_holder key_dir(VESK_KEY_DIR_ENV, dir);
      EXPECT_EQ(t.reason ? std::string(r.prefix) + "unable to open the key in " + path + ": " + t.reason
                         : std::string("loaded"),
                r.read());
    }
  }
  free_authority_key();
}

// A relative QUELLMOOR_KEY_DIR names a folder relative to where the program was started, even
// after the program has changed its working directory (the client moves into its configuration
// directory before it reads a key).
TEST_F(Keys, ARelativeKeyDirectoryIsRelativeToTheStartFolder) {
  char start[4096];
  ASSERT_NE(nullptr, getcwd(start, sizeof start));  // tests leave the start folder as it was
  // The test's key directory, named from the start folder.
  std::string up;
  for (const char *p = start; *p; p++)
    if (*p == '/') up += "../";
  const std::string relative = up + keys->dir.substr(1);
  environment_holder key_dir(VESK_KEY_DIR_ENV, relative);
  const std::string elsewhere = test_temp_dir();
  ASSERT_EQ(0, chdir(elsewhere.c_str()));
  vesk_fixed_string dir, error;
  const int found = vesk_key_dir(dir, error);
  std::unique_ptr<tolm> client(vesk_load_client_identity_key(error));
  environment_holder missing(VESK_KEY_DIR_ENV, "no-such-keys");
  vesk_fixed_string missing_dir, missing_error;
  const int missing_found = vesk_key_dir(missing_dir, missing_error);
  ASSERT_EQ(0, chdir(start));
  ASSERT_EQ(1, found) << error.data();
  EXPECT_EQ(std::string(start) + "/" + relative, dir.data());
  EXPECT_NE(nullptr, client) << error.data();
  // A relative name that is not there is named as the folder looked for.
  EXPECT_EQ(0, missing_found);
  EXPECT_EQ("key directory named by QUELLMOOR_KEY_DIR does not exist: " + std::string(start) +
                "/no-such-keys",
            missing_error.data());
}

// However long the key directory's path, each reader's error and the server_name warning keep
// their reason whole: a path longer than the system takes is shown by its first 2,048 and last
// 2,047 characters with "..." between, and no text overflows. Cases: a QUELLMOOR_KEY_DIR of 5,000
// characters, and a key directory of 4,085 characters that is there, whose files' paths are too
// long to open.
TEST_F(Keys, AKeyDirectoryPathOfAnyLengthKeepsTheReasonInEveryMessage) {
  std::string base = test_temp_dir() + "/long_keys_XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(&base[0]));
  // A directory below base whose path has length characters, made name by name.
  auto folder_of_length = [](std::string path, size_t length) {
    while (path.size() < length) {
      const size_t left = length - path.size() - 1;
      path += "/" + std::string(left > 250 ? 200 : left, 'k');
      if (mkdir(path.c_str(), 0700) != 0) return std::string();
    }
    return path;
  };
  auto shown = [](const std::string &path) {
    return path.size() <= 4095 ? path
                                : path.substr(0, 2048) + "..." + path.substr(path.size() - 2047);
  };
  const std::string existing = folder_of_length(base, 4085);
  ASSERT_EQ(4085u, existing.size());
  const std::string too_long = existing + "/" + std::string(5000 - existing.size() - 1, 'x');
  ASSERT_EQ(5000u, too_long.size());
  const std::string expecting = ", expecting the server key name 'quellmoor-dev-server'.";
  struct length_case {
    const char *what;
    std::string dir;
    // Why a file of the key directory cannot be read.
    std::function<std::string(const char *file)> reason;
  };
  const length_case cases[] = {
      {"a QUELLMOOR_KEY_DIR of 5,000 characters", too_long,
       [&](const char *) {
         return "key directory named by QUELLMOOR_KEY_DIR cannot be used: " + shown(too_long) +
                ": File name too long";
       }},
      {"a key directory of 4,085 characters", existing,
       [&](const char *file) {
         return "unable to read key file " + shown(existing + "/" + file) + ": File name too long";
       }},
  };
  for (const length_case &c : cases) {
    SCOPED_TRACE(c.what);
    environment_holder key_dir(VESK_KEY_DIR_ENV, c.dir);
    notify_capture_clear();
    vesk_fixed_string error;
    std::unique_ptr<tolm> client(vesk_load_client_identity_key(error));
    EXPECT_EQ(nullptr, client);
    EXPECT_EQ(c.reason(VESK_CLIENT_PASS_FILE), error.data());
    free_authority_key();
    EXPECT_EQ(nullptr, get_authority_key());
    vesk_fixed_string name;
    vesk_expected_server_name(name);
    EXPECT_STREQ(VESK_DEFAULT_SERVER_KEY_NAME, name.data());
    std::vector<std::string> told;
    for (const auto &entry : notify_captured()) told.push_back(entry.text);
    const std::vector<std::string> want = {
        "Unable to read the authority key - " + c.reason(VESK_AUTHORITY_PASS_FILE),
        "Warning in vesk_expected_server_name(), " + c.reason(VESK_SERVER_NAME_FILE) + expecting};
    EXPECT_EQ(want, told);
  }
  free_authority_key();
  EXPECT_EQ(0, system(("rm -rf '" + base + "'").c_str()));
}

// The development keys shipped with the project: found next to the program, authority-signed.
TEST_F(Keys, ShippedDevelopmentKeysAreSigned) {
  unsetenv(VESK_KEY_DIR_ENV);
  free_authority_key();
  vesk_fixed_string dir, error;
  bool found = vesk_key_dir(dir, error);
  std::unique_ptr<tolm> client(found ? vesk_load_client_identity_key(error) : nullptr);
  std::unique_ptr<tolm> server(found ? vesk_load_server_key(error) : nullptr);
  int client_signed = client ? check_authority_public_signature(client.get()) : 0;
  int server_signed = server ? check_authority_public_signature(server.get()) : 0;
  vesk_fixed_string name;
  vesk_expected_server_name(name);
  setenv(VESK_KEY_DIR_ENV, keys->dir.c_str(), 1);
  free_authority_key();
  ASSERT_TRUE(found) << error.data();
  ASSERT_NE(nullptr, client) << error.data();
  ASSERT_NE(nullptr, server) << error.data();
  EXPECT_EQ(1, client_signed);
  EXPECT_EQ(1, server_signed);
  EXPECT_STREQ(server->get_name(), name.data());
  // No authority private half is shipped.
  EXPECT_NE(0, access((std::string(dir.data()) + "/authority_private.uk1").c_str(), F_OK));
}
}  // namespace
