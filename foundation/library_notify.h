// The one call through which every library component reports a diagnostic, and the sink behind it.
#pragma once

#include <atomic>

class vesk_string_buffer;

// Level bits of a diagnostic; a call may carry any combination.
enum notify_level {
  NOTIFY_HARDFAIL = 0x001,
  NOTIFY_SOFTFAIL = 0x002,
  NOTIFY_SANITY = 0x004,
  NOTIFY_PERF = 0x008,
  NOTIFY_FERR = 0x010,
  NOTIFY_FWARN = 0x020,
  NOTIFY_PERR = 0x040,
  NOTIFY_PWARN = 0x080,
  NOTIFY_INFO = 0x100,
  NOTIFY_DEBUG = 0x200,
};

// Ids of the components that report.
enum notify_module_id {
  NOTIFY_MODULE_VESK_CORE = 100,
  NOTIFY_MODULE_VESK_SOCKET = 101,
  NOTIFY_MODULE_VESK_HTTP = 102,
  NOTIFY_MODULE_VESK_SSL = 104,
  NOTIFY_MODULE_VESK_XML = 105,
  NOTIFY_MODULE_VESK_THREADS = 106,
  NOTIFY_MODULE_VESK_OGGDEC = 107,
  NOTIFY_MODULE_VESK_BULK_ALLOCATE = 108,
  NOTIFY_MODULE_VESK_SIGSAFE_LOGFILE = 109,
  NOTIFY_MODULE_VESK_HTTP_DOWNLOAD = 110,
  NOTIFY_MODULE_VESK_UPDATER = 111,
  NOTIFY_MODULE_VESK_RPC_BASIC_FRAMER = 200,
  NOTIFY_MODULE_VESK_RPC_PROTO_FRAMER = 201,
  NOTIFY_MODULE_VESK_RPC_AUTH_CHANNEL = 203,
  NOTIFY_MODULE_VESK_RPC_CHANNEL_INTERFACE = 204,
  NOTIFY_MODULE_VESK_SERVER_MAIN = 300,
  NOTIFY_MODULE_VESK_SERVER_SOCKET = 301,
  NOTIFY_MODULE_VESK_SERVER_RPC_SOCKET = 306,
  NOTIFY_MODULE_VESK_CLIENT_CONFIGDIR = 801,
  NOTIFY_MODULE_VESK_CLIENT_AUDIO_PLAYOUT = 802,
  NOTIFY_MODULE_VESK_RSALIB = 900,
};

// Defined by each program, never by the library: the client forwards to library_code_notify,
// the unit tests capture. Any thread may call it. text may be null.
void app_hook_library_notify(const char *text, int level, int module_id);

// The log sink: turns a diagnostic into a line of the global log file ("<module>.<levels> text",
// no time stamp). Never fails, allocates nothing on its normal path, any thread.
// Messages are written one at a time: one that another thread brings while a message is being
// written waits its turn and is written whole after it. A call that arrives on the same thread
// while that thread is writing a message (a diagnostic raised inside the sink, by a failing log
// write, or by a signal handler) writes "Warning in library_code_notify(), reentry lock
// violated.  String was:  " and the text as two time-stamped lines instead, without waiting. Bulk-pool messages (module 108) are deferred to the next main-loop
// pass; those with hardfail, softfail or sanity also get two immediate lines whatever the switches.
void library_code_notify(const char *text, int level, int module_id);

// Start-up before the log file is open. From this call on, the sink keeps what it is given
// (text, level bits and module, in order) instead of writing it, until the log is opened
// (open_logfile) or library_notify_release_held runs; at exit at the latest. The store is
// bounded (LIBRARY_NOTIFY_HELD_MESSAGES messages, LIBRARY_NOTIFY_HELD_TEXT bytes of text):
// messages beyond it are counted, and the count is written with the rest. Any thread.
void library_notify_hold_until_log_open();
// Writes every kept message into the log, in order, as the sink writes it ("<names> <text>"),
// and keeps no more. The echo switches apply, debug_level does not: nothing can have raised the
// level before the log opened, and what start-up said (the candidates of the configuration
// directory, say) belongs in the log. A log without a file opens itself on standard output.
// Nothing happens when nothing is held.
void library_notify_release_held();
constexpr int LIBRARY_NOTIFY_HELD_MESSAGES = 64;
constexpr int LIBRARY_NOTIFY_HELD_TEXT = 64 * 1024;

// Callback of the delayed event that carries a deferred bulk-pool message.
void library_code_notify_callback(const char *text, int level, int module_id);

// Appends the module's name (or "vesk_unknown") and ".<level>" for each set level bit.
void append_module_level_names(vesk_string_buffer &buffer, int level, int module_id);

// Whether a message with these level bits is shown under the echo switches and debug_level:
// info messages only above debug level 2, the others above 0. A program that shows library
// messages its own way (on standard error, say) asks this first.
int library_echo_wanted(int level);

// Applies library_echo_wanted, then writes "<names> <text>\n" raw into the log.
void library_code_echo(const char *names, const char *text, int level, int module_id);

// printf-style text (cut at 10239 characters) written raw into the log: no time stamp, no line
// feed added. Numbers are formatted in the C locale whatever locale the GUI set. The caller
// tests debug_level. Any thread.
void debug_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Each byte through debug_printf("%c") while debug_level > 1 ('.' for bytes outside 32..126,
// line feeds pass); then flushes stdio. Returns the flush's result.
int debug_dump_bytes(const unsigned char *data, int length);

void library_echo_on();
void library_echo_off();
void set_library_echo_mask(int mask);
// Deliberately empty: a place to stop a debugger after a reported invalid tag.
void library_debug_break();

// These three are set on the main-loop thread and read by every thread that writes the log.
// Verbosity, 1 at start: library messages are written above 0, info messages above 2.
extern std::atomic<int> debug_level;
// 1 at start; 0 silences every library message of the normal path.
extern std::atomic<int> library_echo_enabled;
// Level bits removed from every message before the echo test; 0 at start.
extern std::atomic<int> library_echo_mask;
// 1 while the sink writes one message on this thread.
extern thread_local std::atomic<int> library_notify_busy;
