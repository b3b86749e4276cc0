#include "sound/update/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "foundation/clock.h"
#include "foundation/file_helpers.h"
#include "foundation/text_copy.h"
#include "foundation/whole_file.h"
#include "sound/http/sha256_stream.h"
#include "sound/update/remote_manifest_fetch.h"
#include "sound/update/web_host.h"

namespace {

// Hex digits of a SHA-256 hash text; other hash texts cannot be checked here.
constexpr int SHA256_HEX_LENGTH = 64;
constexpr int DIRECTORY_MODE = 0700;

// The name as a message shows it: control bytes as '?', and no longer than any path the system
// takes, so that a message's reason after it is never cut.
void append_shown_name(vesk_string_buffer &text, const char *name) {
  mzu_append_shown_name(text, vesk_shown_path(name).c_str());
}

// The offset of the '/' that ends the first directory of path, from name_start on, that is not
// there yet: it and every directory below it are the ones the entry's vesk_recursive_mkdir makes.
// -1 when all of them are there. Only a name that is surely absent counts as missing: one whose
// state cannot be read (too long, no permission) may be there, and the undo must never remove a
// directory it did not make.
int first_missing_directory(vesk_string_buffer &path, int name_start) {
  char *text = path.data();
  for (int i = name_start; text[i]; i++) {
    if (text[i] != '/') continue;
    struct stat st;
    text[i] = 0;
    const int missing = lstat(text, &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    text[i] = '/';
    if (missing) return i;
  }
  return -1;
}

// Undoes the directories of a failed entry: those from the one ending at made_from down,
// deepest first. rmdir only, so a directory that holds anything stays, and so do those above it.
// Below the point where a failed mkdir stopped there is nothing to remove (or no path the kernel
// takes whole), so those names are passed over.
void remove_made_directories(vesk_string_buffer &path, int made_from) {
  if (made_from < 0) return;
  char *text = path.data();
  for (int i = path.length() - 1; i >= made_from; i--) {
    if (text[i] != '/') continue;
    text[i] = 0;
    int removed = vesk_rmdir(text) == 0;
    int error = errno;
    text[i] = '/';
    if (!removed && error != ENOENT && error != ENAMETOOLONG) return;
  }
}

// Closes a folder's descriptor at the end of its scope.
class folder_holder {
 public:
  explicit folder_holder(int folder) : folder_(folder) {}
  ~folder_holder() {
    if (folder_ >= 0) close(folder_);
  }
  folder_holder(const folder_holder &) = delete;
  folder_holder &operator=(const folder_holder &) = delete;

 private:
  int folder_;
};

}  // namespace

int update_name_is_safe(const char *name) {
  if (!name || !*name || *name == '/') return 0;
  const char *component = name;
  for (const char *p = name;; p++) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == 0) {
      size_t length = p - component;
      if (length == 0) return 0;
      if (length == 1 && component[0] == '.') return 0;
      if (length == 2 && component[0] == '.' && component[1] == '.') return 0;
      if (c == 0) return 1;
      component = p + 1;
      continue;
    }
    if (c == '\\' || c < 32 || c == 127) return 0;
  }
}

int update_name_is_reserved(const char *name) {
  if (!name) return 0;
  size_t first = strcspn(name, "/");
  static const char *const own_names[] = {UPDATE_LOCK_FILE_NAME, UPDATE_MANIFEST_FILE_NAME,
                                          UPDATE_EXCLUDE_FILE_NAME, UPDATE_WORK_DIRECTORY_NAME};
  for (const char *own : own_names)
    if (strlen(own) == first && strncmp(name, own, first) == 0) return 1;
  return 0;
}

vesk_updater::~vesk_updater() {
  free_and_null(&manifest_path);
  free_and_null(&temporary_file_path);
  free_and_null(&destination_directory);
  if (destination_folder_ >= 0) close(destination_folder_);
}

void vesk_updater::message(const char *format, ...) {
  if (!message_callback) return;
  char text[vesk_fixed_string::CAPACITY + 1];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  message_callback(callback_context, text);
}

int vesk_updater::set_destination_directory(const char *path) {
  replace_string(&destination_directory, path);
  return check_destination_directory();
}

