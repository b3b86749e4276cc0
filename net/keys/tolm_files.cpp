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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
#include "net/keys/tolm.h"

namespace {
constexpr int kTagSize = 100;

void note(const std::string &text) {
  app_hook_library_notify(text.c_str(), NOTIFY_SANITY, NOTIFY_MODULE_VESK_RSALIB);
}

void copy_names(const vesk_extra_list &list, std::vector<std::string> &out) {
  for (extra_desc *r = list.head; r; r = r->next)
    if (r->name) out.push_back(r->name);
}

// The system's text for an error number.
std::string system_reason(int error) {
  char text[256];
  return strerror_r(error, text, sizeof text);
}

// A private key file is written whole under a temporary name beside it, made with mode 0600 from
// the start, and then renamed into place: it is never open to other users, not even while it is
// written, however the file it replaces was set or the umask is; and the name holds the old file
// or the whole new one, never half of one.
struct private_file {
  std::string temp_name;
  FILE *file = nullptr;

  // Open with the tag file's first lines written; false with the reason in error.
  bool create(const char *file_name, const char *header, int version, vesk_string_buffer &error) {
    temp_name = std::string(file_name) + ".XXXXXX";
    int fd = mkostemp(&temp_name[0], O_CLOEXEC);
    if (fd < 0 || fchmod(fd, 0600) != 0 || !(file = fdopen(fd, "wb"))) {
      const std::string why = "unable to open file: " + system_reason(errno);
      if (fd >= 0) {
        close(fd);
        unlink(temp_name.c_str());
      }
      error.set(why.c_str());
      return false;
    }
    vesk_start_tag_file(file, header, version);
    return true;
  }
  // Closes the file and puts it in place; false with the reason in error, the temporary file
  // gone and the old file as it was.
  bool finish(const char *file_name, vesk_string_buffer &error) {
    bool written = ferror(file) == 0 && fflush(file) == 0 && fsync(fileno(file)) == 0;
    if (fclose(file) != 0) written = false;
    file = nullptr;
    if (!written) {
      error.set("write failed");
    } else if (rename(temp_name.c_str(), file_name) != 0) {
      error.set(("unable to put the file in place: " + system_reason(errno)).c_str());
      written = false;
    }
    if (!written) unlink(temp_name.c_str());
    return written;
  }
};

void write_list(FILE *file, const char *tag, const std::vector<std::string> &entries) {
  vesk_extra_list list;
  for (const std::string &entry : entries) list.find_or_add(entry.c_str());
  fprintf(file, "#%s\n", tag);
  fput_extra_list(file, list);
}

// Reads a key file of either kind; is_private selects the header and the key tag.
tolm *read_key_file(const char *file_name, const char *pass_phrase, int is_private) {
  const std::string op = is_private ? "tolm::ipkftf" : "tolm::ippftf";
  const std::string shown = file_name ? file_name : "(null)";
  int version = 0;
  const char *error = nullptr;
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
  std::unique_ptr<char[]> line(new char[TOLM_MAX_DER_BYTES]);
  std::unique_ptr<unsigned char[]> der(new unsigned char[TOLM_MAX_DER_BYTES]);
  char tag[kTagSize];
  bool ok = true;
  while (ok && fget_tag(file, tag, sizeof(tag))) {
    if (!strcmp(tag, "$")) break;
    if (!strcmp(tag, "name") || !strcmp(tag, "fprint")) {
      line[0] = 0;
      fget_line(file, line.get(), TOLM_MAX_DER_BYTES);
      if (line[0]) (tag[0] == 'n' ? key->set_name(line.get()) : key->set_fprint(line.get()));
    } else if (is_private && !strcmp(tag, "private_key")) {
      line[0] = 0;
      fget_line(file, line.get(), TOLM_MAX_DER_BYTES);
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
      copy_names(list, tag[1] == 'u' ? key->public_signatures : key->private_signatures);
    } else {
      note(op + " invalid tag '" + tag + "' found in file '" + shown + "'.");
      ok = false;
    }
  }
  vesk_fclose(file);
  return ok ? key.release() : nullptr;
}
}  // namespace

tolm *tolm::ipkftf(const char *file_name, const char *pass_phrase) {
  return read_key_file(file_name, pass_phrase, 1);
}

tolm *tolm::ippftf(const char *file_name) { return read_key_file(file_name, nullptr, 0); }

int tolm::write_private_key_file(const char *file_name, const char *pass_phrase,
                                 vesk_string_buffer &error) {
  std::string der = private_der();
  if (der.empty()) {
    error.set("no private key to write");
    return 0;
  }
  vesk_string_buffer envelope(4 * int(der.size()) + 256);
  vesk_uk1_encrypt_to_base64(envelope, pass_phrase,
                             reinterpret_cast<const unsigned char *>(der.data()), int(der.size()));
  private_file out;
  if (!file_name) {
    error.set("no file name");
    return 0;
  }
  if (!out.create(file_name, TOLM_PRIVATE_KEY_FILE_HEADER, TOLM_KEY_FILE_VERSION, error)) return 0;
  fprintf(out.file, "#name\n%s\n#fprint\n%s\n#private_key\n%s\n", name ? name : "",
          fprint ? fprint : "", envelope.data());
  write_list(out.file, "public_signatures", public_signatures);
  write_list(out.file, "private_signatures", private_signatures);
  fprintf(out.file, "#$\n");
  return out.finish(file_name, error) ? 1 : 0;
}

int tolm::write_public_key_file(const char *file_name, vesk_string_buffer &error) {
  std::string der = public_der();
  if (der.empty()) {
    error.set("no key to write");
    return 0;
  }
  vesk_string_buffer encoded(2 * int(der.size()) + 16);
  encoded.append_base64(reinterpret_cast<const unsigned char *>(der.data()), int(der.size()));
  const char *open_error = nullptr;
  errno = 0;
  FILE *file = vesk_create_tag_file(file_name, TOLM_PUBLIC_KEY_FILE_HEADER, TOLM_KEY_FILE_VERSION,
                                    &open_error);
  if (!file) {
    std::string why = open_error ? open_error : "unable to open file";
    if (errno) why += ": " + system_reason(errno);
    error.set(why.c_str());
    return 0;
  }
  fprintf(file, "#name\n%s\n#fprint\n%s\n#public_key\n%s\n", name ? name : "",
          fprint ? fprint : "", encoded.data());
  write_list(file, "public_signatures", public_signatures);
  fprintf(file, "#$\n");
  int ok = ferror(file) == 0;
  if (vesk_fclose(file) != 0) ok = 0;
  if (!ok) error.set("write failed");
  return ok;
}
