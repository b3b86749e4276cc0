// Throwaway keys for the RPC tests, made once per test program: an authority, a client and a
// server key it signed, in a temporary key directory that QUELLMOOR_KEY_DIR names.
#pragma once

#include <memory>
#include <string>

#include "net/keys/tolm.h"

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

// Creates the world on first use, points QUELLMOOR_KEY_DIR at it and drops any kept authority.
key_world &test_keys();
// A new key signed (public and private) by signer, or unsigned when signer is null.
std::unique_ptr<tolm> make_test_key(const char *name, tolm *signer);
// The public key text of a key.
std::string public_text(tolm *key);
}  // namespace rpc_test
