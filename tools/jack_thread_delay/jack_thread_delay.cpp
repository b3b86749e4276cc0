// Stands for a machine so busy that a thread JACK's client library starts runs only after the
// library has stopped waiting for it (a second): loaded into a program with LD_PRELOAD, it holds
// every thread that libjack starts for 1.5 s before the thread's own code runs, and leaves every
// other thread alone. A thread counts as libjack's when a frame of libjack is among the callers
// of pthread_create (the sanitizers' own pthread_create may stand between). When the variable
// QM_JACK_THREAD_RECORD names a file, each held thread appends "held" to it when it is made and
// "released" when its code starts, and each connection libjack makes (to a server's socket)
// appends "connect".
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr useconds_t kHoldMicroseconds = 1500000;

struct held_start {
  void *(*start)(void *);
  void *argument;
};

void record(const char *line) {
  const char *path = getenv("QM_JACK_THREAD_RECORD");
  if (!path || !*path) return;
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const size_t length = strlen(line);
  if (write(fd, line, length) != ssize_t(length)) {
  }
  close(fd);
}

// Whether a caller among the first frames lies in libjack.
bool called_from_jack() {
  void *frames[12];
  const int count = backtrace(frames, 12);
  for (int i = 1; i < count; i++) {
    Dl_info info;
    if (dladdr(frames[i], &info) && info.dli_fname && strstr(info.dli_fname, "libjack"))
      return true;
  }
  return false;
}

void *held_thread(void *argument) {
  const held_start held = *static_cast<held_start *>(argument);
  free(argument);
  usleep(kHoldMicroseconds);
  record("released\n");
  return held.start(held.argument);
}

}  // namespace

extern "C" int pthread_create(pthread_t *thread, const pthread_attr_t *attributes,
                              void *(*start)(void *), void *argument) {
  using create_fn = int (*)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);
  static const create_fn real = reinterpret_cast<create_fn>(dlsym(RTLD_NEXT, "pthread_create"));
  if (!real) return EAGAIN;
  if (!called_from_jack()) return real(thread, attributes, start, argument);
  auto *held = static_cast<held_start *>(malloc(sizeof(held_start)));
  if (!held) return EAGAIN;
  held->start = start;
  held->argument = argument;
  record("held\n");
  const int made = real(thread, attributes, held_thread, held);
  if (made != 0) free(held);
  return made;
}

extern "C" int connect(int descriptor, const struct sockaddr *address, socklen_t length) {
  using connect_fn = int (*)(int, const struct sockaddr *, socklen_t);
  static const connect_fn real = reinterpret_cast<connect_fn>(dlsym(RTLD_NEXT, "connect"));
  if (!real) {
    errno = ENOSYS;
    return -1;
  }
  if (called_from_jack()) record("connect\n");
  return real(descriptor, address, length);
}
