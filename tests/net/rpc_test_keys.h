// Throwaway keys for the RPC tests, made once per test program: an authority, a client and a
// server key it signed, in a temporary key directory that QUELLMOOR_KEY_DIR names while a test
// holds it.
#pragma once

#include <memory>
#include <string>

#include "net/keys/tolm.h"
#include "tests/support/environment_holder.h"

namespace rpc_test {
constexpr const char *kTestServerName = "test-server";
constexpr const char *kTestClientName = "test-client";
constexpr int kTestKeyBits = 1024;

struct key_world {
  std::string dir;
  std::unique_ptr<tolm> authority;  // with its private half
  std::unique_ptr<tolm> client;     // signed by the authority
  std::unique_ptr<tolm> server;     // signed by the authority
};

// Creates the world on first use (removed at exit).
key_world &test_keys();

// Points QUELLMOOR_KEY_DIR at the world for the life of the holder (a test's local or a fixture's
// member) and drops the kept authority key when it starts and when it ends: the variable comes
// back as it was, and the next reader of the authority takes it from the directory then named.
class key_world_holder {
 public:
  key_world_holder();
  ~key_world_holder();
  key_world_holder(const key_world_holder &) = delete;
  key_world_holder &operator=(const key_world_holder &) = delete;
  key_world &world;

 private:
  environment_holder key_dir_;
};
// A new key signed (public and private) by signer, or unsigned when signer is null.
std::unique_ptr<tolm> make_test_key(const char *name, tolm *signer);
// The public key text of a key.
std::string public_text(tolm *key);
// Writes text and a line feed as the new file path with the mode, as the key tool writes its
// files (vesk_key_write_text). 1, or 0 with errno set and the reason in error when given.
int write_key_text_file(const std::string &path, const std::string &text, int mode,
                        std::string *error = nullptr);
}  // namespace rpc_test
