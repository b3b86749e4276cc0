// quellmoor-keytool: makes the RSA keys of the RPC handshake and the files the programs read.
//
//   make-authority DIR [NAME] [BITS]
//       a new authority: DIR/authority.uk1 + authority.pass (the public half the programs
//       read) and DIR/authority_private.uk1 + authority_private.pass (keep these secret and out
//       of any repository)
//   make-key DIR ROLE NAME AUTHORITY_DIR [BITS]
//       a key pair named NAME, signed (public and private signatures) by the authority in
//       AUTHORITY_DIR: DIR/ROLE.uk1 + ROLE.pass (ROLE is client or server)
//   public-text ENVELOPE_FILE PASS_FILE      prints the public key text of an envelope's key
//   private-text ENVELOPE_FILE PASS_FILE     prints the private key text
//   envelope PASS_FILE                       reads a text on stdin (without its final line end),
//                                            prints its ":uk1:" envelope
//                                            (base64; the payload carries the text's NUL)
//   key-file ENVELOPE_FILE PASS_FILE OUT [public]
//       writes the key as a "Vesk Private Key File" (scrambled with the pass phrase) or, with
//       "public", a "Vesk Public Key File"
//   --help, -h                               prints this usage on standard output
// A key that cannot be opened is refused with its key file, its pass-phrase file and what went
// wrong; a wrong command line gets the usage on standard error and exit code 2.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/regular_file.h"
#include "foundation/trivial_crypt.h"
#include "net/keys/key_dir.h"
#include "net/keys/key_envelope.h"
#include "net/keys/key_maker.h"
#include "net/keys/tolm.h"

namespace {
// Set while a key text is imported: a failed guess at the kind of key is no news, and a text
// that is no key at all is refused in the tool's own words, with the file it came from.
bool quiet = false;
}  // namespace

// Library messages go to standard error under the rule the client's log follows: information
// (a record pool's "Allocating ..." line, say) only at debug level 3 and above, so that a run
// that succeeds says nothing there.
void app_hook_library_notify(const char *text, int level, int module_id) {
  if (quiet || !library_echo_wanted(level)) return;
  fprintf(stderr, "quellmoor-keytool: %s\n", text ? text : "(null)");
  (void)module_id;
}

