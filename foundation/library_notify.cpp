#include "foundation/library_notify.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include <mutex>
#include <new>

#include "foundation/delayed_event.h"
#include "foundation/logfile.h"
#include "foundation/string_buffer.h"

std::atomic<int> debug_level{1};
std::atomic<int> library_echo_enabled{1};
std::atomic<int> library_echo_mask{0};
thread_local std::atomic<int> library_notify_busy{0};

namespace {

constexpr int DEBUG_PRINTF_BUFFER = 10240;
constexpr int BULK_POOL_FAILURE_BITS = NOTIFY_HARDFAIL | NOTIFY_SOFTFAIL | NOTIFY_SANITY;

const char *module_name(int module_id) {
  switch (module_id) {
    case NOTIFY_MODULE_VESK_CORE: return "vesk_core";
    case NOTIFY_MODULE_VESK_SOCKET: return "vesk_socket";
    case NOTIFY_MODULE_VESK_HTTP: return "vesk_http";
    case NOTIFY_MODULE_VESK_SSL: return "vesk_ssl";
    case NOTIFY_MODULE_VESK_XML: return "vesk_xml";
    case NOTIFY_MODULE_VESK_THREADS: return "vesk_threads";
    case NOTIFY_MODULE_VESK_OGGDEC: return "vesk_oggdec";
    case NOTIFY_MODULE_VESK_BULK_ALLOCATE: return "vesk_bulk_allocate";
    case NOTIFY_MODULE_VESK_SIGSAFE_LOGFILE: return "vesk_sigsafe_logfile";
    case NOTIFY_MODULE_VESK_HTTP_DOWNLOAD: return "vesk_http_download";
    case NOTIFY_MODULE_VESK_UPDATER: return "vesk_updater";
    case NOTIFY_MODULE_VESK_RPC_BASIC_FRAMER: return "vesk_rpc_basic_framer";
    case NOTIFY_MODULE_VESK_RPC_PROTO_FRAMER: return "vesk_rpc_proto_framer";
    case NOTIFY_MODULE_VESK_RPC_AUTH_CHANNEL: return "vesk_rpc_auth_channel";
    case NOTIFY_MODULE_VESK_RPC_CHANNEL_INTERFACE: return "vesk_rpc_channel_interface";
    case NOTIFY_MODULE_VESK_SERVER_MAIN: return "vesk_server_main";
    case NOTIFY_MODULE_VESK_SERVER_SOCKET: return "vesk_server_socket";
    case NOTIFY_MODULE_VESK_SERVER_RPC_SOCKET: return "vesk_server_rpc_socket";
    case NOTIFY_MODULE_VESK_CLIENT_CONFIGDIR: return "vesk_client_configdir";
    case NOTIFY_MODULE_VESK_CLIENT_AUDIO_PLAYOUT: return "vesk_client_audio_playout";
    case NOTIFY_MODULE_VESK_RSALIB: return "vesk_rsalib";
    default: return "vesk_unknown";
  }
}

const char *const level_names[] = {"hardfail", "softfail", "sanity", "perf", "ferr",
                                   "fwarn",    "perr",     "pwarn",  "info", "debug"};

// The GUI toolkit switches the process to the user's locale; the log stays in the C locale so
// that "3.012" never turns into "3,012".
locale_t c_locale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return locale;
}

void write_names_and_echo(const char *text, int level, int module_id) {
  vesk_fixed_string names;
  append_module_level_names(names, level, module_id);
  library_code_echo(names.data(), text, level, module_id);
}

// The echo switches alone, without the debug level.
int echo_switches_pass(int level) {
  return library_echo_enabled && (level & ~library_echo_mask) != 0;
}

// What the sink is given before the log file is open. Static storage, initialised as a
// constant: keeping a message costs no allocation, and the store works before any other static
// object is built.
struct held_message {
  int level;
  int module_id;
  int offset;  // into held_store::text; -1 for a null text
};

struct held_store {
  std::mutex lock;
  std::atomic<int> holding{0};
  held_message messages[LIBRARY_NOTIFY_HELD_MESSAGES] = {};
  int count = 0;
  int dropped = 0;
  int text_used = 0;
  char text[LIBRARY_NOTIFY_HELD_TEXT] = {};
};

held_store held;

// 1 when the message was taken into the store (or counted there as dropped).
int hold_message(const char *text, int level, int module_id) {
  if (!held.holding.load()) return 0;
  std::lock_guard<std::mutex> guard(held.lock);
  if (!held.holding.load()) return 0;
  const size_t length = text ? strlen(text) : 0;
  if (held.count == LIBRARY_NOTIFY_HELD_MESSAGES ||
      length + 1 > static_cast<size_t>(LIBRARY_NOTIFY_HELD_TEXT - held.text_used)) {
    held.dropped++;
    return 1;
  }
  held_message &message = held.messages[held.count++];
  message.level = level;
  message.module_id = module_id;
  message.offset = -1;
  if (text) {
    message.offset = held.text_used;
    memcpy(held.text + held.text_used, text, length + 1);
    held.text_used += static_cast<int>(length + 1);
  }
  return 1;
}

