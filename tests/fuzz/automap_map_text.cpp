// The automap's map text as a server might send it, damaged or hostile: the parser on its own,
// then the renderer state that queues, cuts, parses and animates it.
#include <cstdint>
#include <cstring>

#include "foundation/library_notify.h"
#include "panels/automap/automap_map_text.h"
#include "panels/automap/automap_state.h"
#include "tests/support/notify_capture.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  debug_level = 0;
  automap_lattice lattice;
  lattice.clear();
  automap_parse_map_text(reinterpret_cast<const char *>(data), size, lattice);

  vesk_automap_state state(size ? data[0] : 9);
  int half = static_cast<int>(size / 2);
  const char *text = reinterpret_cast<const char *>(data);
  state.submit_socket_data(text, half);
  state.submit_socket_data(text + half, static_cast<int>(size) - half);
  for (int i = 0; i < 64 && state.animation_tick(); i++) {
    if (i == 1 && size > 2) state.start_wall_bump(data[1] % 9);
  }
  state.hit_test(size ? data[size - 1] : 0, half);
  notify_capture_clear();
  return 0;
}
