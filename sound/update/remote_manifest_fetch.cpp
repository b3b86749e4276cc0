/*
 * Turns a compressed list that arrives in blocks into a linked list of manifest entries. fetch
 * calls begin, then the downloader hands over the blocks: inflate_block unpacks each in rounds
 * into output_, split_lines cuts the result at line feeds, and parse_buffered_line links an entry
 * at tail. A block may end in the middle of a line, so line_buffer, line_length and stream carry
 * over between calls. Once failed_ is set, further input is refused until the next begin.
 * finish_lines belongs after the last block.
 */
#include "sound/update/remote_manifest_fetch.h"

#include <cstring>

#include "foundation/file_helpers.h"
#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"

namespace {

// zlib's window bits plus 32: a zlib or a gzip header is recognised on its own.
constexpr int INFLATE_WINDOW_BITS = 15 + 32;

void notify_updater(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_UPDATER);
}

}  // namespace

http_fetch_remote_manifest_data::http_fetch_remote_manifest_data()
    : output_(new unsigned char[REMOTE_LIST_INFLATE_ROUND]) {}

http_fetch_remote_manifest_data::~http_fetch_remote_manifest_data() {
  end_inflate();
  free_entries();
}

// Also resets tail, which would otherwise point into a freed entry where the next append would
// write.
void http_fetch_remote_manifest_data::free_entries() {
  while (entries) {
    mzu_file_manifest_entry *next = entries->next;
    mzu_free_manifest_entry(entries);
    entries = next;
  }
  tail = &entries;
  count = 0;
}

void http_fetch_remote_manifest_data::end_inflate() {
  if (stream_open_) inflateEnd(&stream);
  stream_open_ = 0;
}

int http_fetch_remote_manifest_data::begin() {
  // The old stream is ended before the memset below wipes the pointer to zlib's internal state; in
  // the other order that memory would leak.
  end_inflate();
  free_entries();
  line_length = 0;
  line_too_long_ = 0;
  long_lines = 0;
  failed_ = 0;
  stream_complete_ = 0;
  memset(&stream, 0, sizeof stream);
  if (inflateInit2(&stream, INFLATE_WINDOW_BITS) != Z_OK) return 0;
  stream_open_ = 1;
  return 1;
}

int http_fetch_remote_manifest_data::parse_buffered_line() {
  line_buffer[line_length] = 0;
  line_length = 0;
  if (line_too_long_) {
    line_too_long_ = 0;
    // The first three refusals are logged; from the fourth on a line is just counted for the total
    // in finish_lines. Returning 1 lets the list go on.
    if (++long_lines > LIST_REFUSALS_TOLD) return 1;
    vesk_fixed_string text(
        "Error in http_fetch_remote_manifest_data::download_data_callback(), a line longer than ");
    text.append_int(LINE_CAPACITY);
    text.append(" characters is refused; it begins:");
    notify_updater(text.data(), NOTIFY_FERR);
    vesk_fixed_string beginning;
    mzu_append_shown_name(beginning,
                          vesk_shown_beginning(line_buffer, LIST_REFUSAL_SHOWN_LENGTH).c_str());
    notify_updater(beginning.data(), NOTIFY_FERR);
    return 1;
  }
  mzu_file_manifest_entry *entry;
  if (!mzu_file_manifest::parse_line("downloaded data", line_buffer, &entry)) {
    free_entries();
    failed_ = 1;
    return 0;
  }
  // A comment line gives a null entry and does not count: exactly max_entries entries pass, and
  // the next one fails the list. That entry is not linked yet, so free_entries would miss it.
  if (entry && count >= max_entries) {
    mzu_free_manifest_entry(entry);
    notify_updater(
        "Error in http_fetch_remote_manifest_data::download_data_callback(), too many entries in "
        "the file list.",
        NOTIFY_SOFTFAIL);
    free_entries();
    failed_ = 1;
    return 0;
  }
  if (entry) {
    *tail = entry;
    tail = &entry->next;
    count++;
  }
  return 1;
}

