/*
 * Runs the background thread that repeats update passes until it is told to stop. The owner sets
 * paths and host and calls start; thread_main then takes the lock file, calls run_update and
 * sleeps for a time that depends on the result. run_update gives each pass a new vesk_updater,
 * whose reports the static callbacks turn into log lines. The thread reads the settings without a
 * lock, which is why the setters refuse once running is set. A stop request reaches it through
 * stop_requested, sleep_lock and sleep_wake.
 */
#include "sound/update/soundpack_updater.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "foundation/clock.h"
#include "foundation/delayed_event.h"
#include "foundation/file_helpers.h"
#include "foundation/host_port.h"
#include "foundation/library_notify.h"
#include "foundation/regular_file.h"
#include "foundation/string_buffer.h"
#include "foundation/text_copy.h"
#include "foundation/thread.h"
#include "sound/audio/soundpack.h"
#include "sound/update/updater.h"
#include "sound/update/web_host.h"

namespace {

std::atomic<int> running_threads{0};

void *updater_thread(void *argument) {
  static_cast<vesk_soundpack_updater *>(argument)->thread_main();
  // thread_main has deleted the object by now, so just the file-wide counter is touched; a count
  // of 0 therefore means that the objects are gone too.
  running_threads--;
  return nullptr;
}

// Heap copies of a directory text that end in '/' (a local path) or begin with one (a remote
// root).
char *copy_with_trailing_slash(const char *text) {
  vesk_fixed_string copy(text);
  // An empty text becomes "/", "a/b" becomes "a/b/", and "a/b/" stays as it is.
  if (copy.length() == 0 || copy.data()[copy.length() - 1] != '/') copy.append("/");
  return safe_strdup(copy.data());
}

char *copy_with_leading_slash(const char *text) {
  vesk_fixed_string copy;
  if (text[0] != '/') copy.append("/");
  copy.append(text);
  return safe_strdup(copy.data());
}

}  // namespace

vesk_soundpack_updater::~vesk_soundpack_updater() {
  free_and_null(&local_soundpack_path);
  free_and_null(&server_name);
  free_and_null(&remote_root);
  free_and_null(&remote_manifest_name);
}

void vesk_soundpack_updater::set_local_soundpack_path(const char *path) {
  if (running) {
    if (debug_level > 0)
      debug_printf(
          "Error in vesk_soundpack_updater::set_local_soundpack_path(), cannot change config "
          "while updater is running.\n");
    return;
  }
  if (!path) {
    if (debug_level > 0)
      debug_printf("Error in vesk_soundpack_updater::set_local_soundpack_path(), null path.\n");
    return;
  }
  free_and_null(&local_soundpack_path);
  local_soundpack_path = copy_with_trailing_slash(path);
}

void vesk_soundpack_updater::set_remote_host_parameters(const char *server, const char *root,
                                                        const char *manifest_name) {
  // All checks come before the first change, so a refused call leaves the three settings as they
  // were, not a mix of old and new.
  const char *error = nullptr;
  if (running)
    error =
        "Error in vesk_soundpack_updater::set_remote_host_parameters(), cannot change config "
        "while updater is running.\n";
  else if (!server)
    error = "Error in vesk_soundpack_updater::set_remote_host_parameters(), null hostname.\n";
  else if (!root)
    error = "Error in vesk_soundpack_updater::set_remote_host_parameters(), null path.\n";
  else if (!manifest_name)
    error =
        "Error in vesk_soundpack_updater::set_remote_host_parameters(), null manifest "
        "filename.\n";
  if (error) {
    if (debug_level > 0) debug_printf("%s", error);
    return;
  }
  replace_string(&server_name, server);
  free_and_null(&remote_root);
  remote_root = copy_with_leading_slash(root);
  replace_string(&remote_manifest_name, manifest_name);
}

int vesk_soundpack_updater::start() {
  if (running) {
    if (debug_level > 0)
      debug_printf("Error in vesk_soundpack_updater::start(), this updater is already running.\n");
    return 0;
  }
  // Flag and counter are set before the thread exists, because it may run, and even delete this
  // object, before vesk_thread_create returns. For the same reason no member is touched after a
  // success; a failed creation undoes both.
  running = 1;
  running_threads++;
  if (!vesk_thread_create("soundpack updater", updater_thread, this)) {
    running_threads--;
    running = 0;
    if (debug_level > 0)
      debug_printf("Error in vesk_soundpack::start(), unable to create downloader thread.\n");
    return 0;
  }
  return 1;
}

int vesk_soundpack_updater::threads_running() { return running_threads.load(); }

void vesk_soundpack_updater::set_last_progress_time() {
  last_progress_time = vesk_gettimeofday_seconds();
}

