#include "render_options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "number_option.h"

namespace cli {

const char* const kRenderUsage =
    "Usage: orvane render INPUT OUTPUT [--seconds N] [--loops N] [--fade S] [--rate HZ]\n"
    "                     [--format wav|flac] [--bits 16|24] [--float]\n"
    "                     [--interpolation sinc8|cubic|linear|none] [--song K]\n";

namespace {

int Refuse(const char* why) {
  std::fprintf(stderr, "orvane: %s\n", why);
  std::fputs(kRenderUsage, stderr);
  return 2;
}

bool EndsWithFlac(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 5);
  std::transform(tail.begin(), tail.end(), tail.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return tail == ".flac";
}

}  // namespace

int ParseRenderOptions(const Args& args, RenderOptions* options) {
  std::vector<std::string_view> positional;
  std::optional<FileFormat> format;
  long bits = 16;
  bool asFloat = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view name = args[i];
    if (name.size() < 2 || name.substr(0, 2) != "--") {
      positional.push_back(name);
      continue;
    }
    if (name == "--float") {
      asFloat = true;
      continue;
    }
    if (i + 1 >= args.size()) return Refuse("an option needs a value");
    const std::string_view value = args[++i];
    long whole = 0;
    if (name == "--seconds") {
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
      options->sampleRate = static_cast<uint32_t>(whole);
    } else if (name == "--format") {
      if (value == "wav") {
        format = FileFormat::kWav;
      } else if (value == "flac") {
        format = FileFormat::kFlac;
      } else {
        return Refuse("--format is wav or flac");
      }
    } else if (name == "--bits") {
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
    } else {
      std::fprintf(stderr, "orvane: unknown option '%.*s'\n", static_cast<int>(name.size()),
                   name.data());
      std::fputs(kRenderUsage, stderr);
      return 2;
    }
  }
  if (positional.size() != 2) {
    std::fputs(kRenderUsage, stderr);
    return 2;
  }
  options->input = std::string(positional[0]);
  options->output = std::string(positional[1]);
  options->format = format.value_or(EndsWithFlac(options->output) ? FileFormat::kFlac
                                                                  : FileFormat::kWav);
  if (asFloat && options->format == FileFormat::kFlac) {
    return Refuse("--float is for WAV files; FLAC holds 16- or 24-bit samples");
  }
  options->sampleFormat = asFloat     ? audio::SampleFormat::kFloat32
                          : bits == 24 ? audio::SampleFormat::kPcm24
                                       : audio::SampleFormat::kPcm16;
  return 0;
}

}  // namespace cli
