/*
 * Builds one set of signed keys on the first request and writes their envelopes, passwords and the
 * server's name into a temporary directory. Later requests get the same set, so all tests in a
 * process share it. A holder fetches the set before pointing the environment at its directory, and
 * the directory itself goes in an exit handler.
 */
#include "tests/net/rpc_test_keys.h"

#include <cstdlib>
#include <string>

#include "foundation/whole_file.h"
#include "net/keys/authority_key.h"
#include "net/keys/key_dir.h"
#include "net/keys/key_maker.h"

namespace rpc_test {
namespace {
std::string world_dir;
void remove_world_dir() {
  // An exit handler takes no arguments, hence the file-level copy of the path; empty means no
  // directory was made.
  if (!world_dir.empty()) system(("rm -rf '" + world_dir + "'").c_str());
}
}  // namespace

int write_key_text_file(const std::string &path, const std::string &text, int mode,
                        std::string *error) {
  vesk_whole_file file;
  std::string why;
  const int ok = file.open(path.c_str(), mode, vesk_whole_file_rule::make_new, why) &&
                 vesk_key_write_text(file, text, why);
  if (!ok && error) *error = why;
  return ok;
}

std::unique_ptr<tolm> make_test_key(const char *name, tolm *signer) {
  std::unique_ptr<tolm> key(vesk_key_make(name, kTestKeyBits));
  // A failed make skips the signing and returns null.
  if (key && signer) {
    vesk_key_sign(signer, key.get(), 0);
    vesk_key_sign(signer, key.get(), 1);
  }
  return key;
}

std::string public_text(tolm *key) {
  vesk_fixed_string text;
  if (!key || !key->epkt(text)) return std::string();
  return text.data();
}

key_world &test_keys() {
  static key_world *world = nullptr;
  if (world) return *world;
  world = new key_world();
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char dir[] = "/tmp/qm_rpc_keys_XXXXXX";
  world->dir = mkdtemp(dir);
  world_dir = world->dir;
  atexit(&remove_world_dir);
  world->authority.reset(vesk_key_make("test-authority", kTestKeyBits));
  world->client = make_test_key(kTestClientName, world->authority.get());
  world->server = make_test_key(kTestServerName, world->authority.get());
  std::string envelope;
  // The password here must match the one written to the pass file below; change both together.
  vesk_key_make_envelope(world->authority.get(), 0, "authpass", envelope);
  write_key_text_file(world->dir + "/" + VESK_AUTHORITY_KEY_FILE, envelope, 0600);
  write_key_text_file(world->dir + "/" + VESK_AUTHORITY_PASS_FILE, "authpass", 0600);
  vesk_key_make_envelope(world->client.get(), 1, "clipass1", envelope);
  write_key_text_file(world->dir + "/" + VESK_CLIENT_KEY_FILE, envelope, 0600);
  write_key_text_file(world->dir + "/" + VESK_CLIENT_PASS_FILE, "clipass1", 0600);
  vesk_key_make_envelope(world->server.get(), 1, "srvpass1", envelope);
  write_key_text_file(world->dir + "/" + VESK_SERVER_KEY_FILE, envelope, 0600);
  write_key_text_file(world->dir + "/" + VESK_SERVER_PASS_FILE, "srvpass1", 0600);
  write_key_text_file(world->dir + "/" + VESK_SERVER_NAME_FILE, kTestServerName, 0600);
  return *world;
}

key_world_holder::key_world_holder() : world(test_keys()), key_dir_(VESK_KEY_DIR_ENV, world.dir) {
  free_authority_key();
}

// This body runs before key_dir_ is destroyed, so the authority key is dropped while the variable
// still names the world.
key_world_holder::~key_world_holder() { free_authority_key(); }
}  // namespace rpc_test
