// SHA-256 of a 100 MB file, as the update engine checks every download, beside `sha256sum`.
// Prints both times and "ratio: <sha256sum time / our time>".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/best_seconds.h"
#include "foundation/string_buffer.h"
#include "sound/http/sha256_stream.h"

// Writes a 100 MB scratch file of generated bytes, times the in-process hash and the external
// command on it, and lets a shell check that both digests agree before the file is removed. The
// times include what each side spends reading the file, and the command's also includes starting a
// shell and a process. The status is 0 only when the digests agree.
int main() {
  std::string path = "/tmp/qm_bench_hash_" + std::to_string(getpid());
  FILE *out = fopen(path.c_str(), "wb");
  if (!out) return 1;
  std::string block(1 << 20, '\0');
  uint32_t x = 3;
  for (int i = 0; i < 100; i++) {
    for (auto &c : block) {
      x = x * 1103515245u + 12345u;
      // The top byte is used because the low bits of such a generator repeat after short periods.
      c = static_cast<char>(x >> 24);
    }
    fwrite(block.data(), 1, block.size(), out);
  }
  fclose(out);
  vesk_fixed_string ours_hex;
  double ours = best_seconds(
      [&] {
        ours_hex.clear();
        vesk_sha256_file_hex(path.c_str(), ours_hex);
      },
      5);
  std::string command = "sha256sum '" + path + "' >/dev/null";
  double theirs = best_seconds([&] { (void)!system(command.c_str()); }, 5);
  // A pipeline's status is that of its last command, so system gives 0 only if grep finds our
  // digest.
  std::string check = "sha256sum '" + path + "' | grep -q " + ours_hex.data();
  int same = system(check.c_str()) == 0;
  unlink(path.c_str());
  printf("SHA-256 of 100 MB: vesk_sha256_file_hex %.1f ms (%.0f MB/s), sha256sum %.1f ms (%.0f MB/s)%s\n",
         ours * 1e3, 100 / ours, theirs * 1e3, 100 / theirs, same ? "" : " DIGESTS DIFFER");
  printf("ratio: %.2f (sha256sum time / our time)\n", theirs / ours);
  return same ? 0 : 1;
}
