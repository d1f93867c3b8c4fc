/*
 * Turns the arguments of `orvane render` into RenderOptions in one pass. Options are read first,
 * each checked against its own range. The positional names then go to single or batch mode. Last
 * come the checks that need the format: quality's range, the default rate and the file's capacity.
 * Most refusals go through Refuse, so a caller only compares the status with zero.
 */
#include "render_options.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "number_option.h"
#include "output_safety.h"
#include "parallel_jobs.h"

namespace cli {

const char* const kRenderUsage =
    "Usage: orvane render INPUT OUTPUT [OPTIONS]\n"
    "       orvane render --out-dir DIR [--jobs N] [OPTIONS] INPUT...\n"
    "Options:\n"
    "  --format wav|flac|ogg|opus|mp3  the file's format (default: by OUTPUT's extension;\n"
    "                                  WAV when it has none; with --out-dir, WAV)\n"
    "  --seconds N       stop after N seconds (default 3600)\n"
    "  --loops N         N passes through a song that loops (default 1)\n"
    "  --fade S          then fade out over S seconds\n"
    "  --rate HZ         sample rate (default 44100; Opus 48000)\n"
    "  --bits 16|24      WAV and FLAC sample size (default 16)\n"
    "  --float           32-bit float WAV, which never clips\n"
    "  --quality Q       Ogg Vorbis 0 to 10 (default 6), Opus 6 to 512 kb/s (default 160),\n"
    "                    MP3 32 to 320 kb/s (default 192)\n"
    "  --interpolation sinc8|cubic|linear|none   the mixer's interpolation (default sinc8)\n"
    "  --song K          song K of a file of several songs (default: the file's own choice)\n"
    "  --out-dir DIR     render every INPUT to DIR/NAME.EXT\n"
    "  --jobs N          files rendered at a time with --out-dir (default: one per core)\n";

namespace {

// The 2 returned here is the status ParseRenderOptions hands back for each refusal made in this
// file.
int Refuse(const std::string& why) {
  std::fprintf(stderr, "orvane: %s\n", why.c_str());
  std::fputs(kRenderUsage, stderr);
  return 2;
}

// The format of a single output: its extension names it, --format may
// repeat it but not contradict it, and a name without an extension takes
// --format or WAV.
int ChooseFormat(const std::string& output, std::optional<audio::SoundFormat> asked,
                 audio::SoundFormat* format) {
  const std::string extension = audio::ExtensionOf(output);
  if (extension.empty()) {
    *format = asked.value_or(audio::SoundFormat::kWav);
    return 0;
  }
  const std::optional<audio::SoundFormat> named = audio::FormatOfExtension(extension);
  if (!named) {
    return Refuse("no sound format has the extension '." + extension +
                  "'; use .wav, .flac, .ogg, .opus or .mp3");
  }
  // --format flac with 'x.wav' is refused. --format wav with 'x.wav', or no --format at all, takes
  // the extension's format.
  if (asked && *asked != *named) {
    return Refuse("--format " + std::string(audio::InfoOf(*asked).name) + " contradicts the name '" +
                  output + "'");
  }
  *format = *named;
  return 0;
}

}  // namespace

uint64_t MostFrames(const RenderOptions& options) {
  return static_cast<uint64_t>(std::llround(options.limitSeconds * options.sampleRate));
}

int ParseRenderOptions(const Args& args, RenderOptions* options) {
  std::vector<std::string_view> positional;
  std::optional<audio::SoundFormat> format;
  std::optional<uint32_t> rate;
  std::optional<double> quality;
  std::optional<long> jobs;
  long bits = 16;
  bool asFloat = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view name = args[i];
    // Anything not starting with two dashes is positional, so a lone '-' or '-x' is taken as a
    // file name.
    if (name.size() < 2 || name.substr(0, 2) != "--") {
      positional.push_back(name);
      continue;
    }
    if (name == "--float") {
      asFloat = true;
      continue;
    }
    // Every option but --float takes the next argument as its value, even one that itself starts
    // with '--'.
    if (i + 1 >= args.size()) return Refuse(std::string(name) + " needs a value");
    const std::string_view value = args[++i];
    long whole = 0;
    double number = 0;
    if (name == "--seconds") {
      // ParseNumber writes straight into limitSeconds. limitGiven records that a limit was asked
      // for, which Describe uses to tell a time limit from a song that never reached its end.
      if (!ParseNumber(value, 0.001, 24 * 3600.0, &options->limitSeconds)) {
        return Refuse("--seconds needs a positive number (at most a day)");
      }
      options->limitGiven = true;
    } else if (name == "--loops") {
      if (!ParseWholeNumber(value, 1, 1000, &whole)) return Refuse("--loops needs 1 to 1000");
      options->loops = static_cast<uint32_t>(whole);
    } else if (name == "--fade") {
      if (!ParseNumber(value, 0.0, 600.0, &options->fadeSeconds)) {
        return Refuse("--fade needs 0 to 600 seconds");
      }
    } else if (name == "--rate") {
      if (!ParseWholeNumber(value, 8000, 192000, &whole)) {
        return Refuse("--rate needs 8000 to 192000 Hz");
      }
      rate = static_cast<uint32_t>(whole);
    } else if (name == "--format") {
      format = audio::FormatNamed(value);
      if (!format) return Refuse("--format is wav, flac, ogg, opus or mp3");
    } else if (name == "--quality") {
      // Checked against the format's own range once the format is known.
      if (!ParseNumber(value, 0.0, 1e6, &number)) return Refuse("--quality needs a number");
      quality = number;
    } else if (name == "--bits") {
      // The parse range 16 to 24 lets values such as 20 through, so the second test keeps only the
      // two sizes.
      if (!ParseWholeNumber(value, 16, 24, &bits) || (bits != 16 && bits != 24)) {
        return Refuse("--bits is 16 or 24");
      }
    } else if (name == "--song") {
      if (!ParseWholeNumber(value, 1, kMaxSongNumber, &whole)) {
        return Refuse("--song needs a song number from 1");
      }
      options->song = static_cast<uint32_t>(whole);
    } else if (name == "--interpolation") {
      if (!ParseInterpolation(value, &options->interpolation)) {
        return Refuse("--interpolation is sinc8, cubic, linear or none");
      }
    } else if (name == "--out-dir") {
      if (value.empty()) return Refuse("--out-dir needs a folder");
      options->outDir = std::string(value);
    } else if (name == "--jobs") {
      if (!ParseWholeNumber(value, 1, 256, &whole)) return Refuse("--jobs needs 1 to 256");
      jobs = whole;
    } else {
      return Refuse("unknown option '" + std::string(name) + "'");
    }
  }

