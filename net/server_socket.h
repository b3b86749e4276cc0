// The socket base and the socket world: every socket of the library joins, when constructed, the
// process-wide list of live sockets that the main-loop pass drives through four steps (read pass,
// input pass, per-second pass, write pass), each a walk over the list with at most one zero
// time-out select.
//
// Ownership: a socket is never deleted by its owner. The owner gives it a close time; the read
// pass that finds the time reached unlinks and destroys it. A socket whose reference count is
// above 0 waits on the destruct chain, run after each write pass. Deletion happens only inside
// the world's destroy operations, under a destruct lock that the destructor checks.
//
// Threads: the world, the passes and every socket belong to the thread that runs the main loop.
#pragma once

#include <atomic>
#include <cstdint>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/select.h>

#include <vector>

#include "net/network_socket.h"

class vesk_server_socket_writeable;

// Flag bits of a socket; the passes select sockets by them.
constexpr int SOCKET_FLAG_LISTENING = 1;
constexpr int SOCKET_FLAG_WRITEABLE = 16;
// Bytes of the peer's dotted-quad address text, NUL included.
constexpr int SOCKET_ADDRESS_TEXT_SIZE = 20;
// The server role refuses accepted connections beyond this many open sockets.
constexpr int SOCKET_LIMIT = 400;

class vesk_server_socket {
 public:
  explicit vesk_server_socket(int flags);
  virtual ~vesk_server_socket();
  vesk_server_socket(const vesk_server_socket &) = delete;
  vesk_server_socket &operator=(const vesk_server_socket &) = delete;

  // Text naming the socket in trace lines, and its short type text.
  virtual const char *get_description() = 0;
  virtual const char *get_type_name() = 0;
  // The descriptor is readable, or the TLS object holds bytes it has read.
  virtual void read_fd() = 0;

  // Copies the text (cut to 19 characters, with a report); null gives the empty text.
  void set_address_text(const char *text);

  vesk_server_socket *next = nullptr;  // world list, or destruct chain once unlinked
  int flags;
  char address_text[SOCKET_ADDRESS_TEXT_SIZE];
  int64_t close_time = 0;  // cached seconds; 0 means no close requested
  int port = 0;
  vesk_network_socket net_socket;
  struct sockaddr_in address;
  int reference_count = 0;
  int64_t connect_deadline = 0;  // cached seconds; 64-bit, so deadlines after 2038 still work
  SSL *ssl = nullptr;            // owned; null when the socket is not TLS-capable
  // The TLS layer may hold bytes it took from the descriptor and has not handed out. Set by
  // every read step and every read of the descriptor through the TLS layer (the only ways bytes
  // get there); cleared by the read pass when the TLS layer, asked, holds none. While clear, the
  // pass does not ask (the TLS layer and the read-ahead buffer below it, every pass of an idle
  // connection). Any thread that reads the socket, under the main loop's lock.
  std::atomic<bool> tls_may_hold_input{true};

  // Unlinks the socket from the world and destroys it (or queues it while referenced).
  static void destroy_socket(vesk_server_socket *socket);
  // Destroys an already unlinked socket now, or queues it on the destruct chain while its
  // reference count is above 0. Null is ignored.
  static void destroy_socket_already_removed(vesk_server_socket *socket);
  void decrement_reference_count();
  static void run_destruct_chain();

  // The four passes of the main loop.
  static void read_sockets();
  static void process_input_all();
  static void per_second_update_all();
  static void write_sockets();
  // What the keeper does while the main loop is held up (server_main.h): each connection that
  // asked for it keeps itself alive (vesk_server_socket_writeable::keep_alive_while_held).
  static void keep_alive_all();
  // Has the keeper keep socket alive (kept 1) or no more (0). Under the main loop's lock, so a
  // step of the keeper under way ends first: a socket is taken off before it is destroyed (by its
  // most derived class, before any part of it goes).
  static void keep_alive_when_held(vesk_server_socket_writeable *socket, int kept);

  // Server role.
  static void destroy_listening_sockets();
  static void destroy_all_sockets();
  // Accepts a waiting connection of the listening socket into the new connection socket's
  // descriptor and address: 1 accepted, 0 refused or failed (reported).
  static int accept_connection(vesk_server_socket *listening, vesk_server_socket_writeable *accepted);

  // The descriptors the read pass selects (those of the sockets not closing), into out.
  static void read_descriptors(std::vector<int> &out);

  // Head of the world list (newest first); the number of sockets in it.
  static vesk_server_socket *world_head();
  static int world_count();
};

vesk_server_socket *first_listening_socket();
vesk_server_socket *next_listening_socket(vesk_server_socket *socket);
vesk_server_socket *as_listening_socket(vesk_server_socket *socket);
vesk_server_socket_writeable *first_writeable_socket();
vesk_server_socket_writeable *next_writeable_socket(vesk_server_socket *socket);
vesk_server_socket_writeable *as_writeable_socket(vesk_server_socket *socket);
vesk_server_socket_writeable *find_writeable_by_descriptor(int descriptor);
int is_in_destruct_chain(vesk_server_socket *socket);

// select with a zero-second time-out and the given microseconds; 0 without polling when the
// count is below 1; an interrupted call is repeated; -1 (reported) on any other failure.
int socket_world_select(int descriptor_count, fd_set *read_set, fd_set *write_set, fd_set *exception_set,
                        int timeout_us);
// The selects socket_world_select has made (those that polled), for checks of what a pass costs.
extern int64_t socket_world_selects;
// The read steps the read pass has made (a socket found readable, or its TLS layer holding
// bytes): unchanged over a pass, that pass received nothing.
extern int64_t socket_world_read_steps;

// Trace lines, written only while a trace switch is on ("SOCKET_DEBUG - ...", level debug).
// socket_debug_plain calls no virtual operation (usable while constructing); socket_error writes
// unconditionally at softfail.
extern int socket_trace_enabled;
extern int socket_trace_verbose;
void socket_debug(vesk_server_socket *socket, const char *text);
void socket_debug_plain(vesk_server_socket *socket, const char *text);
void socket_error(vesk_server_socket *socket, const char *text);
