/*
 * Keeps all live sockets on one singly linked list and walks it for the read, input, per-second
 * and write steps of the main loop. The read walk destroys sockets whose close time has come,
 * selects the rest and passes readable ones to read_fd; the write walk selects connections with
 * work to do and then runs the destruct chain. A socket has one next pointer for both lists, so it
 * must leave the world list before it joins the chain. The read step also leaves a flag behind
 * that widens the following write step's select, which ties the two together in that order.
 */
#include "net/server_socket.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <vector>

#include "foundation/library_notify.h"
#include "foundation/text_copy.h"
#include "net/main_loop_lock.h"
#include "net/net_errors.h"
#include "net/server_socket_writeable.h"
#include "net/server_time.h"

// Either switch alone turns on the same trace lines; with both at 0 no text is formatted.
int socket_trace_enabled = 0;
int socket_trace_verbose = 0;

namespace {

// New sockets go in at the head, so a socket created during a walk is not visited until the next
// walk.
vesk_server_socket *world_list = nullptr;
// Sockets already out of the world but still referenced, linked through the same next field.
vesk_server_socket *destruct_chain = nullptr;
// A plain flag, not a mutex: 1 only while delete_under_lock is deleting a socket.
int destruct_lock = 0;
// The connections the keeper keeps alive (keep_alive_all), under the main loop's lock. Kept
// apart from the world's list, which the loop's thread changes without the lock (a download
// started from a menu).
std::vector<vesk_server_socket_writeable *> &kept_alive() {
  // Allocated once and never freed, so the list still exists while static objects are destroyed at
  // exit.
  static auto *kept = new std::vector<vesk_server_socket_writeable *>;
  return *kept;
}
// Kept in static storage so a pass allocates nothing; the exception set is shared by the read and
// the write pass.
fd_set read_set;
// Keeps an earlier pass's leftovers until write_sockets zeroes it for the first socket it selects.
// With none selected nothing reads it.
fd_set write_set;
fd_set exception_set;
// The read pass's select found an exceptional condition (urgent data) on a descriptor. The read
// pass leaves such a descriptor unread; the write pass then selects every connection as it
// always did, so that it fails the one with the exception.
bool read_pass_saw_exception = false;

void notify_server_socket(const char *text, int level) {
  app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_SERVER_SOCKET);
}

// Descriptors the passes may put into a select set.
bool pollable(const vesk_server_socket *socket) {
  // FD_SET with a negative number, or one at or above FD_SETSIZE, would write outside the fixed
  // bit array. With the usual size of 1024, descriptor 1023 is the last one admitted.
  return socket->net_socket.fd >= 0 && socket->net_socket.fd < FD_SETSIZE;
}

// Bytes the TLS layer has taken from the descriptor and not handed out yet, decrypted or not, in
// its own buffer or in the read-ahead buffer below it: the descriptor no longer shows them.
bool tls_holds_input(SSL *ssl) {
  // SSL_has_pending also counts records taken in but not yet decrypted, which SSL_pending would
  // leave out.
  if (SSL_has_pending(ssl)) return true;
  // Once set_up_tls_reads has run, this is the read-ahead buffer, so BIO_pending sees its unread
  // bytes. It is null before a descriptor is attached.
  BIO *input = SSL_get_rbio(ssl);
  return input && BIO_pending(input) > 0;
}

// The caller must have unlinked the socket already: with the flag set, the destructor skips its
// own unlinking, and a list still holding the socket would point into freed memory.
void delete_under_lock(vesk_server_socket *socket) {
  destruct_lock = 1;
  delete socket;
  destruct_lock = 0;
}

// Unlinks the socket from the world list; 1 when it was there.
int unlink_from_world(vesk_server_socket *socket) {
  // link is the address of the pointer that leads to the current socket, first the head and then a
  // next field, so removing the head needs no special case.
  for (vesk_server_socket **link = &world_list; *link; link = &(*link)->next) {
    if (*link == socket) {
      *link = socket->next;
      // Cleared so that the socket carries no stale world link into the destruct chain or its
      // destructor.
      socket->next = nullptr;
      return 1;
    }
  }
  return 0;
}

