// One socket descriptor and the POSIX calls made on it. Each wrapper makes exactly one system call
// and turns a failure into a library error code (net/net_errors.h); none retries, so retrying an
// interrupted call is the caller's choice.
//
// Safe forms kept by every wrapper that creates a descriptor:
// - descriptors are opened close-on-exec, so a program started later (the web browser) does not
//   inherit the game connection;
// - a descriptor at or above FD_SETSIZE is closed again and refused ("out of file descriptors"),
//   because every poll of this library goes through select and its fixed-size sets.
#pragma once

#include <atomic>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

// Number of descriptors this library holds open, process-wide. Changed by the main-loop thread and
// by threads running blocking client sockets, hence atomic.
extern std::atomic<int> vesk_open_socket_count;

// The listen backlog of the server role.
constexpr int VESK_LISTEN_BACKLOG = 3;

struct vesk_network_socket {
  int fd = -1;

  // Sets the descriptor to -1 (no socket).
  void init() { fd = -1; }
  bool is_open() const { return fd >= 0; }

  // socket(); 1 and the open count raised on success, 0 on failure (fd stays -1, errno kept).
  int open(int family, int type, int protocol);
  // connect(); 0 on success, else the library code.
  int connect(const struct sockaddr *address, socklen_t length);
  // read()/write(); the byte count (0 for a read at end of stream), else the library code.
  int read(void *buffer, int size);
  int write(const void *data, int length);
  // close() when open, lowering the open count once; a second close does nothing.
  void close();
  // O_NONBLOCK cleared or set; 1 on success, else a softfail report and 0.
  int set_blocking();
  int set_nonblocking();
  // TCP_NODELAY on; 1 on success, else 0.
  int set_nodelay();
  // SO_RCVBUF set to bytes (before connect(), so that the window offered can use it; the system
  // keeps it, no longer sizing the buffer itself); 1 on success, else 0.
  int set_receive_buffer(int bytes);

  // Server role. accept() into the new socket: 1 on success (open count raised), else the code.
  static int accept(vesk_network_socket *listener, vesk_network_socket *accepted, struct sockaddr *address,
                    socklen_t *length);
  int set_reuseaddr();
  int bind(const struct sockaddr *address, socklen_t length);
  int listen();
  // shutdown() of both directions when open.
  void shutdown();
};

// select(); the ready count, else the library code. Does not retry.
int vesk_network_socket_select(int descriptor_count, fd_set *read_set, fd_set *write_set, fd_set *exception_set,
                               struct timeval *timeout);
