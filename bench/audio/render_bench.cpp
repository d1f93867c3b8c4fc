// Rendering speed of the playback engine, in times real time (x_realtime:
// seconds of 44.1 kHz stereo audio rendered per second of CPU), and the
// number of heap allocations made inside Render (allocs_in_render, must be 0).
//
//   render_bench                        all cases
//   render_bench --benchmark_filter=Loops32   one case
//
// Cases: the demo modules in examples/ (converted from PSM/J2B as the player
// does), 32 channels each playing a looped sample all the time (goal 300x
// with sinc8), 64 voices kept busy by instrument notes overlapping through
// NNA continue (goal 150x), and the bare mixer with 32 looped voices. Each
// runs with the default 8-tap sinc and with cubic interpolation, side by
// side (name suffix /sinc8, /cubic).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cvtj2b2it.h"
#include "it_writer.h"
#include "mixer.h"
#include "module.h"
#include "psm2it_convertor.h"
#include "renderer.h"

// --- Counting every heap allocation while a flag is up ---
namespace {
std::atomic<bool> g_counting{false};
std::atomic<std::size_t> g_allocations{0};

void* CountedAlloc(std::size_t size) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return CountedAlloc(size); }
void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr uint32_t kRate = 44100;
constexpr std::size_t kBlock = 512;

std::shared_ptr<const audio::Module> LoadImage(const uint8_t* data, std::size_t size) {
  audio::LoadResult result = audio::LoadModule(data, size);
  if (!result) {
    std::fprintf(stderr, "load failed: %s %s\n", audio::LoadErrorText(result.error), result.detail.c_str());
    std::exit(1);
  }
  return result.module;
}

// Renders one second of audio per iteration, looping the song.
void RenderModule(benchmark::State& state, std::shared_ptr<const audio::Module> module,
                  audio::Interpolation interpolation) {
  audio::Renderer renderer(module, kRate);
  renderer.SetInterpolation(interpolation);
  std::vector<float> buffer(2 * kBlock);
  std::size_t frames = 0;
  std::size_t allocations = 0;
  for (auto _ : state) {
    g_allocations = 0;
    g_counting = true;
    for (std::size_t done = 0; done < kRate; done += kBlock) {
      frames += renderer.Render(buffer.data(), kBlock);
    }
    g_counting = false;
    allocations += g_allocations;
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
  state.counters["allocs_in_render"] = static_cast<double>(allocations);
}

// 32 channels, each starting a looped sample on the first row and letting it
// ring: 32 voices sound all the time. Different notes give different steps.
std::shared_ptr<const audio::Module> Loops32() {
  fixtures::ItModule m;
  m.title = "32 looped channels";
  m.samples.push_back(fixtures::ItSample::Sine(1000, true));
  m.samples.push_back(fixtures::ItSample::Sine(333));
  m.samples[1].pingPong = true;
  m.patterns[0].rows = 64;
  for (uint8_t ch = 0; ch < 32; ++ch) {
    fixtures::ItEvent e;
    e.channel = ch;
    e.note = 36 + ch;
    e.instrument = 1 + ch % 2;
    e.volume = 40;
    m.patterns[0].events.push_back(e);
    m.channelPan[ch] = static_cast<uint8_t>(ch * 2);
  }
  const std::vector<uint8_t> bytes = fixtures::WriteIt(m);
  return LoadImage(bytes.data(), bytes.size());
}

// 16 channels with a new note on every row; notes continue under the next
// ones (NNA continue) and last four rows, so about 64 voices are busy.
std::shared_ptr<const audio::Module> Nna64() {
  fixtures::ItModule m;
  m.title = "NNA continue, 64 voices";
  m.speed = 6;
  m.tempo = 125;  // a row is 6 x 882 = 5292 frames
  fixtures::ItSample s;
  s.sixteenBit = true;
  s.c5Speed = kRate;  // C-5 steps one frame per output frame
  for (int i = 0; i < 4 * 5292; ++i) {
    s.frames.push_back(static_cast<int16_t>(20000 * std::sin(i * 0.031) * std::exp(-i / 30000.0)));
  }
  m.samples.push_back(s);
  fixtures::ItInstrument ins;
  ins.nna = 1;  // continue
  ins.sample = 1;
  m.instruments.push_back(ins);
  m.patterns[0].rows = 64;
  for (uint16_t row = 0; row < 64; ++row) {
    for (uint8_t ch = 0; ch < 16; ++ch) {
      fixtures::ItEvent e;
      e.row = row;
      e.channel = ch;
      e.note = 60;
      e.instrument = 1;
      e.volume = 32;
      m.patterns[0].events.push_back(e);
    }
  }
  const std::vector<uint8_t> bytes = fixtures::WriteIt(m);
  return LoadImage(bytes.data(), bytes.size());
}

// The mixer alone: 32 looped voices at assorted steps, no sequencer.
void BareMixer32(benchmark::State& state, audio::Interpolation interpolation) {
  static const std::shared_ptr<const audio::Module> module = Loops32();
  audio::Mixer mixer(kRate, 32);
  mixer.SetInterpolation(interpolation);
  for (std::size_t i = 0; i < 32; ++i) {
    const audio::Sample& sample = module->samples[i % 2];
    mixer.StartNote(i, sample, {audio::LoopMode::kForward, sample.loopBegin, sample.loopEnd});
    audio::MixVoice& v = mixer.Voice(i);
    v.step = audio::StepFromFrequency(static_cast<uint32_t>(4000 + 700 * i), kRate);
    v.targetLeft = v.targetRight = 0.05f;
  }
  std::vector<float> buffer(2 * kBlock);
  std::size_t frames = 0;
  std::size_t allocations = 0;
  for (auto _ : state) {
    g_allocations = 0;
    g_counting = true;
    for (std::size_t done = 0; done < kRate; done += kBlock) {
      mixer.Mix(buffer.data(), kBlock);
      frames += kBlock;
    }
    g_counting = false;
    allocations += g_allocations;
    benchmark::DoNotOptimize(buffer.data());
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) / kRate, benchmark::Counter::kIsRate);
  state.counters["allocs_in_render"] = static_cast<double>(allocations);
}

