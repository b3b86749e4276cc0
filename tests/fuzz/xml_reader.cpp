// Settings files as a damaged disk or a hostile hand leaves them: the header check on the first
// line, then the walk the settings loader does (known leaves read as text or numbers, other
// elements skipped), recursing into elements with children.
#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/xml_reader.h"
#include "tests/support/notify_capture.h"

namespace {

void walk(vesk_xml_reader &r, int depth) {
  char tag[64], text[32];
  int guard = 0;
  while (guard++ < 10000 && r.read_tag(tag, sizeof tag)) {
    switch (tag[0] % 4) {
      case 0:
        r.read_data(text, sizeof text);
        break;
      case 1: {
        int n = 0;
        r.read_data(&n);
        break;
      }
      case 2:
        if (depth < 8) {
          walk(r, depth + 1);
          break;
        }
        r.skip_data();
        break;
      default: {
        unsigned char bytes[16];
        if (tag[1] == 'c')
          r.read_cdata(bytes, 1 + tag[2] % 16);
        else
          r.skip_data();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  const size_t eol = input.find('\n');
  vesk_xml_reader::check_xml_header_string(input.substr(0, eol).c_str());
  const size_t body = eol == std::string::npos ? size : eol + 1;
  vesk_xml_string_reader r(input.data() + body, size - body);
  walk(r, 0);
  notify_capture_clear();
  return 0;
}
