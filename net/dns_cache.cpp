/*
 * Resolves host names to IPv4 addresses and remembers the answers in a linked list under one
 * mutex. vesk_dns_start_lookup finds or creates an entry, marks it in progress and runs
 * lookup_worker on the calling thread or a new one; the worker resolves the name and stores the
 * outcome. vesk_dns_cache_lookup only reads that state, and vesk_dns_lookup_blocking combines the
 * two. Dotted quads are answered by parsing, ahead of the cache and the resolver.
 */
#include "net/dns_cache.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>

#include "foundation/library_notify.h"
#include "foundation/string_buffer.h"
#include "foundation/thread.h"

namespace {

// Most digits of a dotted quad (three per group).
constexpr int DOTTED_QUAD_MAX_DIGITS = 12;

// has_address stays set after the first success, so a later failure leaves the older address
// usable. in_progress reserves the entry for one worker. The name is filled in before the entry is
// linked and does not change afterwards.
struct vesk_dns_entry {
  char name[DNS_NAME_SIZE];
  int has_address = 0;
  int failed = 0;
  int in_progress = 0;
  struct sockaddr_in address {};
  vesk_dns_entry *next = nullptr;
};

std::mutex cache_mutex;
vesk_dns_entry *cache_head = nullptr;
int (*resolver_override)(const char *, struct sockaddr_in *) = nullptr;

void notify_threads(const char *text, int level) { app_hook_library_notify(text, level, NOTIFY_MODULE_VESK_THREADS); }

bool name_fits(const char *name) { return std::strlen(name) < static_cast<size_t>(DNS_NAME_SIZE); }

// Caller holds the mutex.
vesk_dns_entry *find_entry(const char *name) {
  // The comparison is exact, so two spellings of a host that differ in case get separate entries.
  for (vesk_dns_entry *entry = cache_head; entry; entry = entry->next)
    if (std::strcmp(entry->name, name) == 0) return entry;
  return nullptr;
}

void set_from_dotted_quad(const char *name, struct sockaddr_in *address) {
  std::memset(address, 0, sizeof *address);
  address->sin_family = AF_INET;
  parse_dotted_quad(name, &address->sin_addr);
}

void warn_cached_used(const char *name) {
  char text[DNS_NAME_SIZE + 128];
  std::snprintf(text, sizeof text, "Warning in vesk_dns_cache_lookup(), lookup of '%s' unfinished or failed, using the cached address.",
                name);
  notify_threads(text, NOTIFY_PWARN);
}

void lookup_worker(vesk_dns_entry *entry) {
  struct sockaddr_in address {};
  // Resolving happens before the mutex is taken, so a slow query does not hold up lookups of other
  // names. Reading entry->name unlocked works because the name is fixed and entries are not freed.
  int ok = vesk_dns_resolve(entry->name, &address);
  std::lock_guard<std::mutex> lock(cache_mutex);
  entry->in_progress = 0;
  if (ok) {
    entry->has_address = 1;
    entry->failed = 0;
    entry->address = address;
  } else {
    // Only the flag changes; an address from an earlier success stays for vesk_dns_cache_lookup to
    // fall back on.
    entry->failed = 1;
  }
}

void *lookup_thread(void *argument) {
  lookup_worker(static_cast<vesk_dns_entry *>(argument));
  return nullptr;
}

}  // namespace

int parse_dotted_quad(const char *text, struct in_addr *address) {
  if (!text) return 0;
  unsigned value[4] = {0, 0, 0, 0};
  int group = 0, digits_in_group = 0, digits = 0;
  for (const char *p = text; *p; p++) {
    if (*p >= '0' && *p <= '9') {
      value[group] = value[group] * 10 + static_cast<unsigned>(*p - '0');
      // Checking after each digit keeps the value small: "256" stops at 25 * 10 + 6, long before
      // an unsigned could overflow.
      if (value[group] > 255) return 0;
      digits_in_group++;
      if (++digits > DOTTED_QUAD_MAX_DIGITS) return 0;
    } else if (*p == '.') {
      // Refuses an empty group, as in "1..2.3", and a fourth dot, which also keeps group within
      // the array.
      if (digits_in_group == 0 || group == 3) return 0;
      group++;
      digits_in_group = 0;
    } else {
      return 0;
    }
  }
  if (group != 3 || digits_in_group == 0) return 0;
  if (address) {
    unsigned char bytes[4] = {static_cast<unsigned char>(value[0]), static_cast<unsigned char>(value[1]),
                              static_cast<unsigned char>(value[2]), static_cast<unsigned char>(value[3])};
    // s_addr is in network byte order, so the first group goes to the lowest address on any
    // machine.
    std::memcpy(&address->s_addr, bytes, 4);
  }
  return 1;
}

int is_dotted_quad(const char *text) { return parse_dotted_quad(text, nullptr); }

void vesk_network_startup() {}

// The pointer is read without the mutex, so set it while no lookup is running.
void vesk_dns_set_resolver(int (*resolver)(const char *, struct sockaddr_in *)) { resolver_override = resolver; }

