// The update engine: mirrors a directory tree from a web server into a local directory, driven
// by file lists. One pass fetches the server's compressed list, compares each entry with the
// local manifest, downloads what is missing or differs into a temporary file, checks it (size,
// and the SHA-256 when the list's hash is one), renames it into place and records it in the
// manifest, which is saved at most every 10 seconds and at the end. An entry that fails takes
// away the directories that were made for it. Names in the exclude list are never touched, and
// remote names that would leave the destination directory or replace the engine's own files are
// refused, and so are those the system cannot name there (path or file name too long), before
// anything is fetched for them. A pass tells the first few refused names and then their count.
//
// Each file that cannot be fetched, checked or put in place is told once, with the reason (the
// system's error, what the web host did, or the sizes and checksums that differ), through
// failure_callback; the work file of the download is never left behind.
//
// One engine serves one pass on its caller's thread, which it blocks in its HTTP transfers. It
// reports only through the callbacks. A manifest that cannot be saved ends the pass (no further
// file is fetched) with UPDATER_MANIFEST_NOT_SAVED after the message, which names the file and
// the reason; the manifest file stays as it was (written whole or not at all), the files already
// installed stay, and the next pass tries again.
#pragma once

#include <string>

#include "foundation/pointer_array.h"
#include "sound/http/http_downloader.h"
#include "sound/update/file_manifest.h"
#include "sound/update/update_exclude_list.h"

// Result codes of run_update and update_files.
enum vesk_updater_result {
  UPDATER_OK = 0,
  UPDATER_NO_TEMPORARY_FILE = 1,
  UPDATER_NO_DESTINATION = 2,
  UPDATER_NO_MANIFEST = 3,
  UPDATER_FETCH_FAILED = 4,
  UPDATER_NOT_WRITABLE = 5,
  UPDATER_MANIFEST_NOT_SAVED = 6,
  UPDATER_EXCLUDE_LIST_UNREADABLE = 7,
};

// Seconds between manifest saves while files are installed.
constexpr int UPDATER_SAVE_INTERVAL_SECONDS = 10;
// Above this many loaded entries the "Checking %d files for updates..." line is written.
constexpr int UPDATER_CHECKING_LINE_ENTRIES = 100;

// The engine's own files beside the tree it mirrors, named relative to the destination: the
// lock that keeps two processes off one tree, the local manifest, the user's exclude list and
// the directory of the download in progress with that download.
constexpr const char *UPDATE_LOCK_FILE_NAME = "download.lck";
constexpr const char *UPDATE_MANIFEST_FILE_NAME = "update_manifest.lst";
constexpr const char *UPDATE_EXCLUDE_FILE_NAME = "update_exclude.lst";
constexpr const char *UPDATE_WORK_DIRECTORY_NAME = "tmp";
constexpr const char *UPDATE_TEMPORARY_FILE_NAME = "tmp/update.tmp";

// 1 when a name from the remote list stays inside the destination directory: not empty, not
// absolute, no empty, "." or ".." component, no backslash, no control byte.
int update_name_is_safe(const char *name);
// 1 when a name from the remote list is one of the engine's own files above or lies under one
// of them: installing it would replace the lock, the manifest, the user's list or the download
// in progress, or put a directory where one of them belongs. Compared byte for byte, as the
// file system compares names: meant for names that update_name_is_safe accepts, whose spelling
// is then the only one of their path.
int update_name_is_reserved(const char *name);

class vesk_updater {
 public:
  using file_progress_fn = void (*)(void *context, int received, int expected);
  using progress_fn = void (*)(void *context, double done, double total);
  using message_fn = void (*)(void *context, const char *text);
  using filter_fn = int (*)(const char *name);

  vesk_updater() = default;
  ~vesk_updater();
  vesk_updater(const vesk_updater &) = delete;
  vesk_updater &operator=(const vesk_updater &) = delete;