// with_names calls the virtual text functions, so it must be false while the base constructor
// runs. part holds at most 1023 characters and both prefixes have 15, so at least 497 characters
// of the text fit before snprintf cuts the line.
void write_trace(const char *prefix, vesk_server_socket *socket, bool with_names, const char *text, int level) {
  char line[1024 + 512];
  char part[1024];
  part[0] = 0;
  if (socket) {
    if (with_names)
      std::snprintf(part, sizeof part, "(%p) '%s/%s' [%s:%d] ", static_cast<void *>(socket),
                    socket->get_description(), socket->get_type_name(), socket->address_text, socket->port);
    else
      std::snprintf(part, sizeof part, "(%p) [%s:%d] ", static_cast<void *>(socket), socket->address_text,
                    socket->port);
  }
  std::snprintf(line, sizeof line, "%s%s%s", prefix, part, text ? text : "(null)");
  notify_server_socket(line, level);
}

}  // namespace

void socket_debug(vesk_server_socket *socket, const char *text) {
  if (socket_trace_enabled || socket_trace_verbose) write_trace("SOCKET_DEBUG - ", socket, true, text, NOTIFY_DEBUG);
}

void socket_debug_plain(vesk_server_socket *socket, const char *text) {
  if (socket_trace_enabled || socket_trace_verbose) write_trace("SOCKET_DEBUG - ", socket, false, text, NOTIFY_DEBUG);
}

void socket_error(vesk_server_socket *socket, const char *text) {
  write_trace("SOCKET_ERROR - ", socket, true, text, NOTIFY_SOFTFAIL);
}

// The socket joins the world before its derived constructor has run, so no walk may happen while
// one is being built.
vesk_server_socket::vesk_server_socket(int socket_flags) : flags(socket_flags) {
  address_text[0] = 0;
  net_socket.init();
  std::memset(&address, 0, sizeof address);
  next = world_list;
  world_list = this;
  // The plain form is needed here: get_description and get_type_name are still pure virtual at
  // this point.
  socket_debug_plain(this, "vesk_server_socket::add_to_world()");
}

vesk_server_socket::~vesk_server_socket() {
  // SSL_set_fd attaches the descriptor without giving the TLS object the right to close it, so
  // SSL_free leaves it open for net_socket.close below.
  if (ssl) SSL_free(ssl);
  ssl = nullptr;
  if (!destruct_lock) {
    notify_server_socket("CRITICAL ERROR - SOCKET DESTRUCT OUT OF LOCK.", NOTIFY_SOFTFAIL);
    // The passes would otherwise walk into freed memory.
    unlink_from_world(this);
    // The socket may be waiting here instead of in the world. Its next is still a chain link in
    // that case, because unlink_from_world clears it only when it finds the socket.
    for (vesk_server_socket **link = &destruct_chain; *link; link = &(*link)->next)
      if (*link == this) {
        *link = next;
        break;
      }
  }
  next = nullptr;
  net_socket.close();
}

void vesk_server_socket::set_address_text(const char *text) {
  if (!text) {
    address_text[0] = 0;
    return;
  }
  safe_strcpy(address_text, text, SOCKET_ADDRESS_TEXT_SIZE);
}

vesk_server_socket *vesk_server_socket::world_head() { return world_list; }

int vesk_server_socket::world_count() {
  int count = 0;
  for (vesk_server_socket *socket = world_list; socket; socket = socket->next) count++;
  return count;
}

// A socket that is not in the world is reported and then destroyed all the same. Null ends with
// that report, since destroy_socket_already_removed ignores it.
void vesk_server_socket::destroy_socket(vesk_server_socket *socket) {
  socket_debug(socket, "vesk_server_socket::destroy_socket()");
  if (!unlink_from_world(socket))
    notify_server_socket("Error in vesk_server_socket::destroy_socket(), temp==NULL?", NOTIFY_SOFTFAIL);
  destroy_socket_already_removed(socket);
}

