/*
 * Wraps the socket calls on one descriptor and keeps the process-wide count of open ones in step.
 * connect, read, write, accept and select report failures as library codes, while the setup calls
 * return plain 1 or 0. A descriptor from open() or accept() must pass the select limit check
 * before it is stored and counted; close() undoes both.
 */
#include "net/network_socket.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include "foundation/library_notify.h"
#include "net/net_errors.h"

std::atomic<int> vesk_open_socket_count{0};

namespace {

void notify_socket(const char *text, int level) { app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_SOCKET); }

// select() cannot watch a descriptor at or above FD_SETSIZE; FD_SET on one writes past the set.
// Refuse it where it is made, so no poll of this library can ever see one.
int refuse_if_beyond_select(int fd, const char *where) {
  // Usable numbers run from 0 to FD_SETSIZE - 1: with a limit of 1024, descriptor 1023 passes and
  // 1024 is refused.
  if (fd < FD_SETSIZE) return 1;
  char text[256];
  std::snprintf(text, sizeof text, "Error in %s, descriptor %d is beyond the select limit of %d.", where, fd,
                FD_SETSIZE);
  ::close(fd);
  notify_socket(text, NOTIFY_SOFTFAIL);
  // Set last, because the close and the notification may change errno. A caller that maps it gets
  // VESK_NET_OUT_OF_DESCRIPTORS.
  errno = EMFILE;
  return 0;
}

}  // namespace

int vesk_network_socket::open(int family, int type, int protocol) {
  // Setting close-on-exec in the same call leaves no moment in which another thread could start a
  // program that inherits the descriptor.
  int made = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (made < 0 || !refuse_if_beyond_select(made, "vesk_network_socket::open()")) {
    fd = -1;
    return 0;
  }
  fd = made;
  vesk_open_socket_count++;
  return 1;
}

int vesk_network_socket::connect(const struct sockaddr *address, socklen_t length) {
  if (::connect(fd, address, length) == 0) return 0;
  return vesk_network_errno_code();
}

int vesk_network_socket::read(void *buffer, int size) {
  ssize_t got = ::read(fd, buffer, static_cast<size_t>(size));
  // Library codes are all negative, so they cannot be mistaken for counts: 0 is end of stream, -30
  // is nothing to read yet.
  if (got >= 0) return static_cast<int>(got);
  return vesk_network_errno_code();
}

int vesk_network_socket::write(const void *data, int length) {
  ssize_t put = ::write(fd, data, static_cast<size_t>(length));
  // The count may be less than length; sending the rest is up to the caller.
  if (put >= 0) return static_cast<int>(put);
  return vesk_network_errno_code();
}

void vesk_network_socket::close() {
  if (fd == -1) return;
  ::close(fd);
  // Forgetting the number keeps a second close() from hitting an unrelated descriptor that has
  // since been given the same number.
  fd = -1;
  vesk_open_socket_count--;
}

int vesk_network_socket::set_blocking() {
  int flags = fcntl(fd, F_GETFL, 0);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    notify_socket("Error in vesk_network_socket::set_blocking(), setting blocking mode failed.", NOTIFY_SOFTFAIL);
    return 0;
  }
  return 1;
}

int vesk_network_socket::set_nonblocking() {
  int flags = fcntl(fd, F_GETFL, 0);
  // The flags are read first so that the other status flags survive the change.
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
    notify_socket("Error in vesk_network_socket::set_nonblocking(), setting nonblocking mode failed.",
                  NOTIFY_SOFTFAIL);
    return 0;
  }
  return 1;
}

int vesk_network_socket::set_nodelay() {
  int on = 1;
  return setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 ? 1 : 0;
}

int vesk_network_socket::set_receive_buffer(int bytes) {
  return setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0 ? 1 : 0;
}

int vesk_network_socket::accept(vesk_network_socket *listener, vesk_network_socket *accepted,
                                struct sockaddr *address, socklen_t *length) {
  // On Linux the new descriptor does not inherit O_NONBLOCK from the listener, so it starts out
  // blocking.
  int made = ::accept4(listener->fd, address, length, SOCK_CLOEXEC);
  if (made < 0) return vesk_network_errno_code();
  if (!refuse_if_beyond_select(made, "vesk_network_socket::accept()")) return VESK_NET_OUT_OF_DESCRIPTORS;
  accepted->fd = made;
  vesk_open_socket_count++;
  return 1;
}

int vesk_network_socket::set_reuseaddr() {
  int on = 1;
  return setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0 ? 1 : 0;
}

int vesk_network_socket::bind(const struct sockaddr *address, socklen_t length) {
  return ::bind(fd, address, length) == 0 ? 1 : 0;
}

int vesk_network_socket::listen() { return ::listen(fd, VESK_LISTEN_BACKLOG) == 0 ? 1 : 0; }

void vesk_network_socket::shutdown() {
  // The descriptor stays open and counted; close() is still needed.
  if (fd != -1) ::shutdown(fd, SHUT_RDWR);
}

int vesk_network_socket_select(int descriptor_count, fd_set *read_set, fd_set *write_set, fd_set *exception_set,
                               struct timeval *timeout) {
  // select() overwrites the sets, and on Linux the timeout too, so they must be filled again
  // before each call.
  int ready = ::select(descriptor_count, read_set, write_set, exception_set, timeout);
  if (ready >= 0) return ready;
  return vesk_network_errno_code();
}