namespace {
constexpr int kDefaultBits = 2048;
constexpr int kPassPhraseLength = 8;

void print_usage(FILE *to) {
  fprintf(to,
          "usage: quellmoor-keytool make-authority DIR [NAME] [BITS]\n"
          "       quellmoor-keytool make-key DIR ROLE NAME AUTHORITY_DIR [BITS]\n"
          "       quellmoor-keytool public-text ENVELOPE_FILE PASS_FILE\n"
          "       quellmoor-keytool private-text ENVELOPE_FILE PASS_FILE\n"
          "       quellmoor-keytool envelope PASS_FILE < text\n"
          "       quellmoor-keytool key-file ENVELOPE_FILE PASS_FILE OUT [public]\n"
          "       quellmoor-keytool --help\n");
}

// A command line the tool cannot follow.
int usage() {
  print_usage(stderr);
  return 2;
}

int fail(const std::string &text) {
  fprintf(stderr, "quellmoor-keytool: %s\n", text.c_str());
  return 1;
}

// ": " and the reason, when there is one.
std::string with_reason(const std::string &why) { return why.empty() ? why : ": " + why; }

// The first line of a key or pass file, without its line end. A file that cannot be read (a
// missing one, or one that is no regular file, such as a named pipe) gives 0 and the reason in
// why, with the path.
bool read_first_line(const std::string &path, std::string &out, std::string &why) {
  vesk_fixed_string reason;
  if (!vesk_read_regular_file(path.c_str(), VESK_KEY_FILE_MAX_BYTES, out, reason)) {
    why = "unable to read " + path + ": " + reason.data();
    return false;
  }
  size_t end = out.find_first_of("\r\n");
  if (end != std::string::npos) out.resize(end);
  return true;
}

// Opens an envelope file (base64) with its pass file and imports the key text inside: a private
// key text, or with accept_public a public one as well. The pass phrase lands in pass. Null with
// why the key could not be opened: a file that cannot be read (named), text that is no envelope,
// an envelope whose check fails, or one that holds no key text of the kind wanted.
tolm *open_key(const std::string &envelope_file, const std::string &pass_file, bool accept_public,
               std::string &pass, std::string &why) {
  std::string text;
  if (!read_first_line(envelope_file, text, why) || !read_first_line(pass_file, pass, why))
    return nullptr;
  std::string key_text;
  vesk_fixed_string reason;
  if (!vesk_key_open_envelope_text(text, pass.c_str(), key_text, reason)) {
    why = reason.data();
    return nullptr;
  }
  // The payload carries its own NUL; a key text ends there.
  quiet = true;
  std::unique_ptr<tolm> key(new tolm());
  int ok = key->ivkt(key_text.c_str());
  if (!ok && accept_public) {
    key.reset(new tolm());
    ok = key->ipkt(key_text.c_str());
  }
  quiet = false;
  std::fill(key_text.begin(), key_text.end(), '\0');
  if (!ok) {
    why = accept_public ? "the envelope holds no key text" : "the envelope holds no private key text";
    return nullptr;
  }
  return key.release();
}

// The refusal of a key that open_key could not open from its two files.
int refuse_key(const std::string &envelope_file, const std::string &pass_file,
               const std::string &why) {
  return fail("unable to open the key in " + envelope_file + " with the pass phrase in " +
              pass_file + ": " + why);
}

int write_envelope_pair(const std::string &dir, const std::string &role, tolm *key,
                        int is_private) {
  std::string pass = vesk_key_make_pass_phrase(kPassPhraseLength);
  std::string envelope;
  if (pass.size() != size_t(kPassPhraseLength) ||
      !vesk_key_make_envelope(key, is_private, pass.c_str(), envelope))
    return fail("unable to build the envelope for " + role);
  if (!vesk_key_write_text_file((dir + "/" + role + ".uk1").c_str(), envelope, 0644) ||
      !vesk_key_write_text_file((dir + "/" + role + ".pass").c_str(), pass, 0644))
    return fail("unable to write " + dir + "/" + role + ".uk1 or .pass");
  return 0;
}

int make_authority(int argc, char **argv) {
  if (argc < 3) return usage();
  std::string dir = argv[2];
  const char *name = argc > 3 ? argv[3] : "quellmoor-dev-authority";
  int bits = argc > 4 ? atoi(argv[4]) : kDefaultBits;
  mkdir(dir.c_str(), 0755);
  std::unique_ptr<tolm> key(vesk_key_make(name, bits));
  if (!key) return fail("unable to make the authority key");
  if (int rc = write_envelope_pair(dir, "authority", key.get(), 0)) return rc;
  std::string pass = vesk_key_make_pass_phrase(kPassPhraseLength), envelope;
  if (!vesk_key_make_envelope(key.get(), 1, pass.c_str(), envelope) ||
      !vesk_key_write_text_file((dir + "/authority_private.uk1").c_str(), envelope, 0600) ||
      !vesk_key_write_text_file((dir + "/authority_private.pass").c_str(), pass, 0600))
    return fail("unable to write the authority's private half");
  printf("authority '%s' fingerprint %s written to %s\n", name, key->get_fprint(), dir.c_str());
  return 0;
}

int make_key(int argc, char **argv) {
  if (argc < 6) return usage();
  std::string dir = argv[2], role = argv[3], name = argv[4], authority_dir = argv[5];
  int bits = argc > 6 ? atoi(argv[6]) : kDefaultBits;
  std::string pass, why;
  std::unique_ptr<tolm> authority(open_key(authority_dir + "/authority_private.uk1",
                                           authority_dir + "/authority_private.pass", false, pass,
                                           why));
  if (!authority)
    return fail("unable to open the authority's private key in " + authority_dir + with_reason(why));
  mkdir(dir.c_str(), 0755);
  std::unique_ptr<tolm> key(vesk_key_make(name.c_str(), bits));
  if (!key) return fail("unable to make the key");
  if (!vesk_key_sign(authority.get(), key.get(), 0) || !vesk_key_sign(authority.get(), key.get(), 1))
    return fail("unable to sign the key");
  if (int rc = write_envelope_pair(dir, role, key.get(), 1)) return rc;
  printf("key '%s' fingerprint %s written to %s/%s.uk1\n", name.c_str(), key->get_fprint(),
         dir.c_str(), role.c_str());
  return 0;
}

int print_text(int argc, char **argv, bool is_private) {
  if (argc < 4) return usage();
  std::string pass, why;
  std::unique_ptr<tolm> key(open_key(argv[2], argv[3], !is_private, pass, why));
  if (!key) return refuse_key(argv[2], argv[3], why);
  vesk_string_buffer text(TOLM_MAX_TEXT_FIELD);
  if (!(is_private ? key->evkt(text) : key->epkt(text))) return fail("unable to write the key text");
  printf("%s\n", text.data());
  return 0;
}

int envelope(int argc, char **argv) {
  if (argc < 3) return usage();
  std::string pass, why;
  if (!read_first_line(argv[2], pass, why))
    return fail("unable to read the pass phrase" + with_reason(why));
  std::string text((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
  // The line end that ends the input (as private-text prints one) is not part of the key text.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  int n = int(text.size()) + 1;
  std::unique_ptr<unsigned char[]> bytes(new unsigned char[size_t(n) + 32]);
  int size = vesk_uk1_encrypt(bytes.get(), n + 32, pass.c_str(),
                              reinterpret_cast<const unsigned char *>(text.c_str()), n);
  if (size != n + 32) return fail("unable to build the envelope");
  vesk_string_buffer encoded(2 * size + 16);
  encoded.append_base64(bytes.get(), size);
  printf("%s\n", encoded.data());
  return 0;
}

int key_file(int argc, char **argv) {
  if (argc < 5) return usage();
  bool public_only = argc > 5 && !strcmp(argv[5], "public");
  std::string pass, why;
  std::unique_ptr<tolm> key(open_key(argv[2], argv[3], public_only, pass, why));
  if (!key) return refuse_key(argv[2], argv[3], why);
  vesk_fixed_string error;
  int ok = public_only ? key->write_public_key_file(argv[4], error)
                       : key->write_private_key_file(argv[4], pass.c_str(), error);
  if (!ok) return fail(std::string("unable to write the key file - ") + error.data());
  return 0;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    print_usage(stdout);
    return 0;
  }
  if (command == "make-authority") return make_authority(argc, argv);
  if (command == "make-key") return make_key(argc, argv);
  if (command == "public-text") return print_text(argc, argv, false);
  if (command == "private-text") return print_text(argc, argv, true);
  if (command == "envelope") return envelope(argc, argv);
  if (command == "key-file") return key_file(argc, argv);
  return usage();
}
