// The program's answer to JACK's client open while no JACK server runs: what counts as a server,
// and that the open (as PortAudio and ALSA's jack device find it) never enters libjack then.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <portaudio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "sound/audio/jack_probe.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/stderr_capture.h"

namespace {

// A UNIX socket bound at path, as a JACK server makes its own; closed again (the name stays).
bool make_socket(const std::string &path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0) return false;
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const bool bound = bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

TEST(JackProbe, AServerIsSeenByItsSocketOrItsUsersFolderOnly) {
  struct {
    const char *name;
    char kind;  // 's' socket, 'd' folder, 'f' file
    int server;
  } cases[] = {
      {nullptr, 0, 0},                  // nothing at all
      {"jack_db-0", 'd', 0},            // JACK 2's metadata, made by clients without a server
      {"jack_default_0_0", 'f', 0},     // a file, not a socket
      {"pulse-shm-1", 's', 0},          // somebody else's socket
      {"jack_default_1000_0", 's', 1},  // JACK 2's server
      {"jack-1000", 'd', 1},            // JACK 1's folder of a user's servers
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name ? c.name : "(nothing)");
    sound_scratch_dir folder;
    if (c.name) {
      const std::string path = folder.file(c.name);
      if (c.kind == 's') {
        ASSERT_TRUE(make_socket(path));
      } else if (c.kind == 'd') {
        ASSERT_EQ(0, mkdir(path.c_str(), 0700));
      } else {
        write_bytes(path, "");
      }
    }
    EXPECT_EQ(c.server, jack_server_may_be_running(folder.path().c_str()));
  }
  EXPECT_EQ(0, jack_server_may_be_running("/nonexistent/qm-no-such-folder"));
}

// The open that PortAudio's JACK host API and ALSA's jack device call is the program's own, and
// with no server running it answers as libjack does when it finds none (no client, JackFailure
// and JackServerFailed) without entering the library, which would have said so on standard
// error after starting its message thread. PortAudio's start then has no JACK host API.
TEST(JackProbe, WithoutAServerTheOpenNeverEntersTheLibrary) {
  if (jack_server_may_be_running()) GTEST_SKIP() << "a JACK server seems to be running";
  using open_fn = void *(*)(const char *, int, int *, ...);
  auto open = reinterpret_cast<open_fn>(dlsym(RTLD_DEFAULT, "jack_client_open"));
  ASSERT_NE(open, nullptr);
  Dl_info info;
  ASSERT_NE(0, dladdr(reinterpret_cast<void *>(open), &info));
  EXPECT_EQ(nullptr, strstr(info.dli_fname ? info.dli_fname : "", "libjack")) << info.dli_fname;
  stderr_capture said;
  int status = 0;
  EXPECT_EQ(nullptr, open("qm-probe", 0x01 /* JackNoStartServer */, &status));
  EXPECT_EQ(0x11, status);  // JackFailure | JackServerFailed
  ASSERT_EQ(paNoError, Pa_Initialize());
  for (PaHostApiIndex i = 0; i < Pa_GetHostApiCount(); i++)
    EXPECT_NE(paJACK, Pa_GetHostApiInfo(i)->type) << Pa_GetHostApiInfo(i)->name;
  Pa_Terminate();
  EXPECT_EQ(std::string::npos, said.text().find("jack server")) << said.text();
  EXPECT_EQ(std::string::npos, said.text().find("Cannot connect to server")) << said.text();
}

}  // namespace
