// exit_probe <log file> <settings file> <soundpack folder> <web host>: exits as the client does
// while the soundpack updater's thread is in a pass. It sets up TLS and opens the log as the
// client's start-up does, saves the settings file as the client's quit does, starts a detached
// thread for one update pass of the soundpack folder from the web host, and calls exit(0).
//
// The thread is held until the exit has run every exit handler and static destructor, as a busy
// machine may schedule a thread that was at work when the program called exit; then it makes its
// pass, and the process ends once the pass is over (or after a minute). The exit code is 0 unless
// the pass brings the process down; the pass's lines are in the log (level 3).
#include <semaphore.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "foundation/library_notify.h"
#include "foundation/logfile.h"
#include "foundation/thread.h"
#include "foundation/whole_file.h"
#include "net/tls_context.h"
#include "sound/update/soundpack_updater.h"

namespace {

constexpr int kPassWaitSeconds = 60;

sem_t exit_reached;
sem_t pass_over;
int held = 0;
// From the arguments, which outlive the static objects.
const char *soundpack = nullptr;
const char *web_host = nullptr;

void *update_pass(void *) {
  while (sem_wait(&exit_reached) != 0 && errno == EINTR) {
  }
  const std::string folder(soundpack);
  vesk_soundpack_updater updater;
  updater.set_local_soundpack_path(soundpack);
  updater.run_update(web_host, "/soundpack", "file_manifest_audio.txt.gz", soundpack,
                     (folder + "/update_manifest.lst").c_str(),
                     (folder + "/update_exclude.lst").c_str(), (folder + "/tmp/update.tmp").c_str());
  sem_post(&pass_over);
  return nullptr;
}

// Run by the dynamic linker at the end of exit, after the handlers that atexit and the static
// objects registered.
__attribute__((destructor)) void let_the_pass_run() {
  if (!held) return;
  sem_post(&exit_reached);
  struct timespec limit;
  clock_gettime(CLOCK_REALTIME, &limit);
  limit.tv_sec += kPassWaitSeconds;
  while (sem_timedwait(&pass_over, &limit) != 0 && errno == EINTR) {
  }
}

}  // namespace

void app_hook_library_notify(const char *text, int level, int module_id) {
  library_code_notify(text, level, module_id);
}

int main(int argc, char **argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: exit_probe <log file> <settings file> <soundpack folder> <web host>\n");
    return 2;
  }
  soundpack = argv[3];
  web_host = argv[4];
  debug_level = 3;
  if (!init_ssl() || !open_logfile(argv[1])) return 1;
  vesk_whole_file settings;
  std::string error;
  if (!settings.open(argv[2], VESK_ORDINARY_FILE_MODE, vesk_whole_file_rule::replace, error) ||
      fputs("<settings/>\n", settings.file()) < 0 || !settings.commit(error)) {
    fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  sem_init(&exit_reached, 0, 0);
  sem_init(&pass_over, 0, 0);
  if (!vesk_thread_create("soundpack updater", update_pass, nullptr)) return 1;
  held = 1;
  exit(0);
}
