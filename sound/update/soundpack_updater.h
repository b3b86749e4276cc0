// Keeps the soundpack tree in the configuration directory in step with the copy on the game's
// web host. A detached "soundpack updater" thread runs one update pass (updater.h)
// initial_delay_ms after start, then every success_delay_seconds, or retry_delay_seconds after
// a pass that failed. Its only products are the files in the soundpack directory and log lines
// (debug_printf, each above its debug_level threshold); the GUI thread never waits for it.
//
// A pass that cannot save the soundpack's manifest fails (and the next comes retry_delay_seconds
// later): its message, with the file and the reason, goes to the log at every debug level above
// 0, and the player is told once through manifest_notice, which runs on the main-loop thread (a
// delayed event), and told again only after a pass has saved the manifest since. Each file a
// pass could not fetch, check or put in place is told in one line with its reason at every debug
// level above 0 (failure_callback), whatever else of the pass is written only above 2.
//
// Ownership: the owner creates the object with new, configures it and calls start; from then
// on the thread owns it and deletes it when it ends. request_stop is the owner's last access;
// it wakes a sleeping thread at once, and a thread in a pass ends after that pass.
//
// Files in the soundpack directory: "download.lck" (the lock that keeps two processes from
// updating one tree at once), "update_manifest.lst", "update_exclude.lst" (the user's) and
// "tmp/update.tmp". A link at the lock file is never followed: it is refused (with its reason in
// the log, and no pass is made). The manifest and the user's list are read, and the manifest
// saved, where a link of the player's own leads, another user's link refused
// (foundation/whole_file.h, rule replace); the download is made anew at its name, whatever is
// there (rule renew).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "sound/http/http_downloader.h"

class vesk_soundpack;
class vesk_updater;

// Tells the player that the manifest at path (as the updater names it) could not be saved, and
// why. Runs on the main-loop thread.
using vesk_manifest_notice_fn = void (*)(const char *path, const char *reason);

class vesk_soundpack_updater {
 public:
  vesk_soundpack_updater() = default;
  ~vesk_soundpack_updater();
  vesk_soundpack_updater(const vesk_soundpack_updater &) = delete;
  vesk_soundpack_updater &operator=(const vesk_soundpack_updater &) = delete;

  // Refused while running. The path gets a trailing '/', the root a leading one.
  void set_local_soundpack_path(const char *path);
  // server: the web host, "host" or "host:port".
  void set_remote_host_parameters(const char *server, const char *root, const char *manifest_name);
  // Starts the thread; 1, or 0 when already running or the thread cannot be made.
  int start();
  void set_last_progress_time();
  // Sets stop_requested and wakes the thread's sleep. Any thread; once it has returned the
  // object may already be gone.
  void request_stop();

  // The thread body; deletes the object at its end.
  void thread_main();
  // One pass; 1 success, 0 failure.
  int run_update(const char *server, const char *root, const char *manifest_name,
                 const char *destination, const char *local_manifest, const char *exclude_list,
                 const char *temporary_file);

  // How many updater threads have been started and not yet ended, their objects deleted. Any
  // thread; tests wait for 0 before they take away what a thread may still use (the log).
  static int threads_running();

  static void message_callback(void *context, const char *text);
  static void failure_callback(void *context, const char *text);
  static void progress_callback(void *context, double done, double total);
  static void file_progress_callback(void *context, int received, int expected);

  int running = 0;
  std::atomic<int> stop_requested{0};
  long last_progress_time = 0;
  int initial_delay_ms = 5000;
  int retry_delay_seconds = 600;
  int success_delay_seconds = 21600;
  int verbose = 0;
  char *local_soundpack_path = nullptr;
  char *server_name = nullptr;
  char *remote_root = nullptr;
  char *remote_manifest_name = nullptr;
  // Handed to each pass's engine.
  int stall_limit_ms = HTTP_DOWNLOAD_STALL_LIMIT_MS;
  // Set before start; null tells no one.
  vesk_manifest_notice_fn manifest_notice = nullptr;
  // The thread's own: 1 once the player was told of a manifest that could not be saved, until a
  // pass saves it.
  int manifest_failure_told = 0;

 private:
  // Waits the time out, or less when a stop is requested; an idle client so has no wake-ups of
  // this thread between passes.
  void sleep_unless_stopped(int64_t milliseconds);
  // A pass whose manifest could not be saved: the log line, and the player told when not yet.
  void tell_manifest_failure(const vesk_updater &engine, const char *local_manifest);

  std::mutex sleep_lock;
  std::condition_variable sleep_wake;
};

// Remote root and list name of the game's soundpack on its web host.
constexpr const char *SOUNDPACK_REMOTE_ROOT = "soundpack";
constexpr const char *SOUNDPACK_REMOTE_LIST = "file_manifest_audio.txt.gz";

// The client's updater, started through the soundpack (vesk_soundpack::start_updater): its
// base path + "/soundpack" kept in step with the web host (QUELLMOOR_WEB_HOST or the built-in
// one, web_host.h), verbose 0, the player told through notice. 0 without a base path, without a
// usable web host (nothing is started then) or when it could not be started.
int start_client_soundpack_updater(vesk_soundpack &soundpack, vesk_manifest_notice_fn notice);
