// Random game text through the tagged-text parser, cut into two packets at a position the input
// chooses, with the warning paths on for half of the inputs. Checks the limits of what reaches
// the receiver.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client_interface/recording_receiver.h"
#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "tests/support/notify_capture.h"
#include "tests/support/stdout_log_holder.h"

namespace {

class checking_receiver : public vesk_recording_receiver {
 public:
  void begin_rx_text_batch() override {}
  void end_rx_text_batch() override {}
  void output_rx_text(const char *bytes, int count) override {
    if (count <= 0 || count > telnet_protocol_parser::PENDING_TEXT_SIZE) abort();
    volatile char first = bytes[0], last = bytes[count - 1];
    (void)first;
    (void)last;
  }
  void process_tagged_data(const char *tag, const char *data, int length) override {
    if (strlen(tag) > static_cast<size_t>(telnet_protocol_parser::TAG_NAME_MAX)) abort();
    if (length < 0 || length > telnet_protocol_parser::TAG_DATA_MAX || data[length] != 0) abort();
  }
  void begin_hidden_input() override {}
  void end_hidden_input() override {}
  void ring_bell() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static int log_ready = open_log_on_null_device();
  (void)log_ready;
  if (size < 2) return 0;
  debug_level = (data[0] & 1) ? 2 : 1;
  size_t cut = data[1] % (size - 1);
  const char *text = reinterpret_cast<const char *>(data + 2);
  size_t length = size - 2;
  if (cut > length) cut = length;
  checking_receiver rx;
  // Copies sized exactly, so a read past the bytes given is caught.
  char *first = static_cast<char *>(malloc(cut ? cut : 1));
  char *second = static_cast<char *>(malloc(length - cut ? length - cut : 1));
  memcpy(first, text, cut);
  memcpy(second, text + cut, length - cut);
  rx.text_parser()->process_tagged_rx_text(first, static_cast<int>(cut));
  rx.text_parser()->process_tagged_rx_text(second, static_cast<int>(length - cut));
  rx.text_parser()->process_untagged_rx_text(second, static_cast<int>(length - cut));
  free(first);
  free(second);
  debug_level = 1;
  notify_capture_clear();
  return 0;
}
