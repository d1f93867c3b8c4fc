// orvane render: plays a module offline through the engine into a sound
// file (WAV, FLAC, Ogg Vorbis, Opus or MP3): one pass through the song by
// default, more with --loops, then an optional linear fade while the song
// plays on. Written under a temporary name and renamed into place when
// complete. With --out-dir, many modules, a few at a time.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_file.h"
#include "commands.h"
#include "module.h"
#include "module_player.h"
#include "module_source.h"
#include "output_safety.h"
#include "parallel_jobs.h"
#include "render_options.h"
#include "temp_output.h"

namespace cli {
namespace {

constexpr std::size_t kBlockFrames = 4096;
constexpr auto kProgressEvery = std::chrono::milliseconds(200);

// Pulls frames from the player into the file, with a progress line on a
// terminal.
class RenderRun {
 public:
  RenderRun(audio::ModulePlayer& player, audio::AudioFileWriter& file, const RenderOptions& options)
      : player_(player), file_(file), options_(options), block_(kBlockFrames * 2) {}

  // Renders up to `frames` frames; fewer when the player stops. `fade`
  // scales the frames down linearly to silence at the end of this call.
  // False when the file could not be written.
  bool Pull(uint64_t frames, bool fade) {
    const uint64_t start = done_;
    while (done_ - start < frames) {
      const std::size_t want =
          static_cast<std::size_t>(std::min<uint64_t>(kBlockFrames, frames - (done_ - start)));
      const std::size_t got = player_.Render(block_.data(), want);
      if (fade) ApplyFade(got, done_ - start, frames);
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

  void ShowProgress(bool last) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (!last && now - lastProgress_ < kProgressEvery) return;
    lastProgress_ = now;
    std::fprintf(stderr, "\rrendering: %.1f s, pass %u of %u\x1b[K",
                 static_cast<double>(done_) / options_.sampleRate,
                 std::min(player_.Position().passesEnded + 1, options_.loops), options_.loops);
    if (last) std::fputs("\r\x1b[K", stderr);
  }

  audio::ModulePlayer& player_;
  audio::AudioFileWriter& file_;
  const RenderOptions& options_;
  std::vector<float> block_;
  uint64_t done_ = 0;
  bool stoppedEarly_ = false;
  bool terminal_ = options_.progress && isatty(STDERR_FILENO) != 0;
  std::chrono::steady_clock::time_point lastProgress_{};
};

std::string Describe(const RenderOptions& options, const audio::ModulePlayer& player, bool passesDone,
                     bool faded) {
  if (!passesDone) return options.limitGiven ? "time limit" : "no song end within the limit";
  const bool extrasAsked = options.loops > 1 || options.fadeSeconds > 0;
  if (!player.Loops()) return extrasAsked ? "song end; it does not loop" : "song end";
  std::string why = options.loops == 1 ? "song end" : std::to_string(options.loops) + " passes";
  if (faded) {
    char fade[64];
    std::snprintf(fade, sizeof fade, " and a %.1f s fade", options.fadeSeconds);
    why += fade;
  }
  return why;
}

// Renders options.input into options.output. Returns the exit status.
int RenderFile(const RenderOptions& options) {
  ModuleSource source;
  if (const int status = LoadModuleSource(options.input, &source, options.song); status != 0) {
    return status;
  }

  audio::ModulePlayer player;
  player.SetSampleRate(options.sampleRate);
  player.SetPassCount(options.loops);
  player.SetInterpolation(options.interpolation);
  player.Load(source.module);
  // A song whose order list reaches no pattern (a cut file, say) would make
  // a file of no sound: refused before anything is written.
  if (player.Finished()) {
    std::fprintf(stderr, "orvane: '%s': the song has nothing to play (its order list reaches no pattern)\n",
                 options.input.c_str());
    return 1;
  }

  audio::SoundFileSettings settings;
  settings.format = options.format;
  settings.samples = options.sampleFormat;
  settings.sampleRate = options.sampleRate;
  settings.quality = options.quality;
  settings.mostFrames = MostFrames(options);
  settings.title = source.module->title;
  settings.software = std::string("orvane ") + ORVANE_VERSION;

  TempOutput target;
  audio::AudioFileWriter file;
  if (!target.Create(options.output) || !file.Open(target.WritePath(), settings)) {
    std::fprintf(stderr, "%s: cannot write the file%s%s\n", options.output.c_str(),
                 file.Error().empty() ? "" : ": ", file.Error().c_str());
    return 3;
  }
  const uint64_t limitFrames = MostFrames(options);
  RenderRun run(player, file, options);
  bool written = run.Pull(limitFrames, false);
  const bool passesDone = run.StoppedEarly();
  bool faded = false;
  if (written && passesDone && options.fadeSeconds > 0 && player.Loops()) {
    // The song plays on past its last pass while the level falls to zero.
    player.SetPassCount(0);
    run.ClearStop();
    const uint64_t fadeFrames = std::min<uint64_t>(
        static_cast<uint64_t>(std::llround(options.fadeSeconds * options.sampleRate)),
        limitFrames - run.Frames());
    written = run.Pull(fadeFrames, true);
    faded = fadeFrames > 0;
  }
  run.EndProgress();
  written = file.Close() && written && target.Commit();
  if (!written) {
    std::fprintf(stderr, "%s: cannot write the file%s%s\n", options.output.c_str(),
                 file.Error().empty() ? "" : ": ", file.Error().c_str());
    return 3;
  }
  const double seconds = static_cast<double>(run.Frames()) / options.sampleRate;
  std::printf("%s -> %s: %.3f s (%s)\n", options.input.c_str(), options.output.c_str(), seconds,
              Describe(options, player, passesDone, faded).c_str());
  if (file.Clipped() > 0) {
    std::fprintf(stderr, "orvane: %s: %llu samples clipped at full scale\n",
                 options.output.c_str(), static_cast<unsigned long long>(file.Clipped()));
  }
  return 0;
}

// Renders every input into options.outDir as STEM.EXT. Clashing names are
// refused before anything is written; after that a failed input is
// reported and the others go on.
int RenderIntoFolder(const RenderOptions& options) {
  const std::filesystem::path dir{options.outDir};
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) {
    std::fprintf(stderr, "orvane: '%s' is not a folder\n", dir.c_str());
    return 2;
  }
  const std::string extension = std::string(".") + audio::InfoOf(options.format).name;
  std::vector<std::string> outputs;
  for (const std::string& input : options.inputs) {
    outputs.push_back((dir / std::filesystem::path(input).filename().replace_extension(extension))
                          .string());
  }
  if (const int status = RefuseClashingOutputs(options.inputs, outputs); status != 0) return status;
  if (const int status = RefuseOutputsThatAreInputs(options.inputs, outputs); status != 0) {
    return status;
  }
  const std::size_t total = options.inputs.size();
  const auto jobs = static_cast<unsigned>(std::min<std::size_t>(options.jobs, total));
  const int worst = RunJobs(
      total, jobs,
      [&](std::size_t i) {
        RenderOptions one = options;
        one.input = options.inputs[i];
        one.output = outputs[i];
        // Progress lines of files rendered side by side would overwrite each other.
        one.progress = jobs == 1;
        return RenderFile(one);
      },
      [&](std::size_t i) {
        std::printf("[%zu/%zu] %s -> %s\n", i + 1, total, options.inputs[i].c_str(),
                    outputs[i].c_str());
        std::fflush(stdout);
      });
  if (worst != 0) std::fprintf(stderr, "orvane: not every input was rendered\n");
  return worst;
}

}  // namespace

int RunRender(const Args& args) {
  RenderOptions options;
  if (const int status = ParseRenderOptions(args, &options); status != 0) return status;
  if (!options.outDir.empty()) return RenderIntoFolder(options);
  return RenderFile(options);
}

}  // namespace cli
