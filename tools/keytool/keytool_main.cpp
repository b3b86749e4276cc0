// quellmoor-keytool: makes the RSA keys of the RPC handshake and the files the programs read.
//
//   make-authority DIR [NAME] [BITS]
//       a new authority: DIR/authority.uk1 + authority.pass (the public half the programs
//       read) and DIR/authority_private.uk1 + authority_private.pass (keep these secret and out
//       of any repository)
//   make-key DIR ROLE NAME AUTHORITY_DIR [BITS]
//       a key pair named NAME, signed (public and private signatures) by the authority in
//       AUTHORITY_DIR: DIR/ROLE.uk1 + ROLE.pass (ROLE is client or server)
//       Every file that holds or opens a private key is made with mode 0600.
//   public-text ENVELOPE_FILE PASS_FILE      prints the public key text of an envelope's key
//   private-text ENVELOPE_FILE PASS_FILE     prints the private key text
//   envelope PASS_FILE                       reads a text on stdin (without its final line end),
//                                            prints its ":uk1:" envelope
//                                            (base64; the payload carries the text's NUL)
//   key-file ENVELOPE_FILE PASS_FILE OUT [public]
//       writes the key as a "Vesk Private Key File" (scrambled with the pass phrase, mode 0600)
//       or, with "public", a "Vesk Public Key File" (mode 0644)
//   --help, -h                               prints this usage on standard output
// Every file the tool writes is a new one (foundation/whole_file.h, rule make_new): a name that
// is there already, whatever it is (a file, a directory, a link, one that leads nowhere), is
// named ("FILE exists already; nothing was written") and nothing is made; a file is written whole
// under no name in its folder and then given its name, never through a link or over anything; a
// command that fails leaves nothing behind and names the file or directory that failed, with the
// reason.
// make-key and make-authority look at DIR before the key is made: a DIR that is no directory,
// cannot be made (it is made when missing) or cannot be written is refused at once.
// A key that cannot be opened is refused with its key file, its pass-phrase file and what went
// wrong. Each command takes exactly its words: any other command line (a word too many, an
// unknown one, a ROLE, NAME or BITS the usage does not allow, an empty DIR or OUT) gets the usage
// on standard error and exit code 2, before anything is made.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/library_notify.h"
#include "foundation/regular_file.h"
#include "foundation/trivial_crypt.h"
#include "foundation/whole_file.h"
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
          "       quellmoor-keytool --help\n"
          "ROLE is client or server; NAME holds no ':' and no line end; BITS is a whole number\n"
          "from %d to %d (%d when left out).\n",
          VESK_KEY_MIN_BITS, VESK_KEY_MAX_BITS, kDefaultBits);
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

// A key's name is a field of its key text, which ':' ends, and a line of its key file: a name
// holding either separator would make a key that reads back as another, or not at all.
bool is_key_name(const char *text) { return !strpbrk(text, ":\r\n"); }

// BITS of a command line: a whole number in the key maker's range, else 0.
int parse_bits(const char *text) {
  const size_t digits = strspn(text, "0123456789");
  if (digits == 0 || text[digits] || digits > 9) return 0;
  const int bits = atoi(text);
  return bits >= VESK_KEY_MIN_BITS && bits <= VESK_KEY_MAX_BITS ? bits : 0;
}

// The whole of a key or pass file. A file that cannot be read (a missing one, or one that is no
// regular file, such as a named pipe) gives 0 and the reason in why, with the path.
bool read_file(const std::string &path, std::string &out, std::string &why) {
  vesk_fixed_string reason;
  if (!vesk_read_regular_file(path.c_str(), VESK_KEY_FILE_MAX_BYTES, out, reason)) {
    why = "unable to read " + path + ": " + reason.data();
    return false;
  }
  return true;
}

// The first line of a pass file, as the programs read it (key_envelope.h).
bool read_first_line(const std::string &path, std::string &out, std::string &why) {
  if (!read_file(path, out, why)) return false;
  out = vesk_key_file_first_line(out);
  return true;
}

