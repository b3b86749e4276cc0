// "quellmoor.cfg" as a damaged disk or a hostile hand leaves it: the whole load once the file is
// read (header line, the list and its leaves, unknown elements, over-long values), from the
// input in memory, so no file is touched per input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/settings/system_config.h"
#include "tests/support/notify_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  vesk_client_system_config config;
  config.load_system_config_content(input, "quellmoor.cfg");
  if (strlen(config.curr_config) >= sizeof config.curr_config) abort();
  if (strlen(config.uuid) >= sizeof config.uuid) abort();
  notify_capture_clear();
  return 0;
}
