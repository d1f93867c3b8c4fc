// orvane render: plays a module offline through the engine into a WAV or
// FLAC file: one pass through the song by default, more with --loops, then
// an optional linear fade while the song plays on. Written under a
// temporary name and renamed into place when complete.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "audio_file.h"
#include "commands.h"
#include "module.h"
#include "module_source.h"
#include "output_safety.h"
#include "render_options.h"
#include "renderer.h"
#include "temp_output.h"

namespace cli {
namespace {

constexpr std::size_t kBlockFrames = 4096;
constexpr auto kProgressEvery = std::chrono::milliseconds(200);

// Pulls frames from the renderer into the file, counting the samples that
// reach full scale, with a progress line on a terminal.
class RenderRun {
 public:
  RenderRun(audio::Renderer& renderer, audio::AudioFileWriter& file, const RenderOptions& options)
      : renderer_(renderer), file_(file), options_(options), block_(kBlockFrames * 2) {
    if (options.sampleFormat != audio::SampleFormat::kFloat32) {
      const double limit = options.sampleFormat == audio::SampleFormat::kPcm24 ? 8388607.0 : 32767.0;
      clipLevel_ = static_cast<float>((limit - 0.5) / limit);
    }
  }

  // Renders up to `frames` frames; fewer when the renderer stops. `fade`
  // scales the frames down linearly to silence at the end of this call.
  // False when the file could not be written.
  bool Pull(uint64_t frames, bool fade) {
    const uint64_t start = done_;
    while (done_ - start < frames) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<uint64_t>(kBlockFrames, frames - (done_ - start)));
      const std::size_t got = renderer_.Render(block_.data(), want);
      if (fade) ApplyFade(got, done_ - start, frames);
      CountClipped(got);
      if (got > 0 && !file_.Write(block_.data(), got)) return false;
      done_ += got;
      ShowProgress(false);
      if (got < want) {
        stoppedEarly_ = true;
        break;
      }
    }
    return true;
  }

  uint64_t Frames() const { return done_; }
  uint64_t Clipped() const { return clipped_; }
  bool StoppedEarly() const { return stoppedEarly_; }
  void ClearStop() { stoppedEarly_ = false; }
  void EndProgress() { ShowProgress(true); }

 private:
  void ApplyFade(std::size_t count, uint64_t offset, uint64_t length) {
    for (std::size_t i = 0; i < count; ++i) {
      const float gain =
          1.0f - static_cast<float>(static_cast<double>(offset + i + 1) / static_cast<double>(length));
      block_[2 * i] *= gain;
      block_[2 * i + 1] *= gain;
    }
  }

  void CountClipped(std::size_t count) {
    if (clipLevel_ <= 0.0f) return;
    for (std::size_t i = 0; i < count * 2; ++i) {
      if (!(std::fabs(block_[i]) < clipLevel_)) ++clipped_;
    }
  }

  void ShowProgress(bool last) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - lastProgress_ < kProgressEvery) return;
    lastProgress_ = now;
    std::fprintf(stderr, "\rrendering: %.1f s, pass %u of %u\x1b[K",
                 static_cast<double>(done_) / options_.sampleRate,
                 std::min(renderer_.PassesEnded() + 1, options_.loops), options_.loops);
    if (last) std::fputs("\r\x1b[K", stderr);
  }

  audio::Renderer& renderer_;
  audio::AudioFileWriter& file_;
  const RenderOptions& options_;
  std::vector<float> block_;
  float clipLevel_ = 0.0f;  // 0: float output, nothing clips
  uint64_t done_ = 0;
  uint64_t clipped_ = 0;
  bool stoppedEarly_ = false;
  bool terminal_ = isatty(STDERR_FILENO) != 0;
  std::chrono::steady_clock::time_point lastProgress_{};
};

std::string Describe(const RenderOptions& options, const audio::Renderer& renderer, bool passesDone,
                     bool faded) {
  if (!passesDone) return options.limitGiven ? "time limit" : "no song end within the limit";
  const bool extrasAsked = options.loops > 1 || options.fadeSeconds > 0;
  if (!renderer.SongLoops()) return extrasAsked ? "song end; it does not loop" : "song end";
  std::string why = options.loops == 1 ? "song end" : std::to_string(options.loops) + " passes";
  if (faded) {
    char fade[64];
    std::snprintf(fade, sizeof fade, " and a %.1f s fade", options.fadeSeconds);
    why += fade;
  }
  return why;
}

}  // namespace

int RunRender(const Args& args) {
  RenderOptions options;
  if (const int status = ParseRenderOptions(args, &options); status != 0) return status;
  if (const int status = RefuseOutputsThatAreInputs({options.input}, {options.output}); status != 0) {
    return status;
  }
  ModuleSource source;
  if (const int status = LoadModuleSource(options.input, &source, options.song); status != 0) {
    return status;
  }
  const std::string title = source.module->title;

  audio::Renderer renderer(source.module, options.sampleRate);
  renderer.SetPassLimit(options.loops);
  renderer.SetInterpolation(options.interpolation);

  TempOutput target;
  auto file = options.format == FileFormat::kFlac ? audio::MakeFlacWriter() : audio::MakeWavWriter();
  if (!target.Create(options.output) ||
      !file->Open(target.WritePath(), options.sampleRate, options.sampleFormat, title)) {
    std::fprintf(stderr, "%s: cannot write the file\n", options.output.c_str());
    return 3;
  }
  const uint64_t limitFrames =
      static_cast<uint64_t>(std::llround(options.limitSeconds * options.sampleRate));
  RenderRun run(renderer, *file, options);
  bool written = run.Pull(limitFrames, false);
  const bool passesDone = run.StoppedEarly();
  bool faded = false;
  if (written && passesDone && options.fadeSeconds > 0 && renderer.SongLoops()) {
    // The song plays on past its last pass while the level falls to zero.
    renderer.SetPassLimit(0);
    run.ClearStop();
    const uint64_t fadeFrames = std::min<uint64_t>(
        static_cast<uint64_t>(std::llround(options.fadeSeconds * options.sampleRate)),
        limitFrames - run.Frames());
    written = run.Pull(fadeFrames, true);
    faded = fadeFrames > 0;
  }
  run.EndProgress();
  written = file->Close() && written && target.Commit();
  if (!written) {
    std::fprintf(stderr, "%s: cannot write the file\n", options.output.c_str());
    return 3;
  }
  const double seconds = static_cast<double>(run.Frames()) / options.sampleRate;
  std::printf("%s -> %s: %.3f s (%s)\n", options.input.c_str(), options.output.c_str(), seconds,
              Describe(options, renderer, passesDone, faded).c_str());
  if (run.Clipped() > 0) {
    std::fprintf(stderr, "orvane: %llu samples clipped at full scale\n",
                 static_cast<unsigned long long>(run.Clipped()));
  }
  return 0;
}

}  // namespace cli
