/*
 * Loads the authority key on first use, keeps it in one static pointer and checks other keys'
 * signatures against it. Both checks fetch it through get_authority_key, so the first of them may
 * read the key directory.
 */
#include "net/keys/authority_key.h"

#include <string>
#include <vector>

#include "foundation/library_notify.h"
#include "net/keys/key_dir.h"
#include "net/keys/tolm.h"

namespace {
tolm *authority_key = nullptr;
}

tolm *get_authority_key() {
  if (authority_key) return authority_key;
  vesk_fixed_string pass, error;
  std::vector<unsigned char> envelope;
  if (!vesk_key_dir_read_line(VESK_AUTHORITY_PASS_FILE, pass, error) ||
      !vesk_key_dir_read_envelope(VESK_AUTHORITY_KEY_FILE, envelope, error)) {
    std::string text = "Unable to read the authority key - ";
    text += error.data();
    app_hook_library_notify(text.c_str(), NOTIFY_FERR, NOTIFY_MODULE_VESK_RSALIB);
    return nullptr;
  }
  authority_key = new tolm();
  // The length is that of the envelope actually read, whatever size the key made it.
  if (!authority_key->import2(envelope.data(), int(envelope.size()), pass.data())) {
    // A failed import must not leave its object in the pointer, or the next call would return it
    // as the kept key instead of trying again.
    delete authority_key;
    authority_key = nullptr;
  }
  return authority_key;
}

// Pointers handed out earlier by get_authority_key are dangling after this.
void free_authority_key() {
  delete authority_key;
  authority_key = nullptr;
}

int check_authority_public_signature(tolm *key) {
  tolm *authority = get_authority_key();
  return authority && key && key->vpks(authority) ? 1 : 0;
}

int check_authority_private_signature(tolm *key) {
  tolm *authority = get_authority_key();
  return authority && key && key->vxks(authority) ? 1 : 0;
}

tolm *load_verified_private_key_file(const char *file_name, const char *pass_phrase) {
  const char *shown = file_name ? file_name : "(null)";
  tolm *key = tolm::ipkftf(file_name, pass_phrase);
  if (!key) {
    std::string text = std::string("Unable to open file '") + shown + "'.";
    app_hook_library_notify(text.c_str(), NOTIFY_FERR, NOTIFY_MODULE_VESK_RSALIB);
    return nullptr;
  }
  // This also fails when the authority key itself cannot be loaded, so the message below does not
  // prove that the file's signature is bad.
  if (!check_authority_private_signature(key)) {
    std::string text = std::string("File '") + shown + "' failed verification?";
    app_hook_library_notify(text.c_str(), NOTIFY_FERR, NOTIFY_MODULE_VESK_RSALIB);
    delete key;
    return nullptr;
  }
  return key;
}
