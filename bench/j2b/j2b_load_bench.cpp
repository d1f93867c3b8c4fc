// Converts a large J2B module (64 instruments, about 8 MB of samples, 200
// patterns) and, in the same run, times the floor any loader must pay: one
// inflate of the same stream and one copy of the resulting image. Prints
// load time / floor time; the goal is at most 1.5.
//
//   j2b_load_bench [--benchmark_repetitions=N ...]

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "cvtj2b2it.h"
#include "j2b_writer.h"

namespace {

using fixtures::j2b::Bytes;

constexpr int kInstruments = 64;
constexpr uint32_t kSampleBytes = 128 * 1024;  // 64 x 128 KiB = 8 MiB
constexpr int kPatterns = 200;

// Tones with a little noise: compresses about as badly as real samples.
Bytes SampleData(int instrument) {
  Bytes data(kSampleBytes);
  // Each instrument gets its own seed, so no two sample blocks are the same bytes.
  uint32_t noise = 0x9E3779B9u * (instrument + 1);
  for (uint32_t i = 0; i < kSampleBytes; ++i) {
    // One linear congruential step per byte. Its top three bits (noise >> 29, 0 to 7) are the
    // noise added to a tone of ±90.
    noise = noise * 1664525u + 1013904223u;
    const double tone = std::sin(i * (0.01 + instrument * 0.003)) * 90;
    // Negative sums wrap into the upper half of the byte when cast to uint8_t.
    data[i] = static_cast<uint8_t>(static_cast<int>(tone) + static_cast<int>(noise >> 29));
  }
  return data;
}

Bytes PatternData(int pattern) {
  std::vector<fixtures::j2b::Row> rows(64);
  for (int row = 0; row < 64; ++row) {
    for (uint8_t channel = 0; channel < 8; ++channel) {
      // Keeps an event only where (row + channel + pattern) is a multiple of 3. That is about a
      // third of the 8 channels on each row.
      if ((row + channel + pattern) % 3 != 0) continue;
      fixtures::j2b::Event event;
      event.channel = channel;
      event.note = static_cast<uint8_t>(30 + (row * 7 + channel * 5 + pattern) % 60);
      // Instrument numbers run from 1 to kInstruments (64) and are never 0.
      event.instrument = static_cast<uint8_t>(1 + (row + pattern) % kInstruments);
      event.volume = 100;
      // Every fourth row also carries an effect, 1 + channel (1 to 8), with the row number as its
      // parameter.
      if (row % 4 == 0) {
        event.effect = static_cast<uint8_t>(1 + channel);
        event.param = static_cast<uint8_t>(row);
      }
      rows[row].push_back(event);
    }
  }
  return fixtures::j2b::PackRows(rows);
}

struct LargeModule {
  std::string path;
  Bytes file;
  uint32_t unpackedLength = 0;
  uint32_t imageSize = 0;
};

// Built once, on the first call, by the static initialiser. main calls it before any benchmark
// runs, so building, writing and the first load are never timed.
const LargeModule& Module() {
  static const LargeModule module = [] {
    fixtures::j2b::SongDesc song;
    song.channels = 8;
    fixtures::j2b::BodyBuilder builder(fixtures::j2b::Variant::kAmff);
    builder.VariantTag(fixtures::j2b::Variant::kAmff).Song(song);
    std::vector<uint8_t> orders;
    for (int p = 0; p < kPatterns; ++p) orders.push_back(static_cast<uint8_t>(p));
    builder.Orders(orders);
    for (int i = 0; i < kInstruments; ++i) {
      fixtures::j2b::InstrumentDesc instrument;
      instrument.index = static_cast<uint8_t>(i);
      instrument.volume.flags = 1;
      instrument.volume.count = 4;
      instrument.volume.nodes = {{0, 64}, {160, 48}, {640, 20}, {1600, 0}};
      instrument.sample->flags = (i % 2) ? 4 | 8 : 8;
      instrument.sample->data = SampleData(i);
      // Odd instruments loop over half their bytes; even ones loop over all of them.
      instrument.sample->loopEnd = kSampleBytes / ((i % 2) ? 2 : 1);
      builder.Instrument(instrument);
    }
    for (int p = 0; p < kPatterns; ++p) builder.Pattern(static_cast<uint8_t>(p), 63, PatternData(p));
    const Bytes body = builder.Build();
    LargeModule out;
    out.file = fixtures::j2b::WrapJ2b(body);
    // The length before WrapJ2b. BM_InflatePlusCopy sizes its output buffer from it and expects
    // inflate to end exactly there.
    out.unpackedLength = static_cast<uint32_t>(body.size());
    out.path = (std::filesystem::temp_directory_path() / "orvane_j2b_bench.j2b").string();
    fixtures::j2b::WriteFile(out.path, out.file);
    auto convertor = std::make_unique<j2b2itConvertor>();
    // imageSize stays 0 if this first load fails.
    if (convertor->LoadFile(out.path.c_str()) == 0) out.imageSize = convertor->GetImageSize();
    return out;
  }();
  return module;
}

void BM_LoadFile(benchmark::State& state) {
  const LargeModule& module = Module();
  // Made outside the timed loop and reused by every iteration, so creating the convertor is not
  // part of a load's time.
  auto convertor = std::make_unique<j2b2itConvertor>();
  for (auto _ : state) {
    if (convertor->LoadFile(module.path.c_str()) != 0) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(convertor->GetImage());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * module.imageSize);
}

// The floor: read the file, inflate its stream once into a fresh buffer,
// copy an image-sized block once into another fresh buffer.
void BM_InflatePlusCopy(benchmark::State& state) {
  const LargeModule& module = Module();
  for (auto _ : state) {
    std::FILE* file = std::fopen(module.path.c_str(), "rb");
    // The first 24 bytes of the file are passed over. The rest is read and handed to inflate as
    // one stream.
    const size_t packed = module.file.size() - 24;
    std::unique_ptr<uint8_t[]> input(new uint8_t[packed]);
    std::fseek(file, 24, SEEK_SET);
    if (std::fread(input.get(), 1, packed, file) != packed) state.SkipWithError("short read");
    std::fclose(file);

    std::unique_ptr<uint8_t[]> body(new uint8_t[module.unpackedLength]);
    z_stream stream{};
    inflateInit(&stream);
    stream.next_in = input.get();
    stream.avail_in = static_cast<uInt>(packed);
    stream.next_out = body.get();
    stream.avail_out = module.unpackedLength;
    // A single inflate call with the whole input and an output buffer of exactly unpackedLength.
    // It must reach Z_STREAM_END in that one call.
    if (inflate(&stream, Z_NO_FLUSH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    inflateEnd(&stream);

    std::unique_ptr<uint8_t[]> image(new uint8_t[module.imageSize]);
    // Copies the smaller of the two sizes, so neither buffer is read or written past its end.
    std::memcpy(image.get(), body.get(), std::min(module.imageSize, module.unpackedLength));
    benchmark::DoNotOptimize(image.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * module.imageSize);
}

BENCHMARK(BM_LoadFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InflatePlusCopy)->Unit(benchmark::kMillisecond);

// Keeps the mean real time of each benchmark to print their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Only plain iterations without errors are counted. Aggregate rows from
      // --benchmark_repetitions would otherwise add their mean and median a second time. Each
      // repetition adds one more run under the same function name.
      if (run.run_type == Run::RT_Iteration && !run.error_occurred) {
        Totals& totals = times_[run.run_name.function_name];
        totals.real += run.GetAdjustedRealTime();
        totals.cpu += run.GetAdjustedCPUTime();
        totals.count += 1;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // Mean time of a benchmark, wall clock or CPU.
  double Mean(const std::string& name, bool cpu) const {
    const auto it = times_.find(name);
    // 0 for a benchmark that never ran or only failed; main then prints no ratio.
    if (it == times_.end() || it->second.count == 0) return 0;
    return (cpu ? it->second.cpu : it->second.real) / it->second.count;
  }

 private:
  struct Totals {
    double real = 0;
    double cpu = 0;
    int count = 0;
  };
  std::map<std::string, Totals> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Builds the module here, before the benchmarks, so its sizes can be printed first.
  const LargeModule& module = Module();
  std::printf("module: %zu bytes packed, %u unpacked, image %u bytes\n", module.file.size(),
              module.unpackedLength, module.imageSize);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Prints the wall-clock ratio, then the CPU-time ratio. Both means are in the same unit
  // (milliseconds), so the ratio needs no scaling.
  for (bool cpu : {false, true}) {
    const double load = reporter.Mean("BM_LoadFile", cpu);
    const double floor = reporter.Mean("BM_InflatePlusCopy", cpu);
    if (load > 0 && floor > 0) {
      std::printf("load / (inflate + one image copy), %s time = %.2f (goal: at most 1.50)\n",
                  cpu ? "CPU" : "wall", load / floor);
    }
  }
  // Deletes the temporary module that Module() wrote.
  std::remove(module.path.c_str());
  benchmark::Shutdown();
  return 0;
}