void vesk_server_socket::destroy_socket_already_removed(vesk_server_socket *socket) {
  if (!socket) return;
  // A negative count is treated like 0, so a miscounted socket is deleted and does not wait
  // forever.
  if (socket->reference_count < 1) {
    socket_debug(socket, "vesk_server_socket::destroy_socket_already_removed() - immediate destruct.");
    delete_under_lock(socket);
    return;
  }
  socket_debug(socket, "vesk_server_socket::destroy_socket_already_removed() - queueing destruct.");
  // The socket must not be on the chain yet. Pushing it a second time would overwrite its link,
  // losing the sockets behind it or closing the chain into a loop.
  socket->next = destruct_chain;
  destruct_chain = socket;
}

// Only counts; even at 0 nothing is deleted here. A socket waiting on the chain goes at the next
// run_destruct_chain. A negative count is reported and left as it is.
void vesk_server_socket::decrement_reference_count() {
  reference_count--;
  if (reference_count < 0) {
    char text[128];
    std::snprintf(text, sizeof text, "Error in vesk_server_socket::decrement_reference_count(), got ref count of %d.",
                  reference_count);
    notify_server_socket(text, NOTIFY_SOFTFAIL);
  }
}

// Deletes the unreferenced sockets and keeps the others in order: a chain of A (count 1), B (0)
// and C (2) becomes A, C.
void vesk_server_socket::run_destruct_chain() {
  vesk_server_socket **link = &destruct_chain;
  while (*link) {
    vesk_server_socket *socket = *link;
    if (socket->reference_count >= 1) {
      socket_debug(socket, "vesk_server_socket::run_destruct_chain(), doing nothing.");
      link = &socket->next;
      continue;
    }
    socket_debug(socket, "vesk_server_socket::run_destruct_chain(), final destruct.");
    if (socket->reference_count < 0) {
      char text[128];
      std::snprintf(text, sizeof text, "Error in vesk_server_socket::run_destruct_chain(), got ref count of %d.",
                    socket->reference_count);
      notify_server_socket(text, NOTIFY_SOFTFAIL);
    }
    *link = socket->next;
    // Unlinked before the delete, so the chain is whole while the destructor runs. link does not
    // move, because it already leads to the successor.
    delete_under_lock(socket);
  }
}

// Compares addresses only and does not look into the socket passed in.
int is_in_destruct_chain(vesk_server_socket *socket) {
  for (vesk_server_socket *walk = destruct_chain; walk; walk = walk->next)
    if (walk == socket) return 1;
  return 0;
}

int64_t socket_world_selects = 0;
int64_t socket_world_read_steps = 0;

int socket_world_select(int descriptor_count, fd_set *reads, fd_set *writes, fd_set *exceptions, int timeout_us) {
  // Callers rely on this early 0: with no descriptor selected, the sets are neither polled nor
  // read.
  if (descriptor_count < 1) return 0;
  socket_world_selects++;
  for (;;) {
    // Rebuilt for each try because Linux select writes the remaining time into it. The seconds
    // stay 0, so timeout_us must be below 1000000.
    struct timeval timeout = {0, timeout_us};
    int ready = vesk_network_socket_select(descriptor_count, reads, writes, exceptions, &timeout);
    if (ready >= 0) return ready;
    if (ready == VESK_NET_INTERRUPTED) continue;
    char text[256];
    std::snprintf(text, sizeof text, "Error in select: %s", vesk_network_error_text(ready));
    notify_server_socket(text, NOTIFY_SOFTFAIL);
    return -1;
  }
}

