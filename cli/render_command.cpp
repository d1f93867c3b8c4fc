// orvane render: plays a module offline through the engine into a 44100 Hz
// stereo 16-bit WAV file, until the song ends (the first time it would
// repeat) or the given number of seconds has passed.

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "module_source.h"
#include "renderer.h"
#include "wav_writer.h"

namespace cli {
namespace {

constexpr uint32_t kSampleRate = 44100;    // Hz
constexpr std::size_t kBlockFrames = 4096;
// A song that never reaches its end (or never repeats a row) stops here.
constexpr double kDefaultLimitSeconds = 3600.0;

int Usage() {
  std::fputs("Usage: orvane render INPUT OUTPUT.wav [--seconds N]\n", stderr);
  return 2;
}

bool ParseSeconds(std::string_view text, double* seconds) {
  const std::string copy(text);
  char* end = nullptr;
  errno = 0;
  const double value = std::strtod(copy.c_str(), &end);
  if (end == copy.c_str() || *end != '\0' || errno != 0 || !std::isfinite(value) || value <= 0 ||
      value > 24 * 3600.0) {
    return false;
  }
  *seconds = value;
  return true;
}

}  // namespace

int RunRender(const Args& args) {
  std::vector<std::string_view> positional;
  double limitSeconds = kDefaultLimitSeconds;
  bool limitGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--seconds") {
      if (i + 1 >= args.size() || !ParseSeconds(args[i + 1], &limitSeconds)) {
        std::fputs("orvane: --seconds needs a positive number\n", stderr);
        return Usage();
      }
      limitGiven = true;
      ++i;
    } else {
      positional.push_back(args[i]);
    }
  }
  if (positional.size() != 2) return Usage();
  const std::string input(positional[0]);
  const std::string output(positional[1]);

  ModuleSource source;
  if (const int status = LoadModuleSource(input, &source); status != 0) return status;

  audio::Renderer renderer(source.module, kSampleRate);
  renderer.SetLooping(false);
  audio::WavWriter wav;
  if (!wav.Open(output.c_str(), kSampleRate)) {
    std::fprintf(stderr, "%s: cannot write the file\n", output.c_str());
    return 3;
  }
  const uint64_t limitFrames = static_cast<uint64_t>(std::llround(limitSeconds * kSampleRate));
  std::vector<float> block(kBlockFrames * 2);
  uint64_t total = 0;
  bool ended = false;
  while (total < limitFrames) {
    const std::size_t want = static_cast<std::size_t>(
        std::min<uint64_t>(kBlockFrames, limitFrames - total));
    const std::size_t got = renderer.Render(block.data(), want);
    if (got > 0 && !wav.Write(block.data(), got)) break;
    total += got;
    if (got < want) {
      ended = true;
      break;
    }
  }
  const bool written = wav.Close() && wav.FramesWritten() == total;
  if (!written) {
    std::fprintf(stderr, "%s: cannot write the file\n", output.c_str());
    std::remove(output.c_str());
    return 3;
  }
  const double seconds = static_cast<double>(total) / kSampleRate;
  const char* why = ended ? "song end" : limitGiven ? "time limit" : "no song end within the limit";
  std::printf("%s -> %s: %.3f s (%s)\n", input.c_str(), output.c_str(), seconds, why);
  return 0;
}

}  // namespace cli
