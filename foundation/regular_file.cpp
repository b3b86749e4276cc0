#include "foundation/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/string_buffer.h"

namespace {
constexpr size_t kReadStep = 4096;

int refuse_with_errno(int error, std::string &out, vesk_string_buffer &reason) {
  char text[256];
  out.clear();
  reason.set(strerror_r(error, text, sizeof text));
  return 0;
}

int refuse(const char *why, std::string &out, vesk_string_buffer &reason) {
  out.clear();
  reason.set(why);
  return 0;
}

// Reads to the end of the descriptor, one byte beyond max_bytes at most (that byte shows the
// file is too large).
int read_all(int descriptor, size_t max_bytes, std::string &out, vesk_string_buffer &reason,
             int &error) {
  for (;;) {
    size_t room = max_bytes - out.size();
    size_t want = room < kReadStep ? room + 1 : kReadStep;
    size_t had = out.size();
    out.resize(had + want);
    ssize_t got = read(descriptor, &out[had], want);
    out.resize(had + (got > 0 ? size_t(got) : 0));
    if (got < 0) {
      if (errno == EINTR) continue;
      return refuse_with_errno(error = errno, out, reason);
    }
    if (got == 0) return 1;
    if (out.size() > max_bytes) {
      out.clear();
      reason.set("larger than ");
      reason.append(std::to_string(max_bytes).c_str());
      reason.append(" bytes");
      return 0;
    }
  }
}
}  // namespace

int vesk_read_regular_file(const char *path, size_t max_bytes, std::string &out,
                           vesk_string_buffer &reason, int *system_error) {
  int ignored;
  int &error = system_error ? *system_error : ignored;
  error = 0;
  if (!path) return refuse("no file name", out, reason);
  struct stat info;
  if (stat(path, &info) != 0) return refuse_with_errno(error = errno, out, reason);
  if (!S_ISREG(info.st_mode)) return refuse(VESK_NOT_A_REGULAR_FILE, out, reason);
  // O_NONBLOCK: should a pipe have taken the file's place since the stat, the open returns at
  // once instead of waiting for a writer, and the check below refuses it. Reads of a regular
  // file do not heed the flag.
  int descriptor = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) return refuse_with_errno(error = errno, out, reason);
  int ok;
  if (fstat(descriptor, &info) != 0)
    ok = refuse_with_errno(error = errno, out, reason);
  else if (!S_ISREG(info.st_mode))
    ok = refuse(VESK_NOT_A_REGULAR_FILE, out, reason);
  else {
    out.clear();
    ok = read_all(descriptor, max_bytes, out, reason, error);
  }
  close(descriptor);
  return ok;
}
