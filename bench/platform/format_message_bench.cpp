// FormatMessageW re-wrapping one long line without spaces (width 8, so a
// break every 8 characters), per character of the message, at two lengths a
// factor of 10 apart, against the floor of copying the same text. A linear
// re-wrap costs the same per character at both lengths: the ratio of the
// long to the short is printed, and stays near 1.
#include <windows.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Times the re-wrap and the copy, each giving its cost per character as a counter that
// best_reporter reads from the finished runs. The smallest value of each case over three rounds
// lands in the globals below, and main divides them once all runs are over. The reporter tells the
// cases apart by benchmark name alone, so the names and lengths registered in main and the tests
// in ReportRuns must change together.
constexpr DWORD wrap_at_8 = 8;
double short_ns = 0, long_ns = 0, copy_ns = 0;

// Zero means nothing measured yet, so the first value is always taken; of 12, 9 and 11 the slot
// ends at 9.
void keep_best(double &slot, double ns) {
  if (slot == 0 || ns < slot) slot = ns;
}

void BM_RewrapLongLine(benchmark::State &state) {
  const size_t length = static_cast<size_t>(state.range(0));
  const std::u16string line(length, u'a');
  // With a two-unit break after every 8 characters, 50,000 characters grow to about 62,500, which
  // fits these 65,536; a longer argument needs a larger buffer.
  std::vector<WCHAR> buffer(0x10000);
  for (auto _ : state) {
    // The low byte of the flags is the maximum line width, hence the 8 among them.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_IGNORE_INSERTS | wrap_at_8, line.c_str(), 0, 0,
                             buffer.data(), static_cast<DWORD>(buffer.size()), nullptr);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(length));
  // A rate inverted is seconds per character: 500 million characters a second become 2e-9, which
  // the reporter multiplies by 1e9 to get 2 ns.
  state.counters["ns_per_char"] = benchmark::Counter(static_cast<double>(state.iterations() * length),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CopyFloor(benchmark::State &state) {
  const size_t length = static_cast<size_t>(state.range(0));
  const std::u16string line(length, u'a');
  std::vector<WCHAR> buffer(0x10000);
  for (auto _ : state) {
    std::memcpy(buffer.data(), line.data(), length * sizeof(WCHAR));
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_char"] = benchmark::Counter(static_cast<double>(state.iterations() * length),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

class best_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      const auto found = run.counters.find("ns_per_char");
      if (found == run.counters.end()) continue;
      const double ns = found->second.value * 1e9;
      const std::string name = run.benchmark_name();
      if (name.starts_with("CopyFloor")) keep_best(copy_ns, ns);
      else if (name.ends_with("/5000")) keep_best(short_ns, ns);
      else keep_best(long_ns, ns);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char **argv) {
  for (int round = 0; round < 3; ++round) {
    benchmark::RegisterBenchmark("CopyFloor", BM_CopyFloor)->Arg(50000);
    benchmark::RegisterBenchmark("RewrapLongLine", BM_RewrapLongLine)->Arg(5000)->Arg(50000);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  best_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // A filter on the command line can leave a case unrun and its slot at 0; no ratio is printed
  // then.
  if (short_ns > 0 && long_ns > 0 && copy_ns > 0)
    std::printf("re-wrap per character, 50,000 / 5,000 characters: %.2f (goal <= 3: linear up to the caches; a quadratic re-wrap gives 10); "
                "re-wrap / copy floor: %.1f\n",
                long_ns / short_ns, long_ns / copy_ns);
  return 0;
}
