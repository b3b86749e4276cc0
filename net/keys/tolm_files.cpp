// Key files: tagged text files with one key, its name, fingerprint and signature lists.
//
//   Vesk Private Key File            (or "Vesk Public Key File")
//   #version 1
//
//   #name
//   <name>
//   #fprint
//   <fingerprint>
//   #private_key                     (public file: #public_key)
//   <base64 ":uk1:" envelope of the private DER, opened with the pass phrase>
//                                    (public file: <base64 of the public DER>)
//   #public_signatures
//   #S <signature entry>
//   #end
//   #private_signatures              (private file only)
//   ...
//   #$
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/base64.h"
#include "foundation/extra_desc.h"
#include "foundation/library_notify.h"
#include "foundation/tag_file.h"
#include "foundation/trivial_crypt.h"
#include "foundation/whole_file.h"
#include "net/keys/tolm.h"

namespace {
// Room for a tag read from a key file. The longest tag compared below, "private_signatures", has
// 18 characters.
constexpr int kTagSize = 100;

void note(const std::string &text) {
  app_hook_library_notify(text.c_str(), NOTIFY_SANITY, NOTIFY_MODULE_VESK_RSALIB);
}

// Copies the names into strings because the list they come from is a local of the caller and ends
// with its block. Entries are added to what out holds, so a tag that occurs twice extends the
// list.
void copy_names(const vesk_extra_list &list, std::vector<std::string> &out) {
  for (extra_desc *r = list.head; r; r = r->next)
    if (r->name) out.push_back(r->name);
}

// The tag line is written for an empty list as well. Entries pass through vesk_extra_list because
// read_key_file reads them back with the same type.
void write_list(FILE *file, const char *tag, const std::vector<std::string> &entries) {
  vesk_extra_list list;
  for (const std::string &entry : entries) list.find_or_add(entry.c_str());
  fprintf(file, "#%s\n", tag);
  fput_extra_list(file, list);
}

// Reads a key file of either kind; is_private selects the header and the key tag.
tolm *read_key_file(const char *file_name, const char *pass_phrase, int is_private) {
  // Tags are handled in whatever order the file gives them, until "$", the last tag or the first
  // failure. The key is filled step by step and reaches the caller, who then owns it, only if no
  // step failed.
  const std::string op = is_private ? "tolm::ipkftf" : "tolm::ippftf";
  const std::string shown = file_name ? file_name : "(null)";
  int version = 0;
  const char *error = nullptr;
  // A null file name skips the open and leaves error null, so the log falls back to the general
  // reason.
  FILE *file = file_name ? vesk_open_tag_file(file_name,
                                              is_private ? TOLM_PRIVATE_KEY_FILE_HEADER
                                                         : TOLM_PUBLIC_KEY_FILE_HEADER,
                                              &version, &error)
                         : nullptr;
  if (!file) {
    note(op + " unable to read file '" + shown + "' - reason: " +
         (error ? error : "unable to open file"));
    return nullptr;
  }
  std::unique_ptr<tolm> key(new tolm());
  // Holds one whole line, the private envelope being the longest. An 8192-bit private key has
  // about 4,650 bytes of DER, which makes some 6,250 characters of base64, within the 10240 here.
  std::unique_ptr<char[]> line(new char[TOLM_MAX_DER_BYTES]);
  std::unique_ptr<unsigned char[]> der(new unsigned char[TOLM_MAX_DER_BYTES]);
  char tag[kTagSize];
  bool ok = true;
  while (ok && fget_tag(file, tag, sizeof(tag))) {
    if (!strcmp(tag, "$")) break;
    if (!strcmp(tag, "name") || !strcmp(tag, "fprint")) {
      // Emptied first, so that a read that yields nothing is not mistaken for the line before it.
      // A blank name or fingerprint leaves the member as it was, null in a new key.
      line[0] = 0;
      fget_line(file, line.get(), TOLM_MAX_DER_BYTES);
      if (line[0]) (tag[0] == 'n' ? key->set_name(line.get()) : key->set_fprint(line.get()));
    } else if (is_private && !strcmp(tag, "private_key")) {
      line[0] = 0;
      fget_line(file, line.get(), TOLM_MAX_DER_BYTES);
      // Tested apart from the decryption so that the log tells a line that is no base64 from an
      // envelope that did not open.
      if (base64_decoded_length(line.get()) < 1) {
        note(op + " base64 decode failed, file '" + shown + "'.");
        ok = false;
        break;
      }
      int n = vesk_uk1_decrypt_from_base64(line.get(), pass_phrase, der.get(), TOLM_MAX_DER_BYTES);
      if (n <= 0) {
        note(op + " bdc failed, file '" + shown + "'.");
        ok = false;
      } else if (!key->importv(der.get(), n)) {
        // Also reached when a file has a second private_key tag, since a key object refuses to
        // import over the key it holds.
        note(op + " pki failed, file '" + shown + "'.");
        ok = false;
      }
    } else if (!is_private && !strcmp(tag, "public_key")) {
      line[0] = 0;
      fget_line(file, line.get(), TOLM_MAX_DER_BYTES);
      int n = base64_decode(der.get(), TOLM_MAX_DER_BYTES, line.get());
      if (n < 1) {
        note(op + " base64 decode failed, file '" + shown + "'.");
        ok = false;
      } else if (!key->import(der.get(), n)) {
        note(op + " import failed, file '" + shown + "'.");
        ok = false;
      }
    } else if (!strcmp(tag, "public_signatures") || (is_private && !strcmp(tag, "private_signatures"))) {
      vesk_extra_list list;
      list.read(file);
      // The second letter tells the tags apart: 'u' in "public_signatures", 'r' in
      // "private_signatures".
      copy_names(list, tag[1] == 'u' ? key->public_signatures : key->private_signatures);
    } else {
      // An unknown tag fails the whole file. So does a tag of the other kind, such as private_key
      // in a public key file, because the branches above test is_private.
      note(op + " invalid tag '" + tag + "' found in file '" + shown + "'.");
      ok = false;
    }
  }
  // The failures inside the loop leave it without returning, so the file is closed here once for
  // good and bad files alike.
  vesk_fclose(file);
  return ok ? key.release() : nullptr;
}
}  // namespace

