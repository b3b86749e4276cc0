// UTF-8 to ASCII over 10 MB of mixed text, against memcpy of the same bytes (target: within
// 20 times). Prints "ratio: <utf8_to_ascii time / memcpy time>".
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/utf8_to_ascii.h"
#include "bench/support/best_seconds.h"

namespace {

// Appends whole pieces in turn until the size reaches 10 MiB, so the result overshoots by less
// than one piece and no multi-byte character is cut at the end. count must not be zero.
std::string repeat_to_10mb(const char *const *pieces, size_t count) {
  std::string s;
  size_t i = 0;
  while (s.size() < 10 * 1024 * 1024) s += pieces[i++ % count];
  return s;
}

// Game output as players see it: lines of English prose, with a German, typographic or
// foreign word in about every third line.
const std::string &mixed_text() {
  static const std::string text = [] {
    // A hex escape swallows every hex digit after it, so the literals are split where an e or d
    // follows: "\x9fe" would be read as one escape. "\x84rger" needs no split because r is not a
    // hex digit.
    const char *pieces[] = {
        "You say, 'Hello there, traveller. Have you seen the smith today?'\n",
        "The orc swings its club at you and misses by a hair's breadth.\n",
        "Gunther says, 'Die Stra\xc3\x9f" "e nach S\xc3\xbc" "den ist gesperrt, so ein \xc3\x84rger.'\n",
        "You have 1234 gold coins and 17 silver pieces in your purse.\n",
        "A merchant offers you the sword for \xc2\xbd its price \xe2\x80\xa6 only 50 \xe2\x82\xac.\n",
        "[chat] Mira: brb, dinner \xf0\x9f\x98\x80 back in ten minutes\r\n",
        "\tExits: north, south, east and the old stairs leading down.\n",
        "The Quellmoor\xe2\x84\xa2 guild hall is quiet; a fire crackles in the hearth.\n",
        "You feel rested. Your wounds have healed completely.\n",
    };
    // The division gives the number of entries only because pieces is still an array here, not a
    // pointer.
    return repeat_to_10mb(pieces, sizeof pieces / sizeof pieces[0]);
  }();
  return text;
}

// A harder mix for comparison: a non-ASCII or control character every eight bytes or so.
const std::string &dense_text() {
  static const std::string text = [] {
    const char *pieces[] = {"You say, 'Hello there, traveller.'\n", "Stra\xc3\x9f" "e \xc3\x84rger ",
                            "\xc2\xbd \xe2\x82\xac \xe2\x80\xa6 \xe2\x84\xa2 ", "The orc hits you hard.\n",
                            "\xce\xb1\xce\xb2 \xf0\x9f\x98\x80 ", "\tgold: 1234\r\n"};
    return repeat_to_10mb(pieces, sizeof pieces / sizeof pieces[0]);
  }();
  return text;
}

// One buffer shared by the converter and memcpy, with room for three output bytes per input byte
// and one more. It is sized from the mixed text but also serves the dense text, whose length
// differs by less than a piece.
std::vector<char> &output() {
  static std::vector<char> out(mixed_text().size() * 3 + 1);
  return out;
}

void BM_utf8_to_ascii(benchmark::State &state) {
  const std::string &text = mixed_text();
  for (auto _ : state) {
    int n = utf8_to_ascii_buffer(text.c_str(), output().data(), int(output().size()));
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_utf8_to_ascii)->Unit(benchmark::kMillisecond);

void BM_memcpy(benchmark::State &state) {
  const std::string &text = mixed_text();
  for (auto _ : state) {
    // Writes into the same buffer as the converter, so both are measured against the same
    // destination memory. Nothing reads the copy, and without ClobberMemory the compiler could
    // drop it.
    memcpy(output().data(), text.data(), text.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const std::string &text = mixed_text();
  // Timed again here, apart from the registered benchmarks, so the ratio is printed even when a
  // filter skips them. Higher means slower: 10 ms against a 1 ms copy prints 10.00.
  const double convert = best_seconds([&] {
    int n = utf8_to_ascii_buffer(text.c_str(), output().data(), int(output().size()));
    benchmark::DoNotOptimize(n);
  }, 15);
  const double copy = best_seconds([&] {
    memcpy(output().data(), text.data(), text.size());
    benchmark::ClobberMemory();
  }, 15);
  const std::string &dense = dense_text();
  // Divided below by the copy time of the mixed text. That is fair because both texts are 10 MiB
  // plus less than one piece.
  const double dense_convert = best_seconds([&] {
    int n = utf8_to_ascii_buffer(dense.c_str(), output().data(), int(output().size()));
    benchmark::DoNotOptimize(n);
  }, 15);
  printf("dense text (a special character every ~8 bytes): %.2f times memcpy\n", dense_convert / copy);
  printf("ratio: %.2f (utf8_to_ascii / memcpy on mixed game text, target below 20)\n", convert / copy);
  return 0;
}
