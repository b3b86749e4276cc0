// Fetches the remote file list: a gzip (or zlib) stream that is inflated block by block as it
// arrives and parsed line by line into manifest entries (file_manifest.h), so that neither the
// compressed nor the inflated list is ever held whole. The list is accepted only when the
// download succeeded and the compressed stream ended properly; its last line counts even
// without a line feed. Carriage returns are not removed.
//
// One fetcher on one thread. Diagnostics go to app_hook_library_notify with module vesk_updater.
#pragma once

#include <zlib.h>

#include <memory>

#include "sound/http/http_downloader.h"
#include "sound/update/file_manifest.h"

// Bytes inflated per round.
constexpr int REMOTE_LIST_INFLATE_ROUND = 65536;
// Most entries a remote list may hold: far above any soundpack, and a bound on the memory a
// server's endless or highly compressed list can take.
constexpr int REMOTE_LIST_MAX_ENTRIES = 1000000;

class http_fetch_remote_manifest_data {
 public:
  using progress_fn = void (*)(void *context, int received, int expected);

  http_fetch_remote_manifest_data();
  ~http_fetch_remote_manifest_data();
  http_fetch_remote_manifest_data(const http_fetch_remote_manifest_data &) = delete;
  http_fetch_remote_manifest_data &operator=(const http_fetch_remote_manifest_data &) = delete;

  // Downloads remote_path from server (the "Host:" text, "host" or "host:port") at the address
  // of host and port, without TLS. The number of entries, or -1 (no entries are kept then).
  int fetch(const char *server, const char *host, int port, const char *remote_path);
  // Ends the inflate stream if one is open.
  void end_inflate();

  // Feeds one block of compressed bytes; 1 or 0 (broken data or a bad line).
  int inflate_block(const char *data, int length);
  // Feeds inflated bytes to the line splitter; 0 after a bad line (all entries freed).
  int split_lines(const char *data, int length);
  // Parses what the line buffer holds as a last line (also without a line feed), and ends the
  // list with one log line counting the lines refused for their length, when there were any.
  // 1 or 0.
  int finish_lines();
  // 1 once the compressed stream has ended properly (and no new member has begun).
  int stream_complete() const { return stream_complete_; }
  // Gives up every entry collected so far.
  void free_entries();

  static int download_data_callback(void *context, const char *data, int length);
  static void download_progress_callback(void *context, int received, int expected);

  // The line being collected. A line longer than its capacity is refused, and the list goes on
  // after it; the first LIST_REFUSALS_TOLD of a list are logged with their beginning.
  static constexpr int LINE_CAPACITY = LIST_LINE_CAPACITY;
  char line_buffer[LINE_CAPACITY + 1] = {};
  int line_length = 0;
  // Lines refused in this list for their length.
  int long_lines = 0;
  mzu_file_manifest_entry *entries = nullptr;
  mzu_file_manifest_entry **tail = &entries;
  int count = 0;
  z_stream stream{};
  void *progress_context = nullptr;
  progress_fn progress = nullptr;
  // Handed to the downloader.
  int stall_limit_ms = HTTP_DOWNLOAD_STALL_LIMIT_MS;
  // A list with more entries fails.
  int max_entries = REMOTE_LIST_MAX_ENTRIES;

  // Starts a fresh stream and list; 0 when zlib cannot start.
  int begin();

 private:
  int parse_buffered_line();
  int stream_open_ = 0;
  int stream_complete_ = 0;
  int failed_ = 0;
  // The line being collected has lost characters.
  int line_too_long_ = 0;
  std::unique_ptr<unsigned char[]> output_;
};
