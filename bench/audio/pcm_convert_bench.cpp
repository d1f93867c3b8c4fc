// Float-to-PCM conversion of rendered blocks (4096 stereo frames, values
// with some beyond full scale), in samples per second:
//
//   PerSample         std::lround on each sample, the converter renders used to have
//   Block             FloatBlockToPcm (same values, plus the clip count)
//   Block16           FloatBlockToPcm16, the same as 16-bit values
//   SndfileFloat      libsndfile converting floats to 16-bit itself (clipping on),
//                     into a file that discards what it gets
//   BlockThenSndfile  FloatBlockToPcm16, then libsndfile's 16-bit path into the same
//                     file: what 16-bit renders do
//
// libsndfile's own conversion rounds halves to even and counts no clipped
// samples, so it is only a yardstick here.

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cstdint>
#include <random>
#include <vector>

#include "pcm_block.h"

namespace {

constexpr std::size_t kFrames = 4096;

std::vector<float> RenderedBlock() {
  std::vector<float> block(kFrames * 2);
  std::mt19937 random(1);
  std::uniform_real_distribution<float> level(-1.1f, 1.1f);
  for (float& value : block) value = level(random);
  return block;
}

void PerSample(benchmark::State& state) {
  const std::vector<float> in = RenderedBlock();
  std::vector<int32_t> out(in.size());
  for (auto _ : state) {
    for (std::size_t i = 0; i < in.size(); ++i) out[i] = audio::FloatToPcm(in[i], 16);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void Block(benchmark::State& state) {
  const std::vector<float> in = RenderedBlock();
  std::vector<int32_t> out(in.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(audio::FloatBlockToPcm(in.data(), in.size(), 16, out.data()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

// A file that keeps nothing: libsndfile's work without the disk's.
struct NullFile {
  sf_count_t position = 0;
  sf_count_t length = 0;
};

SF_VIRTUAL_IO NullIo() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* data) { return static_cast<NullFile*>(data)->length; };
  io.seek = [](sf_count_t offset, int whence, void* data) {
    auto* file = static_cast<NullFile*>(data);
    file->position = whence == SEEK_SET ? offset
                     : whence == SEEK_CUR ? file->position + offset
                                          : file->length + offset;
    return file->position;
  };
  io.read = [](void*, sf_count_t, void*) { return sf_count_t{0}; };
  io.write = [](const void*, sf_count_t count, void* data) {
    auto* file = static_cast<NullFile*>(data);
    file->position += count;
    if (file->position > file->length) file->length = file->position;
    return count;
  };
  io.tell = [](void* data) { return static_cast<NullFile*>(data)->position; };
  return io;
}

SNDFILE* OpenNullWav(NullFile* file, SF_VIRTUAL_IO* io) {
  SF_INFO info{};
  info.samplerate = 44100;
  info.channels = 2;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  return sf_open_virtual(io, SFM_WRITE, &info, file);
}

void Block16(benchmark::State& state) {
  const std::vector<float> in = RenderedBlock();
  std::vector<int16_t> out(in.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(audio::FloatBlockToPcm16(in.data(), in.size(), out.data()));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void SndfileFloat(benchmark::State& state) {
  const std::vector<float> in = RenderedBlock();
  NullFile file;
  SF_VIRTUAL_IO io = NullIo();
  SNDFILE* sf = OpenNullWav(&file, &io);
  sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  for (auto _ : state) benchmark::DoNotOptimize(sf_writef_float(sf, in.data(), kFrames));
  sf_close(sf);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BlockThenSndfile(benchmark::State& state) {
  const std::vector<float> in = RenderedBlock();
  std::vector<int16_t> pcm(in.size());
  NullFile file;
  SF_VIRTUAL_IO io = NullIo();
  SNDFILE* sf = OpenNullWav(&file, &io);
  for (auto _ : state) {
    benchmark::DoNotOptimize(audio::FloatBlockToPcm16(in.data(), in.size(), pcm.data()));
    benchmark::DoNotOptimize(sf_writef_short(sf, pcm.data(), kFrames));
  }
  sf_close(sf);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

BENCHMARK(PerSample);
BENCHMARK(Block);
BENCHMARK(Block16);
BENCHMARK(SndfileFloat);
BENCHMARK(BlockThenSndfile);

}  // namespace

BENCHMARK_MAIN();