// The first walk removes sockets that are due and builds the sets; the second reads. Removing
// first keeps a socket about to be destroyed out of the select.
void vesk_server_socket::read_sockets() {
  FD_ZERO(&read_set);
  FD_ZERO(&exception_set);
  int count = 0;
  vesk_server_socket **link = &world_list;
  while (*link) {
    vesk_server_socket *socket = *link;
    // A socket with a close time is no longer selected for reading. With close_time 105 it stays
    // in the world at 104, where the write step can still drain it, and is destroyed at 105.
    if (socket->close_time == 0) {
      if (pollable(socket)) {
        FD_SET(socket->net_socket.fd, &read_set);
        FD_SET(socket->net_socket.fd, &exception_set);
        // select wants the highest descriptor plus one, so descriptor 7 gives 8. The second walk
        // uses the same bound to avoid testing bits that were not part of the select.
        if (socket->net_socket.fd + 1 > count) count = socket->net_socket.fd + 1;
      }
    } else if (server_time_seconds >= socket->close_time) {
      socket_debug(socket, "vesk_server_socket::read_sockets() - closing timer 0.");
      *link = socket->next;
      // link now leads to the successor, so the loop goes on without advancing; advancing would
      // skip a socket.
      socket->next = nullptr;
      destroy_socket_already_removed(socket);
      continue;
    }
    link = &socket->next;
  }
  int ready = socket_world_select(count, &read_set, nullptr, &exception_set, 0);
  // After a failure the sets tell nothing about readiness, so no socket is read in this pass, not
  // even one with bytes held in its TLS layer.
  if (ready < 0) {
    notify_server_socket("Error in read_sockets(), select call failed.", NOTIFY_SOFTFAIL);
    return;
  }
  for (vesk_server_socket *socket = world_list; socket;) {
    // A read may accept a new socket (pushed at the head) but never unlinks one.
    vesk_server_socket *following = socket->next;
    int fd = socket->net_socket.fd;
    if (fd >= 0) {
      bool held = false;
      // select cannot see bytes the TLS layer has already taken. If one descriptor read brought
      // two records and only the first was handed out, the second would otherwise wait until the
      // peer sent something more.
      if (socket->ssl && socket->tls_may_hold_input.load(std::memory_order_relaxed)) {
        held = tls_holds_input(socket->ssl);
        if (!held) socket->tls_may_hold_input.store(false, std::memory_order_relaxed);
      }
      const bool exception = fd < count && FD_ISSET(fd, &exception_set);
      if (exception) read_pass_saw_exception = true;
      // Held TLS bytes are read even beside an exception, which only bars reading because the
      // descriptor is ready.
      if (held || (fd < count && FD_ISSET(fd, &read_set) && !exception)) {
        // What this step reads may leave bytes in the TLS layer for the next one.
        socket->tls_may_hold_input.store(true, std::memory_order_relaxed);
        socket_world_read_steps++;
        socket->read_fd();
      }
    }
    socket = following;
  }
}

// Uses the read pass's own test for which sockets count. The numbers are a snapshot: once the lock
// is released a socket may close and its number may be reused.
void vesk_server_socket::read_descriptors(std::vector<int> &out) {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  out.clear();
  for (vesk_server_socket *socket = world_list; socket; socket = socket->next)
    if (socket->close_time == 0 && pollable(socket)) out.push_back(socket->net_socket.fd);
}

void vesk_server_socket::process_input_all() {
  for (vesk_server_socket_writeable *socket = first_writeable_socket(); socket;) {
    vesk_server_socket_writeable *following = next_writeable_socket(socket);
    // A pending connection is checked here in each pass, whether or not select reported it; this
    // is how its deadline gets noticed.
    if (socket->get_state() == WRITEABLE_ATTEMPTING_CONNECTION)
      socket->check_connection();
    else {
      socket->process_input();
      // After every read: a close or error that the read met behind its bytes is told only now
      // that process_input has handed those bytes on.
      socket->raise_held_failure();
    }
    socket = following;
  }
}

// The lock is held for the whole walk, so no other thread can take a socket off meanwhile. The
// mutex is recursive, so keep_alive_while_held itself must not call keep_alive_when_held: that
// would change the vector under this loop.
void vesk_server_socket::keep_alive_all() {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  for (vesk_server_socket_writeable *socket : kept_alive()) socket->keep_alive_while_held();
}

// Repeating a call changes nothing: a socket is added only when absent and erased only when
// present, so it is in the list at most once.
void vesk_server_socket::keep_alive_when_held(vesk_server_socket_writeable *socket, int kept) {
  std::lock_guard<std::recursive_mutex> hold(server_main_lock());
  std::vector<vesk_server_socket_writeable *> &list = kept_alive();
  const auto at = std::find(list.begin(), list.end(), socket);
  if (kept && at == list.end()) list.push_back(socket);
  if (!kept && at != list.end()) list.erase(at);
}