constexpr audio::Interpolation kInterpolations[] = {audio::Interpolation::kSinc8, audio::Interpolation::kCubic};

// The converters keep their song data inside themselves and are large.
psm2itConvertor g_psm;
j2b2itConvertor g_j2b;

void RegisterExamples() {
  const std::filesystem::path dir = ORVANE_EXAMPLES_DIR;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
    const std::string path = entry.path().string();
    const std::string ext = entry.path().extension().string();
    const uint8_t* image = nullptr;
    std::size_t size = 0;
    if (ext == ".psm" && g_psm.LoadFile(path.c_str()) == 0) {
      image = g_psm.GetImage();
      size = g_psm.GetImageSize();
    } else if (ext == ".j2b" && g_j2b.LoadFile(path.c_str()) == 0) {
      image = g_j2b.GetImage();
      size = g_j2b.GetImageSize();
    } else {
      continue;
    }
    std::shared_ptr<const audio::Module> module = LoadImage(image, size);
    for (const audio::Interpolation interpolation : kInterpolations) {
      const std::string name = "Example/" + entry.path().filename().string() + "/" +
                               audio::InterpolationName(interpolation);
      benchmark::RegisterBenchmark(name.c_str(), [module, interpolation](benchmark::State& state) {
        RenderModule(state, module, interpolation);
      })->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  RegisterExamples();
  for (const audio::Interpolation interpolation : kInterpolations) {
    const std::string suffix = std::string("/") + audio::InterpolationName(interpolation);
    benchmark::RegisterBenchmark(("Loops32" + suffix).c_str(), [interpolation](benchmark::State& state) {
      static const auto module = Loops32();
      RenderModule(state, module, interpolation);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Nna64" + suffix).c_str(), [interpolation](benchmark::State& state) {
      static const auto module = Nna64();
      RenderModule(state, module, interpolation);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BareMixer32" + suffix).c_str(), [interpolation](benchmark::State& state) {
      BareMixer32(state, interpolation);
    })->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  std::printf("x_realtime = seconds of audio rendered per CPU second; reproduce with: %s\n", argv[0]);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
