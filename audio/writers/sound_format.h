#pragma once

// The kinds of sound file a render can write, how a user names them (by
// --format or by the output's extension), and what each kind can hold.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace audio {

enum class SoundFormat { kWav, kFlac, kOgg, kOpus, kMp3 };
enum class SampleFormat { kPcm16, kPcm24, kFloat32 };

struct SoundFormatInfo {
  SoundFormat format;
  const char* name;         // as --format takes it; also the extension, without the dot
  const char* description;  // for messages: "Ogg Vorbis"
  bool lossy;               // lossy formats take float frames and a quality
  // The quality of a lossy format, on its own scale: Vorbis 0..10 (as
  // oggenc counts), Opus and MP3 in kb/s.
  double minQuality;
  double maxQuality;
  double defaultQuality;
  const char* qualityUnit;
};

const SoundFormatInfo& InfoOf(SoundFormat format);

// The format of a --format value ("wav", "flac", "ogg", "opus", "mp3").
std::optional<SoundFormat> FormatNamed(std::string_view name);

// The extension of a path's file name, lower-cased, without the dot;
// empty when the name has none.
std::string ExtensionOf(std::string_view path);

// The format an extension (as ExtensionOf gives it) stands for.
std::optional<SoundFormat> FormatOfExtension(std::string_view extension);

// The sample rates a format takes, in Hz; empty when it takes every rate a
// render can have.
std::span<const uint32_t> RatesOf(SoundFormat format);

// The rate used when none is asked for: 48000 for Opus, 44100 otherwise.
uint32_t DefaultRate(SoundFormat format);

// True when `frames` stereo frames of these samples could outgrow what a
// WAV file's 32-bit sizes describe. Such a file is written as RF64 that
// becomes a plain WAV when it ends small enough; every other WAV is plain
// from the start (RF64 writers give a small file the extensible format
// header, which old readers refuse).
bool WavMayNeedRf64(SampleFormat samples, uint64_t frames);

// Empty when a file of `format` can hold `frames` stereo frames of these
// samples at `rate`; otherwise a sentence that says why not and names a
// format that can. Checked before rendering, so no work is lost at the end.
std::string CheckCapacity(SoundFormat format, SampleFormat samples, uint32_t rate,
                          uint64_t frames);

}  // namespace audio
