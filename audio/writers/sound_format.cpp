/*
 * A five-row table describes each output format, indexed by its SoundFormat value. It is looked up
 * by --format name or by extension, and it gives the fixed rate lists of Opus and MP3. The
 * capacity check runs before a render and turns each thing a format cannot hold into a user-facing
 * sentence that names an alternative. The RF64 decision compares the byte size of the WAV data
 * against the 32-bit limit.
 */
#include "sound_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

namespace audio {
namespace {

// Rows must stay in SoundFormat's declaration order, because InfoOf indexes this array by the
// enum's value. WAV and FLAC take no quality, so their range is zero and their unit is empty.
constexpr std::array<SoundFormatInfo, 5> kFormats = {{
    {SoundFormat::kWav, "wav", "WAV", false, 0, 0, 0, ""},
    {SoundFormat::kFlac, "flac", "FLAC", false, 0, 0, 0, ""},
    {SoundFormat::kOgg, "ogg", "Ogg Vorbis", true, 0, 10, 6, "0 to 10"},
    {SoundFormat::kOpus, "opus", "Opus", true, 6, 512, 160, "kb/s"},
    {SoundFormat::kMp3, "mp3", "MP3", true, 32, 320, 192, "kb/s"},
}};

constexpr std::array<uint32_t, 5> kOpusRates = {8000, 12000, 16000, 24000, 48000};
constexpr std::array<uint32_t, 9> kMp3Rates = {8000,  11025, 12000, 16000, 22050,
                                               24000, 32000, 44100, 48000};

// The bytes a WAV file's RIFF size leaves for samples, after its header
// chunks (format, fact, tags), with room to spare.
constexpr uint64_t kWavMaxDataBytes = 0xFFFFFFFFull - 64 * 1024;

// FLAC counts a stream's samples in a 36-bit field.
constexpr uint64_t kFlacMaxFrames = (uint64_t{1} << 36) - 1;

// Joins rates as "8000, 12000, 16000, 24000 or 48000"; a single rate gives just that number, and
// an empty span gives "".
std::string RateList(std::span<const uint32_t> rates) {
  std::string list;
  for (std::size_t i = 0; i < rates.size(); ++i) {
    if (i > 0) list += i + 1 == rates.size() ? " or " : ", ";
    list += std::to_string(rates[i]);
  }
  return list;
}

}  // namespace

// There is no bounds check: `format` must be one of the five enumerators.
const SoundFormatInfo& InfoOf(SoundFormat format) {
  return kFormats[static_cast<std::size_t>(format)];
}

// The comparison is exact and case-sensitive, so "WAV" matches nothing; ExtensionOf lower-cases
// before this is reached.
std::optional<SoundFormat> FormatNamed(std::string_view name) {
  for (const SoundFormatInfo& info : kFormats) {
    if (name == info.name) return info.format;
  }
  return std::nullopt;
}

// std::filesystem takes only the last dot: "mix.tar.ogg" gives "ogg", "Song.WAV" gives "wav", and
// a bare ".wav" file name counts as having no extension.
std::string ExtensionOf(std::string_view path) {
  std::string extension = std::filesystem::path(path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);  // the dot
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

// Extensions and --format names are the same strings, so one lookup serves both.
std::optional<SoundFormat> FormatOfExtension(std::string_view extension) {
  return FormatNamed(extension);
}

// An empty span means any rate is accepted, as for WAV, FLAC and Ogg Vorbis.
std::span<const uint32_t> RatesOf(SoundFormat format) {
  switch (format) {
    case SoundFormat::kOpus:
      return kOpusRates;
    case SoundFormat::kMp3:
      return kMp3Rates;
    default:
      return {};
  }
}

uint32_t DefaultRate(SoundFormat format) { return format == SoundFormat::kOpus ? 48000 : 44100; }

bool WavMayNeedRf64(SampleFormat samples, uint64_t frames) {
  // Stereo frame sizes are 4 bytes for 16-bit, 6 for 24-bit and 8 for float. For 16-bit the limit
  // is 4294901759 / 4 = 1073725439 frames, about 6.8 hours at 44100 Hz.
  const uint64_t bytesPerFrame = samples == SampleFormat::kPcm16 ? 4 : samples == SampleFormat::kPcm24 ? 6 : 8;
  return frames > kWavMaxDataBytes / bytesPerFrame;
}

// The checks run in order and the first failure wins. Float in FLAC therefore gets the float
// message, and 24-bit FLAC passes through to the frame limit. For example, Opus at 44100 gives
// "Opus takes 8000, 12000, 16000, 24000 or 48000 Hz, not 44100; …".
std::string CheckCapacity(SoundFormat format, SampleFormat samples, uint32_t rate,
                          uint64_t frames) {
  const SoundFormatInfo& info = InfoOf(format);
  if (samples == SampleFormat::kFloat32 && format != SoundFormat::kWav) {
    return std::string(info.description) + " does not hold float samples; WAV does";
  }
  if (samples == SampleFormat::kPcm24 && info.lossy) {
    return std::string(info.description) + " has no bit depth to choose; WAV or FLAC hold 24 bits";
  }
  const std::span<const uint32_t> rates = RatesOf(format);
  if (!rates.empty() && std::find(rates.begin(), rates.end(), rate) == rates.end()) {
    return std::string(info.description) + " takes " + RateList(rates) + " Hz, not " +
           std::to_string(rate) + "; WAV, FLAC or Ogg Vorbis take any rate";
  }
  // The limit is 2^36 − 1 = 68719476735 frames.
  if (format == SoundFormat::kFlac && frames > kFlacMaxFrames) {
    return "FLAC counts at most 2^36 frames, fewer than this render may have; WAV (RF64) or "
           "Ogg Vorbis hold it";
  }
  return {};
}

}  // namespace audio
