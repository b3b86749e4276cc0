// Throughput of the tagged-text parser over 1 MB of plain game text and over ';'-dense text,
// beside a memchr scan of the same bytes (the cheapest possible look at every byte for the tag
// mark). Prints MB/s for each and the ratio parser / memchr.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "client_interface/recording_receiver.h"

namespace {

constexpr size_t TEXT_SIZE = 1 << 20;
// Game text arrives in packets; the server sends at most a few kilobytes at a time.
constexpr size_t PACKET_SIZE = 4096;

// Counts what the parser hands over and records nothing.
class counting_receiver : public vesk_recording_receiver {
 public:
  size_t text_bytes = 0;
  size_t items = 0;
  void begin_rx_text_batch() override {}
  void end_rx_text_batch() override {}
  void output_rx_text(const char *, int count) override { text_bytes += count; }
  void process_tagged_data(const char *, const char *, int) override { items++; }
  void begin_hidden_input() override { hidden_input = 1; }
  void end_hidden_input() override { hidden_input = 0; }
  void ring_bell() override { bells++; }
};

std::string plain_game_text() {
  static const char *lines[] = {
      "\x1b[1;33mThe Market Square\x1b[0m\r\n",
      "Stalls crowd the cobbled square, their awnings snapping in the wind from the harbour.\r\n",
      "A merchant shouts the price of salted fish over the noise of the crowd.\r\n",
      "\x1b[32mObvious exits: north east south west\x1b[0m\r\n",
      "Gorund the smith says, 'Fine blades, fine blades, none finer this side of the river.'\r\n",
      "You are hungry.\r\n",
  };
  std::string text;
  for (size_t i = 0; text.size() < TEXT_SIZE; i++) text += lines[i % 6];
  text.resize(TEXT_SIZE);
  return text;
}

std::string semicolon_dense_text() {
  static const char *pieces[] = {
      "a;;b;;c;;",
      ";smap;0,0,1;1,0,2;egroup;",  // mismatched end tags still hand the item over
      ";tunappend;",
      "hp;;mp;;mv;;",
      ";sgroup;Ana;;Bo;egroup;",
      "\xff\xfe\x01pw\xff\xfd\x01",
  };
  std::string text;
  for (size_t i = 0; text.size() < TEXT_SIZE; i++) text += pieces[i % 6];
  text.resize(TEXT_SIZE);
  return text;
}

const std::string &input_for(int which) {
  static const std::string plain = plain_game_text();
  static const std::string dense = semicolon_dense_text();
  return which == 0 ? plain : dense;
}

void parse(benchmark::State &state) {
  const std::string &text = input_for(static_cast<int>(state.range(0)));
  counting_receiver rx;
  for (auto _ : state) {
    for (size_t at = 0; at < text.size(); at += PACKET_SIZE) {
      size_t n = text.size() - at < PACKET_SIZE ? text.size() - at : PACKET_SIZE;
      rx.text_parser()->process_tagged_rx_text(text.data() + at, static_cast<int>(n));
    }
    benchmark::DoNotOptimize(rx.text_bytes);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

void memchr_scan(benchmark::State &state) {
  const std::string &text = input_for(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    size_t marks = 0;
    const char *p = text.data();
    const char *end = p + text.size();
    while ((p = static_cast<const char *>(memchr(p, ';', end - p))) != nullptr) {
      marks++;
      p++;
    }
    benchmark::DoNotOptimize(marks);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * text.size());
}

BENCHMARK(parse)->Arg(0)->Arg(1)->Name("parser");
BENCHMARK(memchr_scan)->Arg(0)->Arg(1)->Name("memchr");

// Keeps each run's time per iteration so that main can print the ratios.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const auto &run : runs)
      if (run.run_type == Run::RT_Iteration && run.iterations > 0)
        seconds[run.benchmark_name()] = run.real_accumulated_time / run.iterations;
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char *names[] = {"plain", "semicolon-dense"};
  for (int which = 0; which < 2; which++) {
    std::string arg = "/" + std::to_string(which);
    double parser = reporter.seconds["parser" + arg];
    double scan = reporter.seconds["memchr" + arg];
    if (parser <= 0 || scan <= 0) continue;
    double mb = static_cast<double>(TEXT_SIZE) / (1024.0 * 1024.0);
    printf("%s text: parser %.0f MB/s, memchr %.0f MB/s, ratio: %.3f\n", names[which],
           mb / parser, mb / scan, scan / parser);
  }
  benchmark::Shutdown();
  return 0;
}
