// Arbitrary public and private key texts, as a peer could present them in the handshake.
#include <cstdint>
#include <string>

#include "net/keys/tolm.h"
#include "tests/support/notify_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  notify_capture_clear();  // the capturing hook would otherwise keep every message of the run
  std::string text(reinterpret_cast<const char *>(data), size);
  tolm key;
  if (key.ipkt(text.c_str())) {
    vesk_fixed_string out;
    key.epkt(out);
    vesk_string_buffer signed_text(TOLM_MAX_TEXT_FIELD);
    key.public_signed_text(signed_text);
    key.vss("nonce", "AAAA");
    key.vpks(&key);
  }
  tolm private_key;
  private_key.ivkt(text.c_str());
  return 0;
}