  // Single mode needs exactly two positional names; in batch mode every positional name is an
  // input.
  if (options->outDir.empty()) {
    if (positional.size() != 2) return Refuse("render takes one INPUT and one OUTPUT");
    if (jobs) return Refuse("--jobs is for --out-dir");
    options->input = std::string(positional[0]);
    options->output = std::string(positional[1]);
    // Writing over the input is the worse mistake: it is named first.
    if (const int status = RefuseOutputsThatAreInputs({options->input}, {options->output});
        status != 0) {
      return status;
    }
    if (const int status = ChooseFormat(options->output, format, &options->format); status != 0) {
      return status;
    }
  } else {
    if (positional.empty()) return Refuse("--out-dir needs at least one INPUT");
    options->inputs.assign(positional.begin(), positional.end());
    // With --out-dir there is no output name whose extension could name the format, so it is
    // --format or WAV.
    options->format = format.value_or(audio::SoundFormat::kWav);
    // Without --jobs, DefaultJobs decides. RenderIntoFolder later lowers the count to the number
    // of inputs.
    options->jobs = jobs ? static_cast<unsigned>(*jobs) : DefaultJobs();
  }

  // From here the format is known in both modes, so the checks that depend on it run once for
  // either.
  const audio::SoundFormatInfo& info = audio::InfoOf(options->format);
  if (quality) {
    // A quality given for a lossless format is an error rather than being ignored.
    if (!info.lossy) return Refuse("--quality is for ogg, opus and mp3");
    if (*quality < info.minQuality || *quality > info.maxQuality) {
      char range[128];
      std::snprintf(range, sizeof range, "--quality for %s is %g to %g (%s)", info.description,
                    info.minQuality, info.maxQuality, info.qualityUnit);
      return Refuse(range);
    }
  }
  options->quality = quality.value_or(info.defaultQuality);
  // The rate's default follows the format; the usage gives 48000 for Opus.
  options->sampleRate = rate.value_or(audio::DefaultRate(options->format));
  // --float takes precedence over --bits, whatever order they came in.
  options->sampleFormat = asFloat     ? audio::SampleFormat::kFloat32
                          : bits == 24 ? audio::SampleFormat::kPcm24
                                       : audio::SampleFormat::kPcm16;
  // Checked against MostFrames, the longest file the render could write. A non-empty message says
  // what does not fit and is passed to Refuse.
  const std::string tooMuch = audio::CheckCapacity(options->format, options->sampleFormat,
                                                   options->sampleRate, MostFrames(*options));
  if (!tooMuch.empty()) return Refuse(tooMuch);
  return 0;
}

}  // namespace cli