int vesk_updater::check_destination_directory() {
  if (destination_folder_ >= 0) close(destination_folder_);
  destination_folder_ = -1;
  if (!destination_directory) return 0;
  // The very folder checked is the one files are installed in, below it by descriptor.
  destination_folder_ =
      vesk_open_checked_writeable_directory(destination_directory, DIRECTORY_MODE, nullptr);
  return destination_folder_ >= 0;
}

int vesk_updater::set_temporary_file(const char *path) {
  replace_string(&temporary_file_path, path);
  return check_temporary_file();
}

int vesk_updater::check_temporary_file() {
  temporary_file_reason.clear();
  if (!temporary_file_path) {
    temporary_file_reason = "no temporary file set";
    return 0;
  }
  // Its folder is held to the soundpack's own rules (made when missing, never another user's
  // link nor a folder others may write on the way); what is wrong is said with the folder.
  std::string folder(temporary_file_path);
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? std::string() : folder.substr(0, slash + 1);
  vesk_fixed_string why;
  if (!folder.empty() &&
      !vesk_create_and_check_writeable_directory(folder.c_str(), DIRECTORY_MODE, nullptr, &why)) {
    temporary_file_reason = "its folder " + vesk_shown_path(folder.c_str()) + ": " + why.data();
    return 0;
  }
  // Made anew as a download makes it, empty: what is at the name is replaced, never followed.
  // Then removed again: the check leaves no file behind, nor whatever was left at the name.
  vesk_whole_file file;
  std::string error;
  if (!file.open(temporary_file_path, VESK_ORDINARY_FILE_MODE, vesk_whole_file_rule::renew,
                 error) ||
      !file.commit(error)) {
    temporary_file_reason = file.reason();
    return 0;
  }
  remove_work_file();
  return 1;
}

void vesk_updater::remove_work_file() {
  if (temporary_file_path) vesk_unlink(temporary_file_path);
}

int vesk_updater::load_manifest(const char *path) {
  replace_string(&manifest_path, path);
  int loaded = manifest.load_file(path);
  if (loaded < 0) return 0;
  if (verbose)
    message("Loaded %d entries from current manifest file '%s'.", loaded, path);
  if (loaded > UPDATER_CHECKING_LINE_ENTRIES) message("Checking %d files for updates...", loaded);
  files_loaded = loaded;
  int left = manifest.drop_missing_files(destination_directory ? destination_directory : "");
  if (left != loaded && verbose) message("Some files were deleted.  Only %d entries remain.", left);
  files_after_prune = left;
  return 1;
}

int vesk_updater::load_exclude_list(const char *path) {
  std::string why;
  int error = 0;
  int loaded = exclude_list.load_file(path, &why, &error);
  // No list is the player's choice of none. One that is there but cannot be read holds names
  // the player wants kept, which are not known now: the pass is not made.
  if (loaded < 0 && error == ENOENT) return 1;
  if (loaded < 0) {
    vesk_fixed_string text("Error - unable to read exclude list file.  Bailing out.  File '");
    append_shown_name(text, path ? path : "(null)");
    text.append("': ");
    text.append(why.c_str());
    text.append(".");
    exclude_list_error = text.data();
    return 0;
  }
  if (verbose)
    message("Loaded %d entries from current exclude manifest file '%s'.", loaded, path);
  return 1;
}

int vesk_updater::file_differs(const mzu_file_manifest_entry *remote) {
  const mzu_file_manifest_entry *local = manifest.find(remote);
  if (!local) {
    if (verbose) message("File '%s' missing, should update.", remote->name);
    return 1;
  }
  if (local->size == remote->size && strcmp(local->hash, remote->hash) == 0) return 0;
  if (verbose) {
    message("Expected %8d, %s", remote->size, remote->hash);
    message("Previous %8d, %s - file '%s'", local->size, local->hash, local->name);
  }
  return 1;
}

void vesk_updater::refuse_name(const char *name, const char *why) {
  local_errors++;
  if (++names_refused > LIST_REFUSALS_TOLD) return;
  vesk_fixed_string shown;
  mzu_append_shown_name(shown, vesk_shown_beginning(name, LIST_REFUSAL_SHOWN_LENGTH).c_str());
  file_failed(shown.data(), why);
}

