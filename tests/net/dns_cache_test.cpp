#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "foundation/string_buffer.h"
#include "net/dns_cache.h"
#include "tests/support/notify_capture.h"
#include "tests/support/test_deadline.h"

namespace {

struct quad_case {
  const char *text;
  int expected;
};

const quad_case quad_cases[] = {
    {"10.1.2.3", 1},        {"0.0.0.0", 1},       {"255.255.255.255", 1}, {"010.1.2.3", 1},
    {"127.000.000.001", 1}, {"10.1.2", 0},        {"256.1.1.1", 0},       {"1.2.3.4.", 0},
    {".1.2.3.4", 0},        {"a.b.c.d", 0},       {"1..2.3", 0},          {"1.2.3.4.5", 0},
    {"+1.2.3.4", 0},        {"-1.2.3.4", 0},      {"1.2.3.4 ", 0},        {"", 0},
    {"0001.2.3.4", 1},      {"1.2.3.0x4", 0},     {"localhost", 0},
};

TEST(DottedQuad, Table) {
  for (const quad_case &c : quad_cases) EXPECT_EQ(is_dotted_quad(c.text), c.expected) << c.text;
  EXPECT_EQ(is_dotted_quad(nullptr), 0);
}

TEST(DottedQuad, GroupsAreDecimal) {
  struct in_addr address {};
  ASSERT_EQ(parse_dotted_quad("010.1.2.3", &address), 1);
  char text[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &address, text, sizeof text);
  EXPECT_STREQ(text, "10.1.2.3");
  struct sockaddr_in resolved {};
  ASSERT_EQ(vesk_dns_resolve("010.001.002.003", &resolved), 1);
  inet_ntop(AF_INET, &resolved.sin_addr, text, sizeof text);
  EXPECT_STREQ(text, "10.1.2.3");
}

// A resolver that never leaves the machine: knows one name, counts its calls.
std::atomic<int> resolver_calls{0};
std::atomic<int> resolver_fails{0};
int fake_resolver(const char *name, struct sockaddr_in *address) {
  resolver_calls++;
  if (resolver_fails.load() || std::strncmp(name, "known", 5) != 0) return 0;
  std::memset(address, 0, sizeof *address);
  address->sin_family = AF_INET;
  inet_pton(AF_INET, "192.0.2.7", &address->sin_addr);
  return 1;
}

// The threads of the process.
int thread_count() {
  int count = 0;
  if (DIR *tasks = opendir("/proc/self/task")) {
    while (struct dirent *task = readdir(tasks)) count += task->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

class DnsCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // ThreadSanitizer starts a thread of its own with the process's first thread and keeps it: a
    // thread started and ended first has it counted here, so that only the lookups' threads count.
    std::thread([] {}).join();
    threads_before = thread_count();
    resolver_calls = 0;
    resolver_fails = 0;
    vesk_dns_set_resolver(fake_resolver);
    notify_capture_clear();
  }
  void TearDown() override {
    // A refresh runs on a thread of its own, which takes the resolver only when it gets to it:
    // one still running would call the next test's resolver, and count in its calls.
    for (test_deadline limit; thread_count() > threads_before && !limit.passed();)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_LE(thread_count(), threads_before) << "a lookup the test started is still running";
    vesk_dns_set_resolver(nullptr);
  }
  int threads_before = 0;
  // A name the resolver knows (it begins with "known"), of the length given, that no test has
  // looked up before: the cache keeps every name for the life of the process, and a test program
  // also runs whole, its tests repeated in one process.
  static std::string name_never_looked_up(size_t length) {
    static int names = 0;
    std::string name = "known-" + std::to_string(++names) + "-";
    const std::string end = ".test";
    if (name.size() + end.size() < length) name.append(length - name.size() - end.size(), 'c');
    return name + end;
  }
  static std::string text_of(const struct sockaddr_in &address) {
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return text;
  }
};

TEST_F(DnsCache, LocalhostResolvesThroughTheSystem) {
  vesk_dns_set_resolver(nullptr);
  struct sockaddr_in address {};
  EXPECT_EQ(vesk_dns_lookup_blocking("localhost", &address), DNS_FOUND);
  EXPECT_EQ(text_of(address), "127.0.0.1");
  EXPECT_EQ(address.sin_family, AF_INET);
  EXPECT_EQ(vesk_dns_cache_lookup("localhost", &address), DNS_FOUND);
}

TEST_F(DnsCache, UnknownNameHasNoEntry) {
  struct sockaddr_in address {};
  EXPECT_EQ(vesk_dns_cache_lookup("never-looked-up.test", &address), DNS_UNKNOWN_HOST);
  EXPECT_EQ(vesk_dns_cache_lookup(nullptr, &address), DNS_FAILED);
  EXPECT_EQ(resolver_calls.load(), 0);
}

TEST_F(DnsCache, DottedQuadNeverTouchesResolverOrCache) {
  struct sockaddr_in address {};
  EXPECT_EQ(vesk_dns_lookup_blocking("10.1.2.3", &address), DNS_FOUND);
  EXPECT_EQ(text_of(address), "10.1.2.3");
  EXPECT_EQ(resolver_calls.load(), 0);
}

TEST_F(DnsCache, FirstLookupResolvesThenAnswersFromCacheAndRefreshes) {
  const std::string name = name_never_looked_up(20);
  struct sockaddr_in address {};
  EXPECT_EQ(vesk_dns_lookup_blocking(name.c_str(), &address), DNS_FOUND);
  EXPECT_EQ(text_of(address), "192.0.2.7");
  EXPECT_EQ(resolver_calls.load(), 1);
  EXPECT_EQ(vesk_dns_lookup_blocking(name.c_str(), &address), DNS_FOUND);
  // The second answer came from the cache; a refresh thread runs behind it.
  for (test_deadline limit; resolver_calls.load() < 2 && !limit.passed();)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(resolver_calls.load(), 2);
  vesk_string_buffer text(64);
  EXPECT_EQ(vesk_dns_lookup_text(name.c_str(), &text), DNS_FOUND);
  EXPECT_STREQ(text.data(), "192.0.2.7");
}

TEST_F(DnsCache, FailedNameGivesFailedAndKeepsAnOldAddress) {
  struct sockaddr_in address {};
  EXPECT_EQ(vesk_dns_lookup_blocking("unknown.test", &address), DNS_FAILED);
  EXPECT_EQ(vesk_dns_cache_lookup("unknown.test", &address), DNS_FAILED);

  const std::string known = name_never_looked_up(20);
  EXPECT_EQ(vesk_dns_lookup_blocking(known.c_str(), &address), DNS_FOUND);
  resolver_fails = 1;
  vesk_dns_start_lookup(known.c_str(), 1);
  struct sockaddr_in again {};
  EXPECT_EQ(vesk_dns_cache_lookup(known.c_str(), &again), DNS_FOUND);
  EXPECT_EQ(text_of(again), "192.0.2.7");
  EXPECT_TRUE(notify_capture_contains("using the cached address"));
}

TEST_F(DnsCache, OverlongNameFailsCleanlyWithoutEntries) {
  std::string name(DNS_NAME_SIZE, 'a');
  name += ".test";
  struct sockaddr_in address {};
  for (int i = 0; i < 3; i++) EXPECT_EQ(vesk_dns_lookup_blocking(name.c_str(), &address), DNS_FAILED);
  EXPECT_EQ(vesk_dns_cache_lookup(name.c_str(), &address), DNS_FAILED);
  EXPECT_EQ(resolver_calls.load(), 0);
  EXPECT_TRUE(notify_capture_contains("Error in vesk_dns_start_lookup(), host name longer than 253 characters."));
}

// Every host a host value accepts is looked up and kept: 128 characters, 150, and the longest
// (253); one more is refused. The warning that a cached address is used names the host whole.
TEST_F(DnsCache, EveryHostAHostValueTakesIsLookedUp) {
  ASSERT_EQ(DNS_NAME_SIZE, HOST_NAME_MAX_LENGTH + 1);
  struct name_case {
    size_t length;
    int result;
    int resolver_calls;
  } cases[] = {{128, DNS_FOUND, 1}, {150, DNS_FOUND, 1}, {253, DNS_FOUND, 1}, {254, DNS_FAILED, 0}};
  for (const name_case &c : cases) {
    SCOPED_TRACE(c.length);
    resolver_calls = 0;
    resolver_fails = 0;
    notify_capture_clear();
    const std::string name = name_never_looked_up(c.length);
    ASSERT_EQ(name.size(), c.length);
    struct sockaddr_in address {};
    EXPECT_EQ(vesk_dns_lookup_blocking(name.c_str(), &address), c.result);
    EXPECT_EQ(resolver_calls.load(), c.resolver_calls);
    if (c.result != DNS_FOUND) continue;
    EXPECT_EQ(text_of(address), "192.0.2.7");
    resolver_fails = 1;
    vesk_dns_start_lookup(name.c_str(), 1);
    struct sockaddr_in again {};
    EXPECT_EQ(vesk_dns_cache_lookup(name.c_str(), &again), DNS_FOUND);
    EXPECT_EQ(text_of(again), "192.0.2.7");
    const std::string warning = "Warning in vesk_dns_cache_lookup(), lookup of '" + name +
                                "' unfinished or failed, using the cached address.";
    EXPECT_TRUE(notify_capture_contains(warning.c_str()));
  }
}

}  // namespace
