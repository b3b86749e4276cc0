// Host names to IPv4 addresses. vesk_dns_resolve resolves one name at once and remembers nothing
// (any thread). vesk_dns_lookup_blocking goes through a process-wide cache: the first lookup of a
// name resolves on the caller's thread; later lookups answer at once from the cache while a
// detached "dns lookup" thread refreshes the entry. A dotted quad never touches the resolver or
// the cache. The cache is guarded by one mutex; entries are never freed.
#pragma once

#include <netinet/in.h>

#include "foundation/host_port.h"

class vesk_string_buffer;

// Room for the longest host name the cache holds and its NUL: every host that a host value
// (foundation/host_port.h) accepts is looked up. Longer names are refused as failed lookups:
// they could never match their own entry.
constexpr int DNS_NAME_SIZE = HOST_TEXT_SIZE;

// Results of the cache lookups.
enum vesk_dns_result {
  DNS_FOUND = 0,
  DNS_PENDING = 1,
  DNS_FAILED = 2,
  DNS_UNKNOWN_HOST = 3,
};

// 1 when the text is exactly four groups of decimal digits joined by three dots, each group at
// most 255, 4 to 12 digits in all. Groups are decimal: "010" is ten.
int is_dotted_quad(const char *text);
// Parses a dotted quad (decimal groups, as is_dotted_quad); 1 and the address on success.
int parse_dotted_quad(const char *text, struct in_addr *address);

// 1 with the address (family IPv4, port 0) filled, 0 when the name cannot be resolved.
int vesk_dns_resolve(const char *name, struct sockaddr_in *address);
// Answer from the cache only: DNS_FOUND with the address, DNS_PENDING, DNS_FAILED (also for a
// null or over-long name) or DNS_UNKNOWN_HOST. A dotted quad gives DNS_FOUND.
int vesk_dns_cache_lookup(const char *name, struct sockaddr_in *address);
// Starts a lookup of the name's entry (creating it); synchronous on the calling thread or on a
// detached thread. Null, empty, over-long and dotted-quad names are ignored. At most one lookup
// of a name runs at a time.
void vesk_dns_start_lookup(const char *name, int synchronous);
void vesk_dns_start_background_lookup(const char *name);
// The lookup for connecting: an uncached name (or one pending or failed) is resolved now and the
// cache's answer after that is returned; a cached name answers at once and starts a background
// refresh.
int vesk_dns_lookup_blocking(const char *name, struct sockaddr_in *address);
int vesk_dns_lookup(const char *name, struct sockaddr_in *address);
// Appends the dotted-quad text of the name's address; returns the cache code (0 when appended).
int vesk_dns_lookup_text(const char *name, vesk_string_buffer *text);
// Does nothing; kept for callers that start the network first.
void vesk_network_startup();

// Test seam: replaces the resolver that the cache and vesk_dns_resolve use for names (null
// restores getaddrinfo), so tests never send a query off this machine.
void vesk_dns_set_resolver(int (*resolver)(const char *name, struct sockaddr_in *address));
