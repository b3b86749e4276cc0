// The one call through which every library component reports a diagnostic, and the sink behind it.
#pragma once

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

// The log sink: turns a diagnostic into a line of the global log file.
void library_code_notify(const char *text, int level, int module_id);