void vesk_soundpack_updater::request_stop() {
  // Set and signalled under the lock: the thread takes the lock before it deletes the object, so
  // the object outlives this call.
  std::lock_guard<std::mutex> hold(sleep_lock);
  stop_requested = 1;
  sleep_wake.notify_all();
}

void vesk_soundpack_updater::sleep_unless_stopped(int64_t milliseconds) {
  if (milliseconds <= 0) return;
  std::unique_lock<std::mutex> hold(sleep_lock);
  // The condition is tested before the first wait, so a stop requested earlier ends the sleep at
  // once, and a wake-up without a request goes back to waiting for the remaining time.
  sleep_wake.wait_for(hold, std::chrono::milliseconds(milliseconds),
                      [this] { return stop_requested != 0; });
}

void vesk_soundpack_updater::thread_main() {
  sleep_unless_stopped(initial_delay_ms);
  while (!stop_requested) {
    // The short delay is assumed and a successful pass replaces it. With the defaults, an
    // unwritable directory, a held lock or a failed pass is tried again after 600 seconds, a
    // success followed up after 21600.
    int delay = retry_delay_seconds;
    const char *base = local_soundpack_path ? local_soundpack_path : "";
    vesk_fixed_string why;
    if (!vesk_create_and_check_writeable_directory(base, 0700, nullptr, &why)) {
      // The player needs the reason (a folder made read-only, one on the way missing) to mend it.
      if (debug_level > 0)
        debug_printf("Unable to create soundpack directory '%s'.  Reason:  %s.\n", base,
                     why.data());
    } else {
      vesk_fixed_string lock_path(base);
      lock_path.append(UPDATE_LOCK_FILE_NAME);
      int lock = vesk_lock_file(lock_path.data());
      // errno is kept at once, before later calls can change it. EACCES and EAGAIN are taken as a
      // lock held elsewhere; EINVAL gets its own text instead of strerror's.
      const int refusal = lock < 0 ? errno : 0;
      if (lock < 0 && (refusal == EACCES || refusal == EAGAIN)) {
        if (debug_level > 1) debug_printf("Soundpack update already in progress, doing nothing.\n");
      } else if (lock < 0) {
        // A lock file that cannot be used (a link or a pipe put in its place, ...) is never
        // followed or waited on; the pass is not made while it is there.
        if (debug_level > 0)
          debug_printf("Unable to use soundpack lock file '%s': %s.\n", lock_path.data(),
                       refusal == EINVAL ? VESK_NOT_A_REGULAR_FILE : strerror(refusal));
      } else {
        vesk_fixed_string manifest_path(base);
        manifest_path.append(UPDATE_MANIFEST_FILE_NAME);
        vesk_fixed_string exclude_path(base);
        exclude_path.append(UPDATE_EXCLUDE_FILE_NAME);
        vesk_fixed_string temporary_path(base);
        temporary_path.append(UPDATE_TEMPORARY_FILE_NAME);
        if (run_update(server_name, remote_root, remote_manifest_name, base, manifest_path.data(),
                       exclude_path.data(), temporary_path.data())) {
          delay = success_delay_seconds;
          if (debug_level > 2)
            debug_printf("Soundpack update success, sleeping %d seconds.\n", delay);
        } else if (debug_level > 0) {
          debug_printf("Soundpack update failed?  Trying again in ten minutes.\n");
        }
        // Released before the sleep, after success and failure alike, so that another process can
        // make a pass in the meantime.
        vesk_unlock_file(lock);
      }
    }
    if (stop_requested) break;
    // Widened before multiplying: 21600 seconds give 21600000 ms, but an int product would
    // overflow from 2147484 seconds on.
    sleep_unless_stopped(int64_t(delay) * 1000);
  }
  if (debug_level > 2) debug_printf("Soundpack updater destruct requested.\n");
  // A request_stop that set the flag may still be signalling; it is done once the lock is free.
  { std::lock_guard<std::mutex> wait_for_requester(sleep_lock); }
  // The block above has let go of the mutex, which is destroyed with the object. No member may be
  // used after this line.
  delete this;
}