int vesk_dns_resolve(const char *name, struct sockaddr_in *address) {
  if (!name) return 0;
  if (is_dotted_quad(name)) {
    set_from_dotted_quad(name, address);
    return 1;
  }
  if (resolver_override) return resolver_override(name, address);
  vesk_network_startup();
  struct addrinfo hints {};
  hints.ai_family = AF_INET;
  struct addrinfo *results = nullptr;
  // The query is limited to IPv4 and only the first result is used.
  if (getaddrinfo(name, nullptr, &hints, &results) != 0 || !results) return 0;
  int ok = 0;
  if (results->ai_addr && results->ai_addrlen >= sizeof(struct sockaddr_in)) {
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    address->sin_addr = reinterpret_cast<struct sockaddr_in *>(results->ai_addr)->sin_addr;
    ok = 1;
  }
  freeaddrinfo(results);
  return ok;
}

int vesk_dns_cache_lookup(const char *name, struct sockaddr_in *address) {
  if (!name) return DNS_FAILED;
  if (is_dotted_quad(name)) {
    set_from_dotted_quad(name, address);
    return DNS_FOUND;
  }
  if (!name_fits(name)) return DNS_FAILED;
  std::lock_guard<std::mutex> lock(cache_mutex);
  vesk_dns_entry *entry = find_entry(name);
  if (!entry) return DNS_UNKNOWN_HOST;
  // If neither flag is set, the last lookup succeeded and the address is current. Otherwise an
  // older address is still given, with a warning.
  if (entry->in_progress || entry->failed) {
    if (entry->has_address) {
      // The warning goes out with the mutex held, so the notify hook must not call back into the
      // cache.
      warn_cached_used(name);
      *address = entry->address;
      return DNS_FOUND;
    }
    // A retry does not clear failed until it succeeds, so a name that failed before reads as
    // DNS_FAILED, not DNS_PENDING, while it is tried again.
    return entry->failed ? DNS_FAILED : DNS_PENDING;
  }
  *address = entry->address;
  return DNS_FOUND;
}

void vesk_dns_start_lookup(const char *name, int synchronous) {
  if (!name || !*name || is_dotted_quad(name)) return;
  if (!name_fits(name)) {
    char text[128];
    std::snprintf(text, sizeof text, "Error in vesk_dns_start_lookup(), host name longer than %d characters.",
                  DNS_NAME_SIZE - 1);
    notify_threads(text, NOTIFY_SOFTFAIL);
    return;
  }
  vesk_dns_entry *entry;
  {
    std::lock_guard<std::mutex> lock(cache_mutex);
    entry = find_entry(name);
    // Testing and setting in_progress under one lock is what keeps two callers from both starting
    // a lookup. A synchronous caller also returns here, without waiting for the other lookup.
    if (entry && entry->in_progress) return;
    if (!entry) {
      entry = new vesk_dns_entry;
      std::memcpy(entry->name, name, std::strlen(name) + 1);
      entry->next = cache_head;
      cache_head = entry;
    }
    entry->in_progress = 1;
  }
  if (synchronous) {
    lookup_worker(entry);
    return;
  }
  // Should the thread not start, the entry stays in progress: later lookups answer from the old
  // address and no further refresh of the name starts.
  vesk_thread_create("dns lookup", lookup_thread, entry);
}

void vesk_dns_start_background_lookup(const char *name) { vesk_dns_start_lookup(name, 0); }

int vesk_dns_lookup_blocking(const char *name, struct sockaddr_in *address) {
  int result = vesk_dns_cache_lookup(name, address);
  if (!name || is_dotted_quad(name)) return result;
  if (!name_fits(name)) {
    vesk_dns_start_lookup(name, 1);  // reports the refusal
    return DNS_FAILED;
  }
  // The second cache lookup can still give DNS_PENDING when another thread is already resolving
  // the name, and DNS_UNKNOWN_HOST for an empty name, which gets no entry.
  if (result != DNS_FOUND) {
    vesk_dns_start_lookup(name, 1);
    return vesk_dns_cache_lookup(name, address);
  }
  // The caller already has its address; the refresh only benefits later lookups.
  vesk_dns_start_background_lookup(name);
  return DNS_FOUND;
}

int vesk_dns_lookup(const char *name, struct sockaddr_in *address) { return vesk_dns_cache_lookup(name, address); }

int vesk_dns_lookup_text(const char *name, vesk_string_buffer *text) {
  if (name && is_dotted_quad(name)) {
    text->append(name);
    return DNS_FOUND;
  }
  struct sockaddr_in address {};
  int result = vesk_dns_cache_lookup(name, &address);
  if (result != DNS_FOUND) return result;
  // Network byte order puts the first group in the first byte, so the bytes print in reading
  // order.
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&address.sin_addr.s_addr);
  char dotted[32];
  std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", bytes[0], bytes[1], bytes[2], bytes[3]);
  text->append(dotted);
  return DNS_FOUND;
}