void release_held_at_exit() { library_notify_release_held(); }

}  // namespace

void library_notify_hold_until_log_open() {
  static std::once_flag at_exit;
  std::call_once(at_exit, [] { atexit(release_held_at_exit); });
  std::lock_guard<std::mutex> guard(held.lock);
  held.holding.store(1);
}

void library_notify_release_held() {
  // Checked before the lock: an exit after start-up never waits for it.
  if (!held.holding.load()) return;
  {
    std::lock_guard<std::mutex> guard(held.lock);
    if (!held.holding.exchange(0)) return;
  }
  // Nothing is added from here on: every later message takes the sink's normal path.
  for (int i = 0; i < held.count; i++) {
    const held_message &message = held.messages[i];
    if (!echo_switches_pass(message.level)) continue;
    vesk_fixed_string names;
    append_module_level_names(names, message.level, message.module_id);
    debug_printf("%s %s\n", names.data(),
                 message.offset < 0 ? "(null)" : held.text + message.offset);
  }
  if (held.dropped)
    debug_printf("library_code_notify - %d further messages of the start-up were not kept.\n",
                 held.dropped);
  std::lock_guard<std::mutex> guard(held.lock);
  held.count = 0;
  held.dropped = 0;
  held.text_used = 0;
}

void append_module_level_names(vesk_string_buffer &buffer, int level, int module_id) {
  buffer.append(module_name(module_id));
  for (int bit = 0; bit < 10; bit++) {
    if (!(level & (1 << bit))) continue;
    buffer.append_char('.');
    buffer.append(level_names[bit]);
  }
}

int library_echo_wanted(int level) {
  if (!echo_switches_pass(level)) return 0;
  if ((level & ~library_echo_mask) & NOTIFY_INFO) return debug_level > 2;
  return debug_level > 0;
}

void library_code_echo(const char *names, const char *text, int level, int module_id) {
  if (!library_echo_wanted(level)) return;
  debug_printf("%s %s\n", names ? names : "(null)", text ? text : "(null)");
}

void library_code_notify(const char *text, int level, int module_id) {
  // Tested before the lock, which this very thread may hold: a diagnostic raised while this
  // thread writes one (a failing log write) never waits for itself.
  if (library_notify_busy.load()) {
    logfile_write_line("Warning in library_code_notify(), reentry lock violated.  String was:  ");
    logfile_write_line(text ? text : "(null)");
    return;
  }
  library_notify_busy.store(1);
  {
    // The sink writes one message at a time, under the log's own lock: a message another thread
    // brings meanwhile waits its turn, and no open or close of the log comes in between.
    vesk_log_turn turn;
    if (module_id == NOTIFY_MODULE_VESK_BULK_ALLOCATE) {
      if (level & BULK_POOL_FAILURE_BITS) {
        logfile_write_tagged_line("bulk_alloc", text ? text : "(null)");
        logfile_write_line(
            "library_code_notify - Error in bulk allocator, system is probably going down.");
      }
      // The pools may be used from any thread: their note is written on the main-loop thread.
      vesk_event_base *event = new (std::nothrow) vesk_event_c1_i1_i2(
          library_code_notify_callback, text, level, NOTIFY_MODULE_VESK_BULK_ALLOCATE);
      if (event) vesk_post_delayed_event(event, 0);
    } else if (!hold_message(text, level, module_id)) {
      write_names_and_echo(text, level, module_id);
    }
  }
  library_notify_busy.store(0);
}

void library_code_notify_callback(const char *text, int level, int module_id) {
  // Runs on the main-loop thread. Marked as a message of the sink, so that a diagnostic its
  // writing raises takes the re-entry path; it waits its turn like one, unless this thread is
  // inside the sink already (then only the caller that set the flag clears it).
  const int was_busy = library_notify_busy.exchange(1);
  if (was_busy) {
    write_names_and_echo(text, level, module_id);
  } else {
    vesk_log_turn turn;
    write_names_and_echo(text, level, module_id);
  }
  library_notify_busy.store(was_busy);
}

void debug_printf(const char *format, ...) {
  char buffer[DEBUG_PRINTF_BUFFER];
  locale_t previous = uselocale(c_locale());
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  uselocale(previous);
  logfile_write(buffer);
}

int debug_dump_bytes(const unsigned char *data, int length) {
  for (int i = 0; data && i < length; i++) {
    if (debug_level <= 1) continue;
    unsigned char c = data[i];
    if (c != '\n' && (c < 32 || c > 126)) c = '.';
    debug_printf("%c", c);
  }
  return fflush(nullptr);
}

void library_echo_on() { library_echo_enabled = 1; }
void library_echo_off() { library_echo_enabled = 0; }
void set_library_echo_mask(int mask) { library_echo_mask = mask; }
void library_debug_break() {}