void vesk_server_socket::per_second_update_all() {
  for (vesk_server_socket_writeable *socket = first_writeable_socket(); socket;) {
    vesk_server_socket_writeable *following = next_writeable_socket(socket);
    socket->per_second_update();
    socket = following;
  }
}

void vesk_server_socket::write_sockets() {
  // Copied and cleared at once, so an exception widens the select of one write step only.
  const bool every_connection = read_pass_saw_exception;
  read_pass_saw_exception = false;
  int count = 0;
  for (vesk_server_socket *socket = world_list; socket; socket = socket->next) {
    if (!(socket->flags & SOCKET_FLAG_WRITEABLE) || !pollable(socket)) continue;
    // A connection with nothing for its write step stays out of the select: an idle session's
    // pass then makes none.
    if (!every_connection && !as_writeable_socket(socket)->write_step_due()) continue;
    // The sets are zeroed only when a first socket needs them. If none does, count stays 0 and
    // socket_world_select returns without a system call.
    if (count == 0) {
      FD_ZERO(&write_set);
      FD_ZERO(&exception_set);
    }
    FD_SET(socket->net_socket.fd, &write_set);
    FD_SET(socket->net_socket.fd, &exception_set);
    if (socket->net_socket.fd + 1 > count) count = socket->net_socket.fd + 1;
  }
  int ready = socket_world_select(count, nullptr, &write_set, &exception_set, 0);
  if (ready < 0) {
    notify_server_socket("Error in write_sockets(), select call failed.", NOTIFY_SOFTFAIL);
    return;
  }
  // Only a descriptor the select found ready has a step to take (none when none was selected).
  for (vesk_server_socket_writeable *socket = ready > 0 ? first_writeable_socket() : nullptr; socket;) {
    vesk_server_socket_writeable *following = next_writeable_socket(socket);
    int fd = socket->net_socket.fd;
    if (fd >= 0 && fd < count) {
      // The exception is tested first, so a descriptor that is also writable is failed and not
      // written to.
      if (FD_ISSET(fd, &exception_set))
        socket->transport_failed("write select exception");
      else if (FD_ISSET(fd, &write_set))
        socket->write_fd();
    }
    socket = following;
  }
  // Runs after the walk, when no saved pointer to a socket is still in use. The error return above
  // skips it, and queued sockets wait for a later write step.
  run_destruct_chain();
}

// Closes and deletes at once whatever the reference count, unlike destroy_socket, so nobody may
// still be using a listening socket.
void vesk_server_socket::destroy_listening_sockets() {
  vesk_server_socket **link = &world_list;
  while (*link) {
    vesk_server_socket *socket = *link;
    if (!(socket->flags & SOCKET_FLAG_LISTENING)) {
      link = &socket->next;
      continue;
    }
    *link = socket->next;
    socket->next = nullptr;
    socket->net_socket.close();
    delete_under_lock(socket);
  }
}

// Takes the head each time and keeps no pointer across a delete. Reference counts are ignored, and
// sockets on the destruct chain are not touched.
void vesk_server_socket::destroy_all_sockets() {
  while (world_list) {
    vesk_server_socket *socket = world_list;
    world_list = socket->next;
    socket->next = nullptr;
    socket->net_socket.close();
    delete_under_lock(socket);
  }
}