void vesk_updater::file_failed(const char *shown, const std::string &why) {
  vesk_fixed_string text("Unable to update file '");
  text.append(shown);
  text.append("' - ");
  text.append(why.c_str());
  text.append(".");
  failure_line(text.data());
}

void vesk_updater::failure_line(const char *text) {
  message_fn tell = failure_callback ? failure_callback : message_callback;
  if (tell) tell(callback_context, text);
}

int vesk_updater::should_download(const mzu_file_manifest_entry *remote) {
  if (!file_differs(remote)) return 0;
  return filter_callback ? filter_callback(remote->name) : 1;
}

void vesk_updater::mark_saved() {
  unsaved_changes = 0;
  last_save_time = vesk_gettimeofday_seconds();
}

void vesk_updater::manifest_save_failed(const std::string &reason) {
  manifest_save_reason = reason;
  vesk_fixed_string text("Error - unable to save manifest file.  Bailing out.  File '");
  text.append(manifest_path ? manifest_path : "(null)");
  text.append("': ");
  text.append(reason.c_str());
  text.append(".");
  manifest_save_error = text.data();
  message("%s", text.data());
}

void vesk_updater::save_manifest() {
  std::string reason;
  if (!manifest_path || !manifest.save_file(manifest_path, &reason))
    manifest_save_failed(manifest_path ? reason : "no manifest filename set");
}

void vesk_updater::save_manifest_if_due() {
  long now = vesk_gettimeofday_seconds();
  if (!unsaved_changes) {
    last_save_time = now;
    return;
  }
  if (last_save_time + UPDATER_SAVE_INTERVAL_SECONDS >= now) return;
  // One failed save ends the pass: the rest of it saves nothing more.
  if (!manifest_save_error.empty()) return;
  if (verbose) message("Saving file manifest.");
  save_manifest();
  unsaved_changes = 0;
  last_save_time = now;
}

void vesk_updater::save_manifest_at_end() {
  if (!unsaved_changes || !manifest_save_error.empty()) return;
  if (verbose) message("Saving file manifest due to completion.");
  save_manifest();
  mark_saved();
}

void vesk_updater::report_progress() {
  save_manifest_if_due();
  progress_bytes = bytes_done + current_file_bytes;
  if (progress_callback) progress_callback(callback_context, progress_bytes, total_bytes);
}

void vesk_updater::download_progress_relay(void *context, int received, int expected) {
  auto *self = static_cast<vesk_updater *>(context);
  if (self->file_progress_callback)
    self->file_progress_callback(self->callback_context, received, expected);
  if (received == expected) {
    self->current_file_bytes = 0;
    return;
  }
  self->current_file_bytes = received;
  self->report_progress();
}

int vesk_updater::download_file(const char *server, const char *remote_root, const char *name,
                                int expected_size, vesk_sha256_stream *digest, int *received,
                                std::string *failure) {
  vesk_http_downloader downloader;
  // A failed file is told once, by update_files, with the downloader's reason.
  downloader.report_failures = 0;
  downloader.set_connection(host_, port_, 0);
  downloader.progress_callback = download_progress_relay;
  downloader.callback_context = this;
  downloader.stall_limit_ms = stall_limit_ms;
  downloader.body_digest = digest;
  downloader.max_body_bytes = expected_size;
  vesk_fixed_string path(remote_root);
  if (name[0] != '/') path.append("/");
  path.append(name);
  if (verbose) message("Starting download of file '%s'.", path.data());
  int ok = downloader.download(server, path.data(), temporary_file_path);
  *received = downloader.received_bytes;
  if (failure) *failure = downloader.failure_reason;
  return ok;
}

