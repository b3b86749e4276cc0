// The program's answer to JACK's client open: whatever the shared-memory folder holds, the open
// (as PortAudio and ALSA's jack device find it) never enters libjack.
#include <dlfcn.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <portaudio.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "foundation/library_notify.h"
#include "sound/audio/jack_probe.h"
#include "tests/support/notify_capture.h"
#include "tests/support/stderr_capture.h"

namespace {

using open_fn = void *(*)(const char *, int, int *, ...);

// The jack_client_open that PortAudio and ALSA's jack plugin find.
open_fn found_open() { return reinterpret_cast<open_fn>(dlsym(RTLD_DEFAULT, "jack_client_open")); }

// The threads of this process.
int thread_count() {
  DIR *tasks = opendir("/proc/self/task");
  if (!tasks) return -1;
  int count = 0;
  while (const dirent *entry = readdir(tasks))
    if (entry->d_name[0] != '.') count++;
  closedir(tasks);
  return count;
}

// A UNIX socket at path, as a JACK server makes its own, that never answers: its descriptor, or
// -1. Listening, so that a connection made to it is seen (a socket a crashed server left behind
// refuses it).
int make_silent_server_socket(const std::string &path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) != 0 ||
      listen(fd, 8) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Connections made to the listening socket so far.
int connections_made(int listener) {
  int count = 0;
  for (int connection; (connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;
       count++)
    close(connection);
  return count;
}

// The open as PortAudio calls it (no server started), and how it answered: "client=null
// status=17 threads=+0", the threads it added.
std::string ask_for_a_client() {
  const int before = thread_count();
  int status = 0;
  void *client = found_open()("qm-probe", 0x01 /* JackNoStartServer */, &status);
  return std::string("client=") + (client ? "made" : "null") + " status=" +
         std::to_string(status) + " threads=+" + std::to_string(thread_count() - before);
}

// The open that PortAudio's JACK host API and ALSA's jack device call is the program's own, and
// it answers as libjack does when it finds no server (no client, JackFailure and
// JackServerFailed) without entering the library, which would have said so on standard error
// after starting its message thread. PortAudio's start then has no JACK host API.
TEST(JackProbe, TheOpenNeverEntersTheLibrary) {
  open_fn open = found_open();
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(1, jack_client_open_is_the_programs());
  Dl_info info;
  ASSERT_NE(0, dladdr(reinterpret_cast<void *>(open), &info));
  EXPECT_EQ(nullptr, strstr(info.dli_fname ? info.dli_fname : "", "libjack")) << info.dli_fname;
  stderr_capture said;
  EXPECT_EQ("client=null status=17 threads=+0", ask_for_a_client());
  ASSERT_EQ(paNoError, Pa_Initialize());
  for (PaHostApiIndex i = 0; i < Pa_GetHostApiCount(); i++)
    EXPECT_NE(paJACK, Pa_GetHostApiInfo(i)->type) << Pa_GetHostApiInfo(i)->name;
  Pa_Terminate();
  EXPECT_EQ(std::string::npos, said.text().find("jack server")) << said.text();
  EXPECT_EQ(std::string::npos, said.text().find("Cannot connect to server")) << said.text();
}

// The log says once which open the libraries find, however often the audio starts: the
// program's own, or (a static or reordered link, a library preloaded with its own) another
// that stands before it, where PortAudio's probes may enter libjack.
TEST(JackProbe, TheLogSaysOnceWhichOpenIsFound) {
  const struct {
    const char *found;
    void *supposed;  // null: the one the libraries find
    const char *said;
    int level;
  } cases[] = {
      {"the program's", nullptr, "JACK is not used: the output is ALSA's default device.", NOTIFY_INFO},
      {"another", reinterpret_cast<void *>(&thread_count),
       "Warning in vesk_portaudio_driver_start() - JACK's own client open stands before the program's",
       NOTIFY_SOFTFAIL},
  };
  for (const auto &c : cases) {
    jack_probe_suppose_found(c.supposed);
    EXPECT_EQ(c.supposed ? 0 : 1, jack_client_open_is_the_programs()) << c.found;
    notify_capture_clear();
    jack_probe_tell_once();
    jack_probe_tell_once();
    int told = 0;
    for (const auto &said : notify_captured())
      if (said.text.find("JACK") != std::string::npos) {
        told++;
        EXPECT_NE(std::string::npos, said.text.find(c.said)) << c.found << ": " << said.text;
        EXPECT_EQ(c.level, said.level) << c.found;
      }
    EXPECT_EQ(1, told) << c.found;
  }
  jack_probe_suppose_found(nullptr);
}

// The same with what a JACK server leaves in the shared-memory folder (JACK 2's socket, JACK 1's
// folder of a user's servers) when it crashed, or is stuck: here a socket that never answers, in
// a folder of the test's own mounted over /dev/shm in a child of its own. The open neither
// connects to it nor says anything. Before, such a socket took the open into libjack, which
// connected, started its threads and, on a busy machine, crashed.
TEST(JackProbe, AServersSocketInTheSharedMemoryFolderLeavesTheLibraryUntouched) {
  if (geteuid() != 0) GTEST_SKIP() << "a shared-memory folder of the test's own needs root";
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    // A library that waits for the server's answer is ended rather than waited for.
    alarm(5);
    std::string said = "no folder of its own";
    if (unshare(CLONE_NEWNS) == 0 &&
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        mount("qm-shm", "/dev/shm", "tmpfs", 0, "mode=1777") == 0) {
      const int server = make_silent_server_socket("/dev/shm/jack_default_" +
                                                   std::to_string(geteuid()) + "_0");
      if (server >= 0 && mkdir("/dev/shm/jack-0", 0700) == 0) {
        stderr_capture quiet;
        said = ask_for_a_client() + " connections=" + std::to_string(connections_made(server));
        if (!quiet.text().empty()) said += " said: " + quiet.text();
      } else {
        said = "no server socket";
      }
    }
    _exit(write(fds[1], said.data(), said.size()) == ssize_t(said.size()) ? 0 : 1);
  }
  close(fds[1]);
  ASSERT_GT(child, 0);
  std::string said;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) said.append(buffer, size_t(n));
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(child, waitpid(child, &status, 0));
  ASSERT_FALSE(WIFSIGNALED(status) && WTERMSIG(status) == SIGALRM)
      << "the open waited 5 s for the server's answer: it entered the library";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ("client=null status=17 threads=+0 connections=0", said);
}

}  // namespace
