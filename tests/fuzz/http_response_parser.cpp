// The HTTP message engine fed what a hostile peer could send: as a client after a GET or a
// HEAD, or as a server, the bytes cut into pieces at positions the input chooses.
#include <cstdint>
#include <cstring>

#include "sound/http/http_message_engine.h"
#include "tests/support/notify_capture.h"

namespace {
volatile char body_sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  int mode = data[0] % 3;
  size_t step = 1 + data[1] % 64;
  data += 2;
  size -= 2;
  vesk_http_data_processor_oline engine;
  engine.message_received = [](vesk_http_data_processor_oline *, void *) { return 1; };
  engine.message_complete = [](vesk_http_data_processor_oline *, void *, int) { return 1; };
  engine.content_data_received = [](vesk_http_data_processor_oline *, void *, const char *d,
                                    int n) {
    for (int i = 0; i < n; i++) body_sink = body_sink ^ d[i];
    return 1;
  };
  engine.connection_close = [](vesk_http_data_processor_oline *, void *) {};
  engine.content_body_get_tx_data = [](vesk_http_data_processor_oline *, void *, char *, int) {
    return -1;
  };
  char out[4096];
  if (mode == 0) engine.start_http_GET("host", "/path");
  if (mode == 1) engine.start_http_HEAD("host", "/path");
  while (engine.get_tx_data(out, sizeof out) > 0) {
  }
  size_t pos = 0;
  while (pos < size) {
    size_t n = size - pos < step ? size - pos : step;
    int r = engine.process_rx_data(reinterpret_cast<const char *>(data) + pos, static_cast<int>(n));
    while (engine.get_tx_data(out, sizeof out) > 0) {
    }
    if (r <= 0) break;
    pos += n;
  }
  engine.finish_partial_message();
  notify_capture_clear();
  return 0;
}