// Opens an envelope file (base64) with its pass file and imports the key text inside: a private
// key text, or with accept_public a public one as well. The pass phrase lands in pass. Null with
// why the key could not be opened: a file that cannot be read (named), text that is no envelope,
// an envelope whose check fails, or one that holds no key text of the kind wanted.
tolm *open_key(const std::string &envelope_file, const std::string &pass_file, bool accept_public,
               std::string &pass, std::string &why) {
  std::string text;
  if (!read_file(envelope_file, text, why) || !read_first_line(pass_file, pass, why))
    return nullptr;
  std::string key_text;
  vesk_fixed_string reason;
  // The programs read envelope files by the same rule.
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

// A file the command would write that is there already (a link to nothing too) is named and ends
// the command before anything is made, as is one whose presence cannot be told. 0, or the exit
// code.
int refuse_existing(const std::vector<std::string> &paths) {
  for (const std::string &path : paths) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) return fail(path + " exists already; nothing was written");
    if (errno != ENOENT) return fail("unable to make " + path + ": " + strerror(errno));
  }
  return 0;
}

// The files a command makes in its directory DIR, made all or none. DIR is looked at, made when
// it is missing, and the files started in it (which proves that it can be written) before the
// key is made, which takes seconds at 8192 bits; they are put in place once all of them are
// written. A command that fails part way removes what it put in place, and the directory too
// when it made that.
class new_files {
 public:
  explicit new_files(std::string dir) : dir_(std::move(dir)) {}
  ~new_files() {
    if (kept_) return;
    // (The files not put in place go first: one with a temporary name would keep DIR.)
    files_.clear();
    for (const std::string &path : placed_) unlink(path.c_str());
    if (made_dir_) rmdir(dir_.c_str());
  }
  new_files(const new_files &) = delete;
  new_files &operator=(const new_files &) = delete;

  std::string path(const std::string &name) const { return dir_ + "/" + name; }
  // Nothing is made when one of the files is there already, or DIR is there but no directory
  // (a link to one is taken). 0, or the exit code.
  int refuse_unusable(const std::vector<std::string> &names) const {
    struct stat st;
    if (stat(dir_.c_str(), &st) != 0) {
      if (errno != ENOENT) return fail("unable to use " + dir_ + ": " + strerror(errno));
    } else if (!S_ISDIR(st.st_mode)) {
      return fail("unable to use " + dir_ + ": " + strerror(ENOTDIR));
    }
    std::vector<std::string> paths;
    for (const std::string &name : names) paths.push_back(path(name));
    return refuse_existing(paths);
  }
  // Makes DIR when it is missing and starts each file with its mode. 0, or the exit code.
  int start(const std::vector<std::pair<std::string, int>> &names_and_modes) {
    if (mkdir(dir_.c_str(), 0755) == 0)
      made_dir_ = true;
    else if (errno != EEXIST)
      return fail("unable to make " + dir_ + ": " + strerror(errno));
    for (const auto &[name, mode] : names_and_modes) {
      std::unique_ptr<vesk_whole_file> file(new vesk_whole_file());
      std::string why;
      if (!file->open(path(name).c_str(), mode, vesk_whole_file_rule::make_new, why))
        return fail(why);
      files_.emplace_back(name, std::move(file));
    }
    return 0;
  }
  // Writes text as the started file name and puts it in place. 0, or the exit code.
  int write(const std::string &name, const std::string &text) {
    for (auto &[started, file] : files_) {
      if (started != name) continue;
      std::string why;
      if (!vesk_key_write_text(*file, text, why)) return fail(why);
      placed_.push_back(path(name));
      return 0;
    }
    return fail("no file " + path(name) + " was started");
  }
  void keep() { kept_ = true; }

 private:
  std::string dir_;
  std::vector<std::pair<std::string, std::unique_ptr<vesk_whole_file>>> files_;
  std::vector<std::string> placed_;
  bool made_dir_ = false;
  bool kept_ = false;
};

// The envelope of the key's public (is_private 0) or private key text and its pass phrase.
bool make_envelope(tolm *key, int is_private, std::string &envelope, std::string &pass) {
  pass = vesk_key_make_pass_phrase(kPassPhraseLength);
  return pass.size() == size_t(kPassPhraseLength) &&
         vesk_key_make_envelope(key, is_private, pass.c_str(), envelope);
}