int vesk_updater::update_files(const char *server, const char *remote_root,
                               vesk_pointer_array &selection) {
  if (!temporary_file_path) return UPDATER_NO_TEMPORARY_FILE;
  if (!check_temporary_file()) {
    vesk_fixed_string text("Temporary file unwriteable.  File '");
    append_shown_name(text, temporary_file_path);
    text.append("': ");
    text.append(temporary_file_reason.c_str());
    text.append(".");
    failure_line(text.data());
    return UPDATER_NOT_WRITABLE;
  }
  if (!destination_directory) return UPDATER_NO_DESTINATION;
  if (!check_destination_directory()) {
    message("Download base path appears to be unwriteable.");
    return UPDATER_NOT_WRITABLE;
  }
  for (int i = 0; i < selection.count(); i++)
    total_bytes += static_cast<mzu_file_manifest_entry *>(selection[i])->size;
  files_to_update = selection.count();
  mark_saved();

  // A manifest that could not be saved ends the pass: what it would install is fetched again.
  for (int i = 0; i < selection.count() && manifest_save_error.empty(); i++) {
    auto *entry = static_cast<mzu_file_manifest_entry *>(selection[i]);
    vesk_fixed_string shown;
    append_shown_name(shown, entry->name);
    // Spelled as vesk_recursive_mkdir names the directories it makes (the destination may end
    // in '/', as the soundpack's does), so that the undo below names the very same ones: a
    // longer spelling of one of them can be past the kernel's limit when the directory is not.
    // A name that is used is safe, with no separator runs of its own.
    vesk_fixed_string local;
    vesk_append_directory_spelling(local, destination_directory);
    if (local.length() && local.data()[local.length() - 1] != '/') local.append("/");
    const int name_start = local.length();
    if (verbose) message("Updating file '%s'.", shown.data());
    const char *refusal = !update_name_is_safe(entry->name)       ? "unsafe file name"
                          : update_name_is_reserved(entry->name) ? "reserved file name"
                          // A path that would not fit the text it is built in is far longer
                          // than the system takes.
                          : local.length() + strlen(entry->name) >= size_t(local.capacity())
                              ? "file name too long"
                              : nullptr;
    if (refusal) {
      refuse_name(entry->name, refusal);
      continue;
    }
    local.append(entry->name);
    // The directories made for this entry go again when it fails; those there before stay.
    const int made_from = first_missing_directory(local, name_start);
    // Made and entered one at a time by descriptor from the soundpack folder checked, so that a
    // link put on the way (another user's, to a folder of theirs) is refused, never made or
    // installed through. A path longer than the system takes names no file that could be found
    // again: nothing is made for it.
    const char *base_name = strrchr(entry->name, '/');
    std::string why;
    int entry_folder = -1;
    if (base_name && size_t(name_start + (base_name - entry->name)) > VESK_LONGEST_PATH)
      why = strerror(ENAMETOOLONG);
    else if (base_name)
      entry_folder = vesk_make_directories_at(
          destination_folder_, std::string(entry->name, size_t(base_name - entry->name)).c_str(),
          DIRECTORY_MODE, why);
    else
      entry_folder = dup(destination_folder_);
    if (entry_folder < 0) {
      if (why.empty()) why = strerror(errno);
      file_failed(shown.data(), "cannot create directory: " + why);
      remove_made_directories(local, made_from);
      local_errors++;
      continue;
    }
    folder_holder held_folder(entry_folder);
    base_name = base_name ? base_name + 1 : entry->name;
    // A file the system cannot name (the whole path, or its own name, too long) could never be
    // installed nor listed: fetched, it would be fetched again on every pass.
    struct stat st;
    if (lstat(local.data(), &st) != 0 && errno == ENAMETOOLONG) {
      refuse_name(entry->name, "file name too long");
      remove_made_directories(local, made_from);
      continue;
    }
    vesk_sha256_stream digest;
    int received = 0;
    std::string failure;
    int ok = download_file(server, remote_root, entry->name, entry->size, &digest, &received,
                           &failure);
    bytes_done += entry->size;
    if (verbose) message("Received %10.0f / %10.0f bytes.", bytes_done, total_bytes);
    if (ok) {
      // What arrived must be the file the list names; a hash of SHA-256 length is checked.
      std::string mismatch;
      if (received != entry->size) {
        mismatch = std::to_string(received) + " bytes arrived where " +
                   std::to_string(entry->size) + " are listed";
      } else if (strlen(entry->hash) == SHA256_HEX_LENGTH) {
        vesk_fixed_string hex;
        if (!digest.append_hex(hex))
          mismatch = "its SHA-256 could not be computed";
        else if (strcmp(hex.data(), entry->hash) != 0) {
          vesk_fixed_string listed;
          mzu_append_shown_name(listed, entry->hash);
          mismatch = std::string("its SHA-256 is ") + hex.data() + " where " + listed.data() +
                     " is listed";
        }
      }
      if (!mismatch.empty()) {
        file_failed(shown.data(), "downloaded file does not match its checksum: " + mismatch);
        remove_work_file();
        remove_made_directories(local, made_from);
        download_failures++;
        continue;
      }
    }
    if (!ok) {
      file_failed(shown.data(), "download failed: " + failure);
      // A body kept after a read that failed at its very end is no file of the list's either.
      remove_work_file();
      remove_made_directories(local, made_from);
      download_failures++;
    } else if (renameat(AT_FDCWD, temporary_file_path, entry_folder, base_name) != 0) {
      // rename replaces the old version in one step, so the real name never holds a partial
      // file and is never missing in between.
      file_failed(shown.data(), std::string("cannot write new version: ") + strerror(errno));
      remove_work_file();
      remove_made_directories(local, made_from);
      local_errors++;
    } else {
      manifest.add_or_update(entry);
      files_updated++;
      unsaved_changes = 1;
      bytes_updated += entry->size;
      report_progress();
    }
    if (delay_between_files_ms > 0) vesk_sleep_ms(delay_between_files_ms);
  }
  // The count stands for the refused names beyond those told: it is told as they are.
  if (names_refused > 0)
    failure_line(("File names refused: " + std::to_string(names_refused) + " in all.").c_str());
  save_manifest_at_end();
  return manifest_save_error.empty() ? UPDATER_OK : UPDATER_MANIFEST_NOT_SAVED;
}

