// The sound formats a render can write: names and extensions, the rates
// each takes, and the limits checked before any rendering starts.

#include <gtest/gtest.h>

#include <optional>

#include "sound_format.h"

namespace {

using audio::SampleFormat;
using audio::SoundFormat;

TEST(SoundFormat, ExtensionsAndNames) {
  struct Case {
    const char* path;
    const char* extension;
    std::optional<SoundFormat> format;
  };
  const Case cases[] = {
      {"song.wav", "wav", SoundFormat::kWav},
      {"dir.v2/Song.FLAC", "flac", SoundFormat::kFlac},
      {"a.b.ogg", "ogg", SoundFormat::kOgg},
      {"x.Opus", "opus", SoundFormat::kOpus},
      {"x.mp3", "mp3", SoundFormat::kMp3},
      {"x.xyz", "xyz", std::nullopt},
      {"x.wav.part", "part", std::nullopt},
      {"no_extension", "", std::nullopt},
      {"dir.wav/name", "", std::nullopt},
      {".wav", "", std::nullopt},  // a hidden file with no extension
      {"/dev/null", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(audio::ExtensionOf(c.path), c.extension);
    EXPECT_EQ(audio::FormatOfExtension(audio::ExtensionOf(c.path)), c.format);
  }
  EXPECT_EQ(audio::FormatNamed("opus"), SoundFormat::kOpus);
  EXPECT_EQ(audio::FormatNamed("OGG"), std::nullopt) << "--format takes the lower-case names";
  EXPECT_EQ(audio::FormatNamed("aiff"), std::nullopt);
}

TEST(SoundFormat, CapacityIsCheckedBeforeRendering) {
  constexpr uint64_t kHour = 3600ull * 48000;
  struct Case {
    const char* label;
    SoundFormat format;
    SampleFormat samples;
    uint32_t rate;
    uint64_t frames;
    const char* refusalNames;  // nullptr: accepted; else a format the message offers
  };
  const Case cases[] = {
      {"16-bit WAV", SoundFormat::kWav, SampleFormat::kPcm16, 44100, kHour, nullptr},
      {"float WAV of a day", SoundFormat::kWav, SampleFormat::kFloat32, 192000, 24 * kHour * 4,
       nullptr},
      {"24-bit FLAC", SoundFormat::kFlac, SampleFormat::kPcm24, 96000, kHour, nullptr},
      {"float FLAC", SoundFormat::kFlac, SampleFormat::kFloat32, 44100, kHour, "WAV"},
      {"float Opus", SoundFormat::kOpus, SampleFormat::kFloat32, 48000, kHour, "WAV"},
      {"24-bit Vorbis", SoundFormat::kOgg, SampleFormat::kPcm24, 44100, kHour, "FLAC"},
      {"Opus at 48 kHz", SoundFormat::kOpus, SampleFormat::kPcm16, 48000, kHour, nullptr},
      {"Opus at 8 kHz", SoundFormat::kOpus, SampleFormat::kPcm16, 8000, kHour, nullptr},
      {"Opus at 44.1 kHz", SoundFormat::kOpus, SampleFormat::kPcm16, 44100, kHour, "Ogg Vorbis"},
      {"MP3 at 22.05 kHz", SoundFormat::kMp3, SampleFormat::kPcm16, 22050, kHour, nullptr},
      {"MP3 at 96 kHz", SoundFormat::kMp3, SampleFormat::kPcm16, 96000, kHour, "FLAC"},
      {"Vorbis at 192 kHz", SoundFormat::kOgg, SampleFormat::kPcm16, 192000, kHour, nullptr},
      {"FLAC's last countable frame", SoundFormat::kFlac, SampleFormat::kPcm16, 44100,
       (1ull << 36) - 1, nullptr},
      {"FLAC past its frame count", SoundFormat::kFlac, SampleFormat::kPcm16, 44100, 1ull << 36,
       "WAV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string why = audio::CheckCapacity(c.format, c.samples, c.rate, c.frames);
    if (c.refusalNames == nullptr) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.refusalNames), std::string::npos) << why;
    }
  }
  EXPECT_EQ(audio::DefaultRate(SoundFormat::kOpus), 48000u);
  EXPECT_EQ(audio::DefaultRate(SoundFormat::kMp3), 44100u);
}

TEST(SoundFormat, WavTurnsRf64OnlyWhenItCouldPassFourGibibytes) {
  // 32-bit sizes describe 4 GiB less the header; a render that could grow
  // beyond is written as RF64 (which falls back to WAV if it ends small).
  constexpr uint64_t kRoom = 0xFFFFFFFFull - 64 * 1024;
  struct Case {
    SampleFormat samples;
    uint64_t bytesPerFrame;
  };
  for (const Case c : {Case{SampleFormat::kPcm16, 4}, Case{SampleFormat::kPcm24, 6},
                       Case{SampleFormat::kFloat32, 8}}) {
    SCOPED_TRACE(c.bytesPerFrame);
    const uint64_t fit = kRoom / c.bytesPerFrame;
    EXPECT_FALSE(audio::WavMayNeedRf64(c.samples, fit));
    EXPECT_TRUE(audio::WavMayNeedRf64(c.samples, fit + 1));
  }
  // The default hour at 44.1 kHz stays a plain WAV even as float; a day does not.
  EXPECT_FALSE(audio::WavMayNeedRf64(SampleFormat::kFloat32, 3600ull * 44100));
  EXPECT_TRUE(audio::WavMayNeedRf64(SampleFormat::kPcm16, 24ull * 3600 * 44100));
}

}  // namespace