int make_authority(int argc, char **argv) {
  // An empty DIR would put the authority at the top of the file system.
  if (argc < 3 || argc > 5 || !*argv[2]) return usage();
  new_files files(argv[2]);
  const char *name = argc > 3 ? argv[3] : "quellmoor-dev-authority";
  const int bits = argc > 4 ? parse_bits(argv[4]) : kDefaultBits;
  if (!bits || !is_key_name(name)) return usage();
  // An authority replaced is every key it signed lost.
  if (int rc = files.refuse_unusable({"authority.uk1", "authority.pass", "authority_private.uk1",
                                      "authority_private.pass"}))
    return rc;
  if (int rc = files.start({{"authority.uk1", 0644},
                            {"authority.pass", 0644},
                            {"authority_private.uk1", 0600},
                            {"authority_private.pass", 0600}}))
    return rc;
  std::unique_ptr<tolm> key(vesk_key_make(name, bits));
  if (!key) return fail("unable to make the authority key");
  std::string envelope, pass;
  if (!make_envelope(key.get(), 0, envelope, pass)) return fail("unable to build the envelope for authority");
  if (int rc = files.write("authority.uk1", envelope)) return rc;
  if (int rc = files.write("authority.pass", pass)) return rc;
  if (!make_envelope(key.get(), 1, envelope, pass))
    return fail("unable to build the envelope for the authority's private half");
  if (int rc = files.write("authority_private.uk1", envelope)) return rc;
  if (int rc = files.write("authority_private.pass", pass)) return rc;
  files.keep();
  printf("authority '%s' fingerprint %s written to %s\n", name, key->get_fprint(), argv[2]);
  return 0;
}

int make_key(int argc, char **argv) {
  if (argc < 6 || argc > 7 || !*argv[2]) return usage();
  new_files files(argv[2]);
  const std::string role = argv[3], name = argv[4], authority_dir = argv[5];
  // The role names the files: nothing else may reach outside DIR.
  if (role != "client" && role != "server") return usage();
  const int bits = argc > 6 ? parse_bits(argv[6]) : kDefaultBits;
  if (!bits || !is_key_name(name.c_str())) return usage();
  if (int rc = files.refuse_unusable({role + ".uk1", role + ".pass"})) return rc;
  std::string authority_pass, why;
  std::unique_ptr<tolm> authority(open_key(authority_dir + "/authority_private.uk1",
                                           authority_dir + "/authority_private.pass", false,
                                           authority_pass, why));
  if (!authority)
    return fail("unable to open the authority's private key in " + authority_dir + with_reason(why));
  if (int rc = files.start({{role + ".uk1", 0600}, {role + ".pass", 0600}})) return rc;
  std::unique_ptr<tolm> key(vesk_key_make(name.c_str(), bits));
  if (!key) return fail("unable to make the key");
  if (!vesk_key_sign(authority.get(), key.get(), 0) || !vesk_key_sign(authority.get(), key.get(), 1))
    return fail("unable to sign the key");
  std::string envelope, pass;
  if (!make_envelope(key.get(), 1, envelope, pass)) return fail("unable to build the envelope for " + role);
  if (int rc = files.write(role + ".uk1", envelope)) return rc;
  if (int rc = files.write(role + ".pass", pass)) return rc;
  files.keep();
  printf("key '%s' fingerprint %s written to %s\n", name.c_str(), key->get_fprint(),
         files.path(role + ".uk1").c_str());
  return 0;
}

int print_text(int argc, char **argv, bool is_private) {
  if (argc != 4) return usage();
  std::string pass, why;
  std::unique_ptr<tolm> key(open_key(argv[2], argv[3], !is_private, pass, why));
  if (!key) return refuse_key(argv[2], argv[3], why);
  vesk_string_buffer text(TOLM_MAX_TEXT_FIELD);
  if (!(is_private ? key->evkt(text) : key->epkt(text))) return fail("unable to write the key text");
  printf("%s\n", text.data());
  return 0;
}

int envelope(int argc, char **argv) {
  if (argc != 3) return usage();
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
  if (argc != 5 && !(argc == 6 && !strcmp(argv[5], "public"))) return usage();
  const bool public_only = argc == 6;
  const std::string out = argv[4];
  if (out.empty()) return usage();
  if (int rc = refuse_existing({out})) return rc;
  std::string pass, why;
  std::unique_ptr<tolm> key(open_key(argv[2], argv[3], public_only, pass, why));
  if (!key) return refuse_key(argv[2], argv[3], why);
  vesk_fixed_string error;
  int ok = public_only ? key->write_public_key_file(out.c_str(), error)
                       : key->write_private_key_file(out.c_str(), pass.c_str(), error);
  if (!ok) return fail(error.data());
  return 0;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return usage();
  std::string command = argv[1];
  if (command == "--help" || command == "-h") {
    if (argc != 2) return usage();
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
