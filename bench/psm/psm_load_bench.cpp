// Converts a PSM at the converter's capacities (31 samples of 65,536 bytes,
// 200 patterns of 64 rows with an event on each of 32 channels) and, in the
// same run, copies a buffer of the resulting image's size once. Prints how
// many copies one load costs; the goal is at most 3.
//
//   psm_load_bench [--benchmark_repetitions=N ...]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "large_psm.h"
#include "psm2it_convertor.h"
#include "psm_writer.h"

namespace {

struct Shared {
  std::string path;
  std::unique_ptr<psm2itConvertor> convertor = std::make_unique<psm2itConvertor>();
  uint32_t imageSize = 0;
};

Shared& State() {
  static Shared shared = [] {
    Shared s;
    s.path = fixtures::WriteTempFile(LargePsmSong(), "large.psm");
    if (s.convertor->LoadFile(s.path.c_str()) != 0) std::fputs("large PSM did not load\n", stderr);
    s.imageSize = s.convertor->GetImageSize();
    return s;
  }();
  return shared;
}

void BM_LoadFile(benchmark::State& state) {
  Shared& shared = State();
  for (auto _ : state) {
    benchmark::DoNotOptimize(shared.convertor->LoadFile(shared.path.c_str()));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * shared.imageSize);
}
BENCHMARK(BM_LoadFile)->Unit(benchmark::kMicrosecond);

// The baseline: one image-sized buffer copied to another. Both stay warm
// from one iteration to the next, as the load's own buffers (the file's
// bytes, the song model, the image) do between loads, so each side runs
// from cache; the load side also pays for reading the file.
void BM_CopyImage(benchmark::State& state) {
  Shared& shared = State();
  std::vector<uint8_t> source(shared.convertor->GetImage(),
                              shared.convertor->GetImage() + shared.imageSize);
  std::vector<uint8_t> target(shared.imageSize);
  for (auto _ : state) {
    std::memcpy(target.data(), source.data(), source.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * shared.imageSize);
}
BENCHMARK(BM_CopyImage)->Unit(benchmark::kMicrosecond);

// Remembers each benchmark's times per iteration so the ratio can be
// printed; with repetitions the median of the runs is taken.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  struct Times {
    double real = 0;
    double cpu = 0;
  };

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Single runs, or only the medians when the runs themselves are not
      // reported (--benchmark_report_aggregates_only).
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      Samples& samples = median ? medians_[run.run_name.function_name]
                                : samples_[run.run_name.function_name];
      samples.real.push_back(run.GetAdjustedRealTime());
      samples.cpu.push_back(run.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }

  Times Median(const std::string& name) const {
    auto it = samples_.find(name);
    if (it == samples_.end()) it = medians_.find(name);
    if (it == medians_.end()) return {};
    return {MedianOf(it->second.real), MedianOf(it->second.cpu)};
  }

 private:
  struct Samples {
    std::vector<double> real;
    std::vector<double> cpu;
  };

  static double MedianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
  }

  std::map<std::string, Samples> samples_;
  std::map<std::string, Samples> medians_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const RatioReporter::Times load = reporter.Median("BM_LoadFile");
  const RatioReporter::Times copy = reporter.Median("BM_CopyImage");
  if (load.real > 0 && copy.real > 0 && copy.cpu > 0) {
    // On a busy machine the wall clock also counts time spent waiting for
    // a core, more of it for the longer load, so the CPU-time ratio is the
    // steadier of the two.
    std::printf("image %u bytes: one load costs %.2f copies by wall clock, %.2f by CPU time"
                " (goal: at most 3)\n",
                State().imageSize, load.real / copy.real, load.cpu / copy.cpu);
  }
  benchmark::Shutdown();
  return 0;
}
