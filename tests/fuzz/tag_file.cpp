// Tagged text files as a damaged disk leaves them: the version check, the extra-description
// list reader, and the record readers, all on the same bytes.
#include <cstdint>
#include <cstdio>

#include "foundation/extra_desc.h"
#include "foundation/tag_file.h"
#include "tests/support/notify_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FILE *f = fmemopen(const_cast<uint8_t *>(data), size, "rb");
  // fmemopen() can fail, in some C libraries for an empty input, and then there is no stream to
  // close.
  if (!f) return 0;
  char line[VESK_TAG_FILE_LINE_SIZE];
  if (fget_line(f, line, sizeof line)) {
    vesk_extra_list list;
    fget_extra_list(f, list);
    fput_extra_list(nullptr, list);
    // Eight bytes hold seven characters and the terminator, so longer values reach the readers'
    // size limits.
    char small[8], tag[16];
    int values[VESK_BLOCK_VALUES];
    double dvalues[VESK_BLOCK_VALUES];
    while (fget_tag(f, tag, sizeof tag)) {
      // The low three bits of the tag's first byte choose the reader: 'a' (0x61) gives 1,
      // fget_dblock().
      switch (tag[0] & 7) {
        case 0: fget_block(f, values); break;
        case 1: fget_dblock(f, dvalues); break;
        case 2: fget_long(f, small, sizeof small); break;
        case 3: fget_tilde_string(f, small, sizeof small); break;
        case 4: fget_hash_line(f, small, sizeof small); break;
        case 5: fget_semicolon_string(f, small, sizeof small); break;
        case 6: {
          int block[25];
          // A first byte that gives 6 is not zero, so tag + 1 is at worst the terminator.
          fget_int_block_line(f, tag + 1, block, 25);
          break;
        }
        default: {
          vesk_extra_list names;
          fget_name_text_list(f, names);
        }
      }
    }
  }
  fclose(f);
  notify_capture_clear();
  return 0;
}
