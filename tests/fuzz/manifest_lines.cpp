// Remote file lists and local manifests as a hostile server or a damaged disk leaves them: the
// line splitter and parser of the list, and the safety check every parsed name must pass
// before it can become a path; the manifest line written for each entry must be one the
// manifest reads back whole. Lines refused for their length are told a few a list, each by a
// short beginning that holds no control byte.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/update/file_manifest.h"
#include "sound/update/remote_manifest_fetch.h"
#include "sound/update/updater.h"
#include "tests/support/notify_capture.h"

namespace {

const char kLongLineRefusal[] =
    "Error in http_fetch_remote_manifest_data::download_data_callback(), a line longer than ";

// What the list logged of the lines it refused for their length: a few, each by a short
// beginning without control bytes.
void check_refusals_told() {
  const std::vector<captured_notify> notes = notify_captured();
  int told = 0;
  for (size_t i = 0; i < notes.size(); i++) {
    // The refusal's own line, not another message that quotes a list line holding its words.
    if (notes[i].text.rfind(kLongLineRefusal, 0) != 0) continue;
    told++;
    if (i + 1 >= notes.size() || notes[i + 1].text.size() > LIST_REFUSAL_SHOWN_LENGTH + 3) abort();
    for (unsigned char c : notes[i + 1].text)
      if (c < 32 || c == 127) abort();
    i++;  // the beginning shown, which may itself start with the refusal's words
  }
  if (told > LIST_REFUSALS_TOLD) abort();
  notify_capture_clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  http_fetch_remote_manifest_data fetcher;
  if (!fetcher.begin()) return 0;
  const char *bytes = reinterpret_cast<const char *>(data);
  notify_capture_clear();
  // The input as a list, then as a list of it three times over, whose lines can be longer than
  // a list line holds.
  for (int copies : {3, 1}) {
    fetcher.begin();
    int ok = 1;
    for (int i = 0; i < copies && ok; i++) ok = fetcher.split_lines(bytes, static_cast<int>(size));
    if (ok) fetcher.finish_lines();
    check_refusals_told();
  }
  mzu_file_manifest manifest;
  for (mzu_file_manifest_entry *e = fetcher.entries; e; e = e->next) {
    manifest.add_or_update(e);
    // fget_line takes a line that fills its buffer for a cut one.
    if (snprintf(nullptr, 0, "%s %10d %s", e->hash, e->size, e->name) >= MANIFEST_LINE_SIZE - 1)
      abort();
    if (update_name_is_safe(e->name)) {
      // A safe name is relative and has no "." or ".." component.
      if (e->name[0] == '/' || strstr(e->name, "//") || strcmp(e->name, "..") == 0 ||
          strncmp(e->name, "../", 3) == 0 || strstr(e->name, "/../") ||
          (strlen(e->name) >= 3 && strcmp(e->name + strlen(e->name) - 3, "/..") == 0))
        abort();
    }
  }
  // The same bytes through the inflater (almost always refused as no zlib or gzip data).
  fetcher.begin();
  fetcher.inflate_block(bytes, static_cast<int>(size));
  notify_capture_clear();
  return 0;
}
