// "quellmoor.cfg" as a damaged disk or a hostile hand leaves it: the whole load (header line,
// the list and its leaves, unknown elements, over-long values) through the file hook, so no
// file is touched per input.
#include <ftw.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client/settings/config_directory.h"
#include "client/settings/system_config.h"
#include "foundation/tag_file.h"
#include "tests/support/notify_capture.h"

namespace {

std::string input;

FILE *open_input(const char *, const char *mode) {
  if (mode[0] != 'r' || input.empty()) return nullptr;
  return fmemopen(&input[0], input.size(), "rb");
}

// The home directory made for the run; removed when the fuzzer ends the process.
char home[] = "/tmp/qm_fuzz_home_XXXXXX";

int remove_entry(const char *path, const struct stat *, int, struct FTW *) { return remove(path); }

void remove_home() { nftw(home, remove_entry, 8, FTW_DEPTH | FTW_PHYS); }

int set_up() {
  if (!mkdtemp(home)) abort();
  atexit(remove_home);
  setenv("HOME", home, 1);
  if (!vesk_client_set_up_config_directory("Quellmoor")) abort();
  vesk_set_fopen_hook(open_input);
  return 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static int ready = set_up();
  (void)ready;
  input.assign(reinterpret_cast<const char *>(data), size);
  vesk_client_system_config config;
  config.load_system_config_file("quellmoor.cfg");
  if (strlen(config.curr_config) >= sizeof config.curr_config) abort();
  if (strlen(config.uuid) >= sizeof config.uuid) abort();
  notify_capture_clear();
  return 0;
}