int vesk_soundpack_updater::run_update(const char *server, const char *root,
                                       const char *manifest_name, const char *destination,
                                       const char *local_manifest, const char *exclude_list,
                                       const char *temporary_file) {
  if (verbose > 0 && debug_level > 2) {
    debug_printf("Filesystem updater -------\n");
    debug_printf("Server name:       %s\n", server);
    debug_printf("Root path:         %s\n", root);
    debug_printf("Remote file list:  %s\n", manifest_name);
    debug_printf("Destination path:  %s\n", destination);
    debug_printf("Local manifest:    %s\n", local_manifest);
    debug_printf("Local ignore list: %s\n", exclude_list);
    debug_printf("Temporary file:    %s\n", temporary_file);
  }
  vesk_updater engine;
  engine.verbose = verbose;
  engine.message_callback = message_callback;
  engine.failure_callback = failure_callback;
  engine.callback_context = nullptr;
  engine.stall_limit_ms = stall_limit_ms;
  if (!engine.set_destination_directory(destination)) {
    if (debug_level > 2)
      debug_printf("Unable to access destination directory '%s', aborting update.\n", destination);
    return 0;
  }
  if (!engine.set_temporary_file(temporary_file)) {
    // Every pass fails until the player mends it: the file and what is wrong are told.
    if (debug_level > 0)
      debug_printf("Unable to access temporary download file '%s', aborting update.  Reason:  %s.\n",
                   vesk_shown_path(temporary_file).c_str(), engine.temporary_file_reason.c_str());
    return 0;
  }
  // load_manifest stands first in the condition so that it runs at every debug level. Unlike the
  // two checks above, its failure does not end the pass.
  if (!engine.load_manifest(local_manifest) && debug_level > 2)
    debug_printf("Error loading manifest file '%s', creating new.\n", local_manifest);
  if (exclude_list) engine.load_exclude_list(exclude_list);
  // The progress callbacks cast the context to this class, so it is set before they are installed.
  // message_callback and failure_callback ignore it and can serve the setup above with a null one.
  engine.callback_context = this;
  engine.file_progress_callback = file_progress_callback;
  engine.progress_callback = progress_callback;
  last_progress_time = vesk_gettimeofday_seconds();
  const int result = engine.run_update(server, root, manifest_name);
  if (result == UPDATER_MANIFEST_NOT_SAVED) {
    tell_manifest_failure(engine, local_manifest);
    return 0;
  }
  // Other failures leave manifest_failure_told alone, as does a good pass that updated no file, so
  // the player is not told again of the same trouble.
  if (result != UPDATER_OK) return 0;
  // A manifest saved anew may fail again later: that is told again.
  if (engine.files_updated > 0) manifest_failure_told = 0;
  if (engine.files_to_update > 0 && debug_level > 2)
    debug_printf("%d/%d files successfully updated.\n", engine.files_updated,
                 engine.files_to_update);
  return 1;
}

// Called for each pass that ends in UPDATER_MANIFEST_NOT_SAVED. The log line is repeated every
// time; the notice goes out once until run_update clears the flag. Without a manifest_notice the
// flag stays 0.
void vesk_soundpack_updater::tell_manifest_failure(const vesk_updater &engine,
                                                   const char *local_manifest) {
  // Above 2 the engine's message callback has written it already.
  if (debug_level > 0 && debug_level <= 2)
    debug_printf("%s\n", engine.manifest_save_error.c_str());
  if (manifest_failure_told || !manifest_notice) return;
  manifest_failure_told = 1;
  vesk_event_base *event = new (std::nothrow) vesk_event_c1_c2(
      manifest_notice, local_manifest, engine.manifest_save_reason.c_str());
  if (event) vesk_post_delayed_event(event, 0);
}

void vesk_soundpack_updater::message_callback(void *, const char *text) {
  if (debug_level > 2) debug_printf("%s\n", text);
}

void vesk_soundpack_updater::failure_callback(void *, const char *text) {
  if (debug_level > 0) debug_printf("%s\n", text);
}

void vesk_soundpack_updater::progress_callback(void *context, double done, double total) {
  auto *self = static_cast<vesk_soundpack_updater *>(context);
  long now = vesk_gettimeofday_seconds();
  // The engine may report far more often than a log can bear; reports in the same second as the
  // last one are dropped.
  if (now == self->last_progress_time) return;
  if (!self->verbose && debug_level > 2) {
    // A total of 0 would be a division by zero; with 1 in its place, nothing done shows as 0.0%.
    // 50 of 200 shows as 25.0%.
    if (total <= 0) total = 1;
    debug_printf("Soundpack %5.1f%% complete.\n", 100.0 * done / total);
  }
  self->last_progress_time = now;
}

void vesk_soundpack_updater::file_progress_callback(void *context, int received, int expected) {
  auto *self = static_cast<vesk_soundpack_updater *>(context);
  // The counterpart of progress_callback: a verbose pass shows a dot for each call and ends the
  // row when received equals expected, while a quiet one shows percentages.
  if (!self->verbose || debug_level <= 2) return;
  debug_printf(received == expected ? ".\n" : ".");
}

// The host is looked up once, here, and not again between passes, so a changed setting does not
// reach a thread that is already running.
int start_client_soundpack_updater(vesk_soundpack &soundpack, vesk_manifest_notice_fn notice) {
  char server[HOST_AUTHORITY_SIZE];
  // Without a usable web host there is nothing to keep the soundpack in step with: the value
  // that names none has been warned of, and no other host stands in for it.
  if (!web_authority_from_environment(server, sizeof server)) return 0;
  return soundpack.start_updater(0, server, SOUNDPACK_REMOTE_ROOT, SOUNDPACK_REMOTE_LIST, notice);
}