int vesk_updater::run_update(const char *server, const char *remote_root,
                             const char *remote_list_name) {
  if (!manifest_path) {
    message("No manifest filename set.");
    return UPDATER_NO_MANIFEST;
  }
  if (!temporary_file_path) {
    message("No temporary download filename set.");
    return UPDATER_NO_TEMPORARY_FILE;
  }
  if (!destination_directory) {
    message("No destination path set to store downloaded files.");
    return UPDATER_NO_DESTINATION;
  }
  if (!exclude_list_error.empty()) {
    failure_line(exclude_list_error.c_str());
    return UPDATER_EXCLUDE_LIST_UNREADABLE;
  }
  const char *list_name = remote_list_name ? remote_list_name : "";
  if (!split_web_authority(server, host_, sizeof host_, &port_)) {
    message("Error fetching update file '%s' from remote server, aborting update.", list_name);
    return UPDATER_FETCH_FAILED;
  }
  vesk_fixed_string path(remote_root);
  path.append("/");
  path.append(list_name);
  http_fetch_remote_manifest_data fetcher;
  fetcher.progress = file_progress_callback;
  fetcher.progress_context = callback_context;
  fetcher.stall_limit_ms = stall_limit_ms;
  int records = fetcher.fetch(server, host_, port_, path.data());
  if (records < 0) {
    message("Error fetching update file '%s' from remote server, aborting update.", list_name);
    return UPDATER_FETCH_FAILED;
  }
  remote_records = records;
  if (verbose) message("Retrieved %d records from remote server.", records);

  vesk_pointer_array selection;
  for (mzu_file_manifest_entry *e = fetcher.entries; e; e = e->next) {
    if (exclude_list.contains(e->name)) {
      vesk_fixed_string shown;
      append_shown_name(shown, e->name);
      message("Skipping file '%s'.", shown.data());
      files_skipped++;
    } else if (should_download(e)) {
      selection.push(e);
    }
  }
  files_to_update = selection.count();
  if (files_to_update == 0) {
    if (verbose) message("Everything appears to be up to date already.");
    return UPDATER_OK;
  }
  if (files_to_update == 1)
    message("One file to update.");
  else
    message("%d files to update.", files_to_update);
  return update_files(server, remote_root, selection);
}