tolm *tolm::ipkftf(const char *file_name, const char *pass_phrase) {
  return read_key_file(file_name, pass_phrase, 1);
}

// The null pass phrase is never used: only the private_key branch reads it, and that needs
// is_private.
tolm *tolm::ippftf(const char *file_name) { return read_key_file(file_name, nullptr, 0); }

namespace {
// Key files are new files, each written whole under the rule make_new of
// foundation/whole_file.h: a name that is taken (a link, one leading nowhere, included) is
// refused, never written through or replaced.
constexpr int kPrivateKeyFileMode = 0600;
constexpr int kPublicKeyFileMode = 0644;

int refuse(vesk_string_buffer &error, const std::string &why) {
  error.set(why.c_str());
  return 0;
}
}  // namespace

int tolm::write_private_key_file(const char *file_name, const char *pass_phrase,
                                 vesk_string_buffer &error) {
  std::string der = private_der();
  if (der.empty()) return refuse(error, "no private key to write");
  // Ample for base64, which grows the data by a third: a DER of 1200 bytes makes roughly 1,650
  // characters, and the buffer gets 5056. The envelope is made before the file is opened, so a key
  // without a private half creates no file.
  vesk_string_buffer envelope(4 * int(der.size()) + 256);
  vesk_uk1_encrypt_to_base64(envelope, pass_phrase,
                             reinterpret_cast<const unsigned char *>(der.data()), int(der.size()));
  vesk_whole_file out;
  std::string why;
  if (!out.open(file_name, kPrivateKeyFileMode, vesk_whole_file_rule::make_new, why))
    return refuse(error, why);
  vesk_start_tag_file(out.file(), TOLM_PRIVATE_KEY_FILE_HEADER, TOLM_KEY_FILE_VERSION);
  // A null name or fingerprint becomes a blank line, which read_key_file takes as not set, so null
  // survives a write and a read.
  fprintf(out.file(), "#name\n%s\n#fprint\n%s\n#private_key\n%s\n", name ? name : "",
          fprint ? fprint : "", envelope.data());
  write_list(out.file(), "public_signatures", public_signatures);
  write_list(out.file(), "private_signatures", private_signatures);
  // The end mark at which read_key_file stops; it has to follow both signature lists.
  fprintf(out.file(), "#$\n");
  return out.commit(why) ? 1 : refuse(error, why);
}

int tolm::write_public_key_file(const char *file_name, vesk_string_buffer &error) {
  std::string der = public_der();
  if (der.empty()) return refuse(error, "no key to write");
  vesk_string_buffer encoded(2 * int(der.size()) + 16);
  // Plain base64 without an envelope, as this half is not secret. The DER of a 2048-bit public
  // key, 270 bytes, makes 360 characters, and the buffer gets 556.
  encoded.append_base64(reinterpret_cast<const unsigned char *>(der.data()), int(der.size()));
  vesk_whole_file out;
  std::string why;
  if (!out.open(file_name, kPublicKeyFileMode, vesk_whole_file_rule::make_new, why))
    return refuse(error, why);
  vesk_start_tag_file(out.file(), TOLM_PUBLIC_KEY_FILE_HEADER, TOLM_KEY_FILE_VERSION);
  fprintf(out.file(), "#name\n%s\n#fprint\n%s\n#public_key\n%s\n", name ? name : "",
          fprint ? fprint : "", encoded.data());
  // The private signatures stay out: read_key_file would refuse their tag in a public file.
  write_list(out.file(), "public_signatures", public_signatures);
  fprintf(out.file(), "#$\n");
  return out.commit(why) ? 1 : refuse(error, why);
}
