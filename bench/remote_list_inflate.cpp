// Inflating and parsing a remote file list of 200000 entries (gzip, about 20 MB inflated) fed
// in 8192-byte blocks as the downloader delivers them, beside `gzip -dc` of the same file.
// Prints both times and "ratio: <gzip time / our time>".
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/best_seconds.h"
#include "sound/update/remote_manifest_fetch.h"

// Writes a repeatable list with one line per entry, compresses it through the shell and loads the
// gzip bytes into memory, so that reading the file stays outside our timing. Each timed run feeds
// those bytes to a new fetcher in a fixed order: begin, the blocks, finish_lines, then the count.
// The gzip command is timed afterwards on the same file, so the directory can go only once both
// measurements are done.
int main() {
  std::string dir = "/tmp/qm_bench_list_" + std::to_string(getpid());
  std::string plain = dir + "/list";
  if (system(("mkdir -p '" + dir + "'").c_str()) != 0) return 1;
  FILE *out = fopen(plain.c_str(), "wb");
  if (!out) return 1;
  uint32_t x = 1;
  for (int i = 0; i < 200000; i++) {
    for (int j = 0; j < 8; j++) {
      x = x * 1103515245u + 12345u;
      fprintf(out, "%08x", x);
    }
    fprintf(out, " %d sounds/area%d/effect number %d.ogg\n", static_cast<int>(x % 900000), i % 97, i);
  }
  // Closing flushes the buffered tail, which gzip must find on disk.
  fclose(out);
  if (system(("gzip -nf '" + plain + "'").c_str()) != 0) return 1;
  std::string gz = plain + ".gz";
  FILE *in = fopen(gz.c_str(), "rb");
  std::string compressed;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) compressed.append(buffer, n);
  fclose(in);

  int entries = 0;
  double ours = best_seconds(
      [&] {
        http_fetch_remote_manifest_data fetcher;
        fetcher.begin();
        for (size_t pos = 0; pos < compressed.size(); pos += 8192) {
          // The last block takes what is left: 20000 bytes would go as 8192, 8192 and 3616.
          size_t piece = compressed.size() - pos < 8192 ? compressed.size() - pos : 8192;
          fetcher.inflate_block(compressed.data() + pos, static_cast<int>(piece));
        }
        fetcher.finish_lines();
        entries = fetcher.count;
      },
      5);
  std::string command = "gzip -dc '" + gz + "' >/dev/null";
  double theirs = best_seconds([&] { (void)!system(command.c_str()); }, 5);
  (void)!system(("rm -rf '" + dir + "'").c_str());
  printf("remote list, %d entries, %.1f MB compressed: inflate and parse %.1f ms, gzip -dc %.1f ms\n",
         entries, compressed.size() / 1048576.0, ours * 1e3, theirs * 1e3);
  printf("ratio: %.2f (gzip -dc time / our time)\n", theirs / ours);
  return entries == 200000 ? 0 : 1;
}