// The accepted object exists and is in the world before the call. On 0 it still is, so ending it
// is left to the caller.
int vesk_server_socket::accept_connection(vesk_server_socket *listening, vesk_server_socket_writeable *accepted) {
  socklen_t length = sizeof accepted->address;
  int result = vesk_network_socket::accept(&listening->net_socket, &accepted->net_socket,
                                           reinterpret_cast<struct sockaddr *>(&accepted->address), &length);
  if (result != 1) {
    char text[256];
    std::snprintf(text, sizeof text, "Socket accept failure on socket %s: %s.", listening->address_text,
                  vesk_network_error_text(result));
    notify_server_socket(text, NOTIFY_SOFTFAIL);
    return 0;
  }
  if (!accepted->net_socket.set_nonblocking())
    notify_server_socket("Warning, unable to set nonblock on accepted socket.", NOTIFY_SOFTFAIL);
  // What is written goes out at once, as on the connecting side (start_connection).
  accepted->net_socket.set_nodelay();
  // The address is in network order, so its first byte in memory is the first number of the dotted
  // text on any machine. The longest text has 15 characters and fits the 20-byte field.
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&accepted->address.sin_addr.s_addr);
  char text[64];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  accepted->set_address_text(text);
  accepted->port = ntohs(accepted->address.sin_port);
  int open_count = vesk_open_socket_count.load();
  char report[256];
  // A count of 401 is refused, while 400 still gets in with the warning below.
  if (open_count > SOCKET_LIMIT) {
    std::snprintf(report, sizeof report, "Socket limit of %d exceeded! Address: [%s]", SOCKET_LIMIT,
                  accepted->address_text);
    notify_server_socket(report, NOTIFY_PERR);
    accepted->net_socket.close();
    return 0;
  }
  // The warning starts at 301, above 400 * 3 / 4 = 300. Below that, a descriptor of 451 or more
  // still warns: the kernel gives out the lowest free number, so many descriptors must be in use
  // besides the counted sockets.
  if (open_count > SOCKET_LIMIT * 3 / 4) {
    std::snprintf(report, sizeof report, "Warning - opened socket %d, max limit %d.", open_count, SOCKET_LIMIT);
    notify_server_socket(report, NOTIFY_PWARN);
  } else if (accepted->net_socket.fd > SOCKET_LIMIT + 50) {
    std::snprintf(report, sizeof report, "Warning - opened file descriptor %d, max limit %d.", accepted->net_socket.fd,
                  SOCKET_LIMIT);
    notify_server_socket(report, NOTIFY_PWARN);
  }
  return 1;
}

vesk_server_socket *as_listening_socket(vesk_server_socket *socket) {
  return socket && (socket->flags & SOCKET_FLAG_LISTENING) ? socket : nullptr;
}

vesk_server_socket *first_listening_socket() {
  for (vesk_server_socket *socket = vesk_server_socket::world_head(); socket; socket = socket->next)
    if (as_listening_socket(socket)) return socket;
  return nullptr;
}

vesk_server_socket *next_listening_socket(vesk_server_socket *socket) {
  for (socket = socket ? socket->next : nullptr; socket; socket = socket->next)
    if (as_listening_socket(socket)) return socket;
  return nullptr;
}

// The cast is unchecked and rests on the flag alone, so only vesk_server_socket_writeable may pass
// SOCKET_FLAG_WRITEABLE to the base constructor.
vesk_server_socket_writeable *as_writeable_socket(vesk_server_socket *socket) {
  return socket && (socket->flags & SOCKET_FLAG_WRITEABLE) ? static_cast<vesk_server_socket_writeable *>(socket)
                                                           : nullptr;
}

vesk_server_socket_writeable *first_writeable_socket() {
  for (vesk_server_socket *socket = vesk_server_socket::world_head(); socket; socket = socket->next)
    if (as_writeable_socket(socket)) return as_writeable_socket(socket);
  return nullptr;
}

// The socket given must still be in the world: once unlinked, its next is null or leads along the
// destruct chain.
vesk_server_socket_writeable *next_writeable_socket(vesk_server_socket *socket) {
  for (socket = socket ? socket->next : nullptr; socket; socket = socket->next)
    if (as_writeable_socket(socket)) return as_writeable_socket(socket);
  return nullptr;
}

vesk_server_socket_writeable *find_writeable_by_descriptor(int descriptor) {
  for (vesk_server_socket_writeable *socket = first_writeable_socket(); socket; socket = next_writeable_socket(socket))
    if (socket->net_socket.fd == descriptor) return socket;
  return nullptr;
}