  // Each stores a copy of the path. 1 when the directory exists or was made (0700) and is
  // writable / the temporary file can be created (it is made and removed again); else 0.
  int set_destination_directory(const char *path);
  int set_temporary_file(const char *path);
  int check_temporary_file();
  int check_destination_directory();
  // Loads the local manifest and drops entries whose files are gone or changed size. 0 when the
  // file is missing or has a bad line (the entries before it stay).
  int load_manifest(const char *path);
  // 1 when the list was read, or nothing is at path (no name is excluded). 0 when something is
  // there that cannot be read (a folder, a named pipe, a file without read permission, a link
  // refused or leading nowhere): exclude_list_error then names the file and the reason, and
  // run_update makes no pass (UPDATER_EXCLUDE_LIST_UNREADABLE) after telling it.
  int load_exclude_list(const char *path);
  // One pass against server ("host" or "host:port"); a result code.
  int run_update(const char *server, const char *remote_root, const char *remote_list_name);

  int update_files(const char *server, const char *remote_root, vesk_pointer_array &selection);
  // Into the temporary file; a body larger than expected_size (when not negative) fails. On
  // failure *failure (when not null) says why.
  int download_file(const char *server, const char *remote_root, const char *name,
                    int expected_size, vesk_sha256_stream *digest, int *received,
                    std::string *failure = nullptr);
  int file_differs(const mzu_file_manifest_entry *remote);
  int should_download(const mzu_file_manifest_entry *remote);
  void save_manifest_if_due();
  void save_manifest_at_end();
  void report_progress();
  // Saves the manifest; on failure tells it and ends the pass's saving (manifest_save_error).
  void save_manifest();
  void manifest_save_failed(const std::string &reason);
  // Counts a refused name as a local error; the first LIST_REFUSALS_TOLD of the pass are told,
  // each by its beginning, and update_files ends with a line counting all of them.
  void refuse_name(const char *name, const char *why);
  // Tells a file that was not updated: "Unable to update file 'SHOWN' - WHY." through
  // failure_callback, or message_callback when none is set.
  void file_failed(const char *shown, const std::string &why);
  // A line of the files that were not updated, as file_failed sends it.
  void failure_line(const char *text);
  // Removes the download's work file, whatever is at its name (it is the engine's own name).
  void remove_work_file();
  static void download_progress_relay(void *context, int received, int expected);
  // Passes printf-style text to message_callback.
  void message(const char *format, ...) __attribute__((format(printf, 2, 3)));
  void mark_saved();

  update_exclude_list exclude_list;
  mzu_file_manifest manifest;
  char *manifest_path = nullptr;
  char *temporary_file_path = nullptr;
  char *destination_directory = nullptr;
  int unsaved_changes = 0;
  long last_save_time = 0;
  int verbose = 0;
  int delay_between_files_ms = 0;
  double current_file_bytes = 0;
  void *callback_context = nullptr;
  file_progress_fn file_progress_callback = nullptr;
  progress_fn progress_callback = nullptr;
  message_fn message_callback = nullptr;
  // The lines of the files that were not updated (file_failed, and the count of refused
  // names); null: message_callback.
  message_fn failure_callback = nullptr;
  filter_fn filter_callback = nullptr;
  int files_loaded = 0;
  int files_after_prune = 0;
  int remote_records = 0;
  int files_skipped = 0;
  int files_to_update = 0;
  int files_updated = 0;
  int download_failures = 0;
  int local_errors = 0;
  double total_bytes = 0;
  double bytes_done = 0;
  double progress_bytes = 0;
  double bytes_updated = 0;
  // Handed to every downloader: a transfer that receives nothing this long fails.
  int stall_limit_ms = HTTP_DOWNLOAD_STALL_LIMIT_MS;
  // Names of the remote list refused in this pass (unsafe, reserved, too long for the system).
  int names_refused = 0;
  // The message of a manifest that could not be saved in this pass, with the file and the
  // reason; empty while none failed.
  std::string manifest_save_error;
  // The reason alone.
  std::string manifest_save_reason;
  // Why check_temporary_file failed last: the folder and what is wrong with it, or the work
  // file's own reason.
  std::string temporary_file_reason;
  // Set by load_exclude_list for a list that is there but cannot be read: the line that tells
  // it, with the file and the reason; empty otherwise.
  std::string exclude_list_error;

 private:
  // The destination as check_destination_directory found it (O_PATH), -1 before.
  int destination_folder_ = -1;
  // The pass's server split into address host and port.
  char host_[256] = {};
  int port_ = 80;
};