int http_fetch_remote_manifest_data::split_lines(const char *data, int length) {
  if (failed_) return 0;
  while (length > 0) {
    const char *feed = static_cast<const char *>(memchr(data, '\n', length));
    int piece = feed ? static_cast<int>(feed - data) : length;
    int room = LINE_CAPACITY - line_length;
    // With 5990 characters held and a piece of 20, room is 9: nine are copied and the other 11 set
    // line_too_long_. Further pieces of that line find no room and add nothing.
    int copy = piece < room ? piece : room;
    if (copy > 0) {
      memcpy(line_buffer + line_length, data, copy);
      line_length += copy;
    }
    if (copy < piece) line_too_long_ = 1;
    if (!feed) break;
    if (!parse_buffered_line()) return 0;
    data += piece + 1;
    length -= piece + 1;
  }
  return 1;
}

int http_fetch_remote_manifest_data::finish_lines() {
  if (failed_) return 0;
  if ((line_length > 0 || line_too_long_) && !parse_buffered_line()) return 0;
  if (long_lines > 0) {
    vesk_fixed_string text(
        "Error in http_fetch_remote_manifest_data::fetch(), lines refused for being longer than ");
    text.append_int(LINE_CAPACITY);
    text.append(" characters: ");
    text.append_int(long_lines);
    text.append(" in all.");
    notify_updater(text.data(), NOTIFY_FERR);
  }
  return 1;
}

int http_fetch_remote_manifest_data::inflate_block(const char *data, int length) {
  if (!stream_open_ || failed_) return 0;
  stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
  stream.avail_in = static_cast<uInt>(length);
  for (;;) {
    stream.next_out = output_.get();
    stream.avail_out = REMOTE_LIST_INFLATE_ROUND;
    int result = inflate(&stream, Z_NO_FLUSH);
    // Z_BUF_ERROR means that zlib could make no progress, here for want of input; it ends the
    // block, not the list.
    if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
      notify_updater(
          "Error in http_fetch_remote_manifest_data::download_data_callback(), ZLip inflate "
          "failed?",
          NOTIFY_SOFTFAIL);
      failed_ = 1;
      free_entries();
      return 0;
    }
    int produced = REMOTE_LIST_INFLATE_ROUND - static_cast<int>(stream.avail_out);
    if (produced > 0 && !split_lines(reinterpret_cast<const char *>(output_.get()), produced))
      return 0;
    if (result == Z_STREAM_END) {
      stream_complete_ = 1;
      // When input ends exactly with a member, the stream stays finished. If another block comes,
      // inflate reports Z_STREAM_END again without consuming it, and the reset below starts the
      // next member.
      if (stream.avail_in == 0) return 1;
      // Another gzip member follows (as gzip -dc reads concatenated members).
      if (inflateReset(&stream) != Z_OK) return 0;
      stream_complete_ = 0;
      continue;
    }
    if (result == Z_BUF_ERROR) return 1;
    // Output space left over means zlib has given all it has. A full buffer may leave more waiting
    // inside zlib even without input, so another round follows.
    if (stream.avail_in == 0 && stream.avail_out != 0) return 1;
  }
}

int http_fetch_remote_manifest_data::download_data_callback(void *context, const char *data,
                                                            int length) {
  auto *self = static_cast<http_fetch_remote_manifest_data *>(context);
  // Bytes after the end of the compressed stream would have no meaning.
  return self->inflate_block(data, length);
}

void http_fetch_remote_manifest_data::download_progress_callback(void *context, int received,
                                                                 int expected) {
  auto *self = static_cast<http_fetch_remote_manifest_data *>(context);
  if (self->progress) self->progress(self->progress_context, received, expected);
}

int http_fetch_remote_manifest_data::fetch(const char *server, const char *host, int port,
                                           const char *remote_path) {
  if (!begin()) return -1;
  vesk_http_downloader downloader;
  downloader.data_callback = download_data_callback;
  downloader.progress_callback = download_progress_callback;
  downloader.callback_context = this;
  downloader.stall_limit_ms = stall_limit_ms;
  downloader.set_connection(host, port, 0);
  int ok = downloader.download(server, remote_path);
  // A transfer can succeed although the compressed data stops short; checking first keeps
  // finish_lines from taking a cut last line for a whole one.
  if (ok && !stream_complete_) {
    notify_updater(
        "Error in http_fetch_remote_manifest_data::fetch(), the compressed file list ended "
        "early.",
        NOTIFY_SOFTFAIL);
    ok = 0;
  }
  if (ok) ok = finish_lines();
  end_inflate();
  if (!ok) {
    free_entries();
    return -1;
  }
  return count;
}
