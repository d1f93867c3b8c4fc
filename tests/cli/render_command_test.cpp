// `orvane render`: passes, fades, sample rates, WAV and FLAC output, the
// clip count, and option errors, on generated songs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cli_songs.h"
#include "it_writer.h"
#include "orvane_program.h"
#include "wav_reader.h"

namespace {

using clitest::Le;
using clitest::ParseWav;
using clitest::Wav;
using testsupport::Orvane;
using testsupport::ReadFile;
using testsupport::TempFolder;

// At 44100 Hz and tempo 125 a tick lasts 2.5 / 125 s, which is 882 frames. So 16 rows × 6 ticks ×
// 882 = 84672 frames, or 1.92 s, per section.
constexpr uint32_t kFramesPerSection = 16 * 6 * 882;  // 16 rows of 6 ticks of 882 frames

// 16-bit stereo frames as one mono level per frame.
std::vector<int> Levels16(const std::string& data) {
  std::vector<int> levels;
  // Each frame is four bytes: a signed little-endian 16-bit left sample, then the right one. The i
  // + 3 bound skips a trailing partial frame. A frame's level is the larger absolute value, so a
  // frame of -300 and 200 gives 300.
  for (std::size_t i = 0; i + 3 < data.size(); i += 4) {
    const int l = static_cast<int16_t>(Le(data, i, 2));
    const int r = static_cast<int16_t>(Le(data, i + 2, 2));
    levels.push_back(std::max(std::abs(l), std::abs(r)));
  }
  return levels;
}

// Peak over the half-open range [from, to). The caller must keep from < to ≤ levels.size().
int Peak(const std::vector<int>& levels, std::size_t from, std::size_t to) {
  return *std::max_element(levels.begin() + static_cast<long>(from),
                           levels.begin() + static_cast<long>(to));
}

TEST(RenderCommand, PassesEndAtJumpsBack) {
  TempFolder dir("passes");
  testsupport::WriteFile(dir / "loop.it", clitest::LoopingIt());
  testsupport::WriteFile(dir / "end.it", clitest::EndingIt());
  struct Case {
    const char* label;
    const char* song;
    std::vector<std::string> options;
    uint32_t frames;
    const char* why;
  };
  // At the default 44100 Hz, one pass of the looping song is two sections, and each extra pass
  // adds one, so --loops 4 gives 5 × 84672 frames. The ending song ignores both --loops and
  // --fade. --seconds 1 caps output at 44100 frames. At 22050 Hz, two sections halve to 84672
  // frames.
  const Case cases[] = {
      {"one pass by default", "loop.it", {}, 2 * kFramesPerSection, "(song end)"},
      {"two passes: one more loop", "loop.it", {"--loops", "2"}, 3 * kFramesPerSection, "2 passes"},
      {"four passes", "loop.it", {"--loops", "4"}, 5 * kFramesPerSection, "4 passes"},
      {"a song that ends has one pass", "end.it", {"--loops", "3"}, 2 * kFramesPerSection,
       "does not loop"},
      {"no fade for a song that ends", "end.it", {"--fade", "2"}, 2 * kFramesPerSection,
       "does not loop"},
      {"time limit first", "loop.it", {"--loops", "9", "--seconds", "1"}, 44100, "time limit"},
      {"half the rate, half the frames", "loop.it", {"--rate", "22050"}, kFramesPerSection, "song end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = {"render", dir / c.song, dir / "out.wav"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testsupport::Run run = Orvane(args);
    ASSERT_EQ(run.status, exit_status::kSuccess) << run.err;
    // The summary on standard output names the reason the render stopped. Each case gives a
    // distinctive fragment of that reason.
    EXPECT_NE(run.out.find(c.why), std::string::npos) << run.out;
    const Wav wav = ParseWav(ReadFile(dir / "out.wav"));
    // The default output is 16-bit stereo, so four bytes make one frame.
    EXPECT_EQ(wav.data.size() / 4, c.frames);
  }
}

TEST(RenderCommand, FadeFallsToSilenceOverItsSeconds) {
  TempFolder dir("fade");
  testsupport::WriteFile(dir / "loop.it", clitest::LoopingIt());
  const testsupport::Run run =
      Orvane({"render", dir / "loop.it", dir / "out.wav", "--loops", "2", "--fade", "5"});
  ASSERT_EQ(run.status, exit_status::kSuccess) << run.err;
  EXPECT_NE(run.out.find("2 passes and a 5.0 s fade"), std::string::npos) << run.out;
  const std::vector<int> levels = Levels16(ParseWav(ReadFile(dir / "out.wav")).data);
  // Two passes end after three sections, 254016 frames, and the 5 s fade adds 5 × 44100 frames
  // after that.
  const std::size_t fadeStart = 3 * kFramesPerSection;
  ASSERT_EQ(levels.size(), fadeStart + 5 * 44100);
  // The reference level is the loudest frame in the last full second before the fade.
  const int before = Peak(levels, fadeStart - 44100, fadeStart);
  ASSERT_GT(before, 1000);
  int previous = before;
  for (int second = 0; second < 5; ++second) {
    const std::size_t from = fadeStart + static_cast<std::size_t>(second) * 44100;
    const int peak = Peak(levels, from, from + 44100);
    // The level falls by about a fifth of the start each second.
    EXPECT_LT(peak, previous) << "second " << second;
    // A linear fade predicts the peak of second n near before × (5 − n) / 5. For example, second 3
    // should peak near two fifths of before, within a tenth of before plus 2.
    EXPECT_NEAR(peak, before * (5 - second) / 5, before / 10 + 2) << "second " << second;
    previous = peak;
  }
  // The last 100 frames must be nearly silent, and the very last frame exactly zero.
  EXPECT_LE(Peak(levels, levels.size() - 100, levels.size()), before / 400 + 1) << "ends in silence";
  EXPECT_EQ(levels.back(), 0);
}

TEST(RenderCommand, FlacDecodesToTheWavSamples) {
  TempFolder dir("flac");
  testsupport::WriteFile(dir / "loop.it", clitest::LoopingIt());
  // Both widths run with identical options, so the WAV and the FLAC come from the same samples.
  // The upper-case .FLAC extension checks that the format is chosen regardless of case.
  for (const char* bits : {"16", "24"}) {
    SCOPED_TRACE(std::string(bits) + "-bit");
    const std::vector<std::string> common = {"--loops", "2", "--fade", "1", "--bits", bits};
    std::vector<std::string> toWav = {"render", dir / "loop.it", dir / "out.wav"};
    std::vector<std::string> toFlac = {"render", dir / "loop.it", dir / "out.FLAC"};
    toWav.insert(toWav.end(), common.begin(), common.end());
    toFlac.insert(toFlac.end(), common.begin(), common.end());
    ASSERT_EQ(Orvane(toWav).status, exit_status::kSuccess);
    ASSERT_EQ(Orvane(toFlac).status, exit_status::kSuccess)
        << "format from the extension, in any case";
    const std::string flac = ReadFile(dir / "out.FLAC");
    ASSERT_EQ(flac.substr(0, 4), "fLaC");
    // Vorbis comment names are case-blind; libsndfile writes them in lower case.
    EXPECT_NE(flac.find("title=looping song"), std::string::npos) << "the title as a comment";

    // The flac tool's -t verifies the stream's integrity. -d -f -o then decodes it into a WAV,
    // overwriting any earlier one, for a sample-by-sample comparison.
    const testsupport::Run test = testsupport::Program({"flac", "-s", "-t", dir / "out.FLAC"});
    EXPECT_EQ(test.status, exit_status::kSuccess) << test.err;
    const testsupport::Run decode = testsupport::Program(
        {"flac", "-s", "-d", "-f", "-o", dir / "decoded.wav", dir / "out.FLAC"});
    ASSERT_EQ(decode.status, exit_status::kSuccess) << decode.err;
    const Wav original = ParseWav(ReadFile(dir / "out.wav"));
    const Wav decoded = ParseWav(ReadFile(dir / "decoded.wav"));
    EXPECT_EQ(original.bits, std::stoi(bits));
    EXPECT_EQ(decoded.bits, original.bits);
    EXPECT_EQ(decoded.rate, 44100u);
    // Byte equality of the sample data shows the FLAC encoding lost nothing at either width.
    EXPECT_TRUE(decoded.data == original.data) << "decoded samples differ from the WAV";
  }
}

TEST(RenderCommand, ClippingIsCountedAndFloatNeverClips) {
  namespace itw = fixtures::itw;
  itw::Module loud;
  loud.mixVolume = 128;
  // One sample held at a constant high value, started on row 0 in all eight channels at pan 32
  // with mixVolume 128, so the summed mix goes past full scale.
  loud.samples.push_back(itw::Sample::Constant(127, 64));
  loud.patterns[0].rows = 8;
  for (uint8_t ch = 0; ch < 8; ++ch) {
    loud.channelPan[ch] = 32;
    loud.patterns[0].events.push_back({.row = 0, .channel = ch, .note = 60, .instrument = 1});
  }
  const std::vector<uint8_t> bytes = itw::WriteIt(loud);
  TempFolder dir("clip");
  testsupport::WriteFile(dir / "loud.it", std::string(bytes.begin(), bytes.end()));

  // PCM clips; a lossy file keeps what lies beyond full scale, but its
  // decoder will clip it, so that is counted too.
  for (const char* name : {"pcm.wav", "pcm.flac", "lossy.ogg"}) {
    const testsupport::Run clipped = Orvane({"render", dir / "loud.it", dir / name});
    ASSERT_EQ(clipped.status, exit_status::kSuccess) << clipped.err;
    EXPECT_NE(clipped.err.find("samples clipped at full scale"), std::string::npos)
        << name << ": " << clipped.err;
  }

  const testsupport::Run asFloat =
      Orvane({"render", dir / "loud.it", dir / "float.wav", "--float"});
  ASSERT_EQ(asFloat.status, exit_status::kSuccess) << asFloat.err;
  EXPECT_EQ(asFloat.err.find("clipped"), std::string::npos) << asFloat.err;
  const Wav wav = ParseWav(ReadFile(dir / "float.wav"));
  // WAV format code 3 is IEEE float. A fact chunk is expected because the format is not PCM.
  EXPECT_EQ(wav.format, 3);
  EXPECT_EQ(wav.bits, 32);
  EXPECT_TRUE(wav.fact);
  float peak = 0;
  for (std::size_t i = 0; i + 4 <= wav.data.size(); i += 4) {
    const uint32_t raw = Le(wav.data, i, 4);
    float value = 0;
    // memcpy reinterprets the four little-endian bytes as a float without breaking aliasing rules.
    std::memcpy(&value, &raw, sizeof value);
    peak = std::max(peak, std::fabs(value));
  }
  // A peak above 1.0 shows the float output kept the overshoot that PCM formats clip.
  EXPECT_GT(peak, 1.0f) << "float output keeps what PCM would clip";
}

// A song whose order list reaches no pattern has nothing to play: render
// says so and writes no file, rather than an empty one or silence for ever.
TEST(RenderCommand, ASongWithNothingToPlayWritesNothing) {
  TempFolder dir("nothing");
  fixtures::ItModule m;
  m.orders = {254};
  const std::vector<uint8_t> image = fixtures::WriteIt(m);
  testsupport::WriteFile(dir / "empty.it", std::string(image.begin(), image.end()));
  // Two loop counts show the refusal does not depend on how many passes are asked for.
  for (const char* loops : {"1", "3"}) {
    const testsupport::Run run =
        Orvane({"render", dir / "empty.it", dir / "out.wav", "--loops", loops});
    EXPECT_EQ(run.status, exit_status::kLoadFailure) << run.err;
    EXPECT_NE(run.err.find("nothing to play"), std::string::npos) << run.err;
  }
  // Not even an empty out.wav may remain after the failed renders.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"empty.it"});
}

TEST(RenderCommand, OptionErrorsWriteNothing) {
  TempFolder dir("options");
  testsupport::WriteFile(dir / "loop.it", clitest::LoopingIt());
  // Zero loops, a non-numeric count, a negative fade, a too-low rate, a fractional rate, an
  // unknown format, 20-bit depth, float FLAC, an unknown interpolation, volume 3, a missing value
  // and nan must each be refused before anything is written.
  const std::vector<std::vector<std::string>> cases = {
      {"--loops", "0"},           {"--loops", "two"},       {"--fade", "-1"},
      {"--rate", "100"},          {"--rate", "44100.5"},    {"--format", "aiff"},
      {"--bits", "20"},           {"--format", "flac", "--float"},
      {"--interpolation", "fast"}, {"--volume", "3"},       {"--seconds"},
      {"--seconds", "nan"},
  };
  for (const auto& options : cases) {
    std::vector<std::string> args = {"render", dir / "loop.it", dir / "out.wav"};
    args.insert(args.end(), options.begin(), options.end());
    const testsupport::Run run = Orvane(args);
    EXPECT_EQ(run.status, exit_status::kUsageError) << options[0] << ": " << run.err;
    EXPECT_NE(run.err.find("Usage"), std::string::npos) << options[0];
  }
  // The folder still holds only the input after all the refused commands.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"loop.it"});
  // Each named interpolation is accepted. /dev/null as the output keeps these runs from leaving
  // files.
  for (const char* name : {"sinc8", "cubic", "linear", "none"}) {
    EXPECT_EQ(Orvane({"render", dir / "loop.it", "/dev/null", "--interpolation", name}).status,
              exit_status::kSuccess)
        << name;
  }
}

}  // namespace

TEST(RenderCommand, InterpolationChoiceReachesTheMixer) {
  TempFolder dir("interpolation");
  testsupport::WriteFile(dir / "loop.it", clitest::LoopingIt());
  auto render = [&](const std::string& name, const std::vector<std::string>& extra) {
    // --seconds 1 keeps each render to 44100 frames, so four renders stay quick and comparable.
    std::vector<std::string> args = {"render", dir / "loop.it", dir / (name + ".wav"), "--seconds", "1"};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(Orvane(args).status, exit_status::kSuccess) << name;
    return ParseWav(ReadFile(dir / (name + ".wav"))).data;
  };
  const std::string byDefault = render("default", {});
  const std::string sinc8 = render("sinc8", {"--interpolation", "sinc8"});
  const std::string cubic = render("cubic", {"--interpolation", "cubic"});
  const std::string none = render("none", {"--interpolation", "none"});
  ASSERT_FALSE(byDefault.empty());
  // Byte-identical output means that omitting the option selects sinc8. The two inequalities then
  // show that the chosen mode changes the mixed samples.
  EXPECT_TRUE(byDefault == sinc8) << "sinc8 is the default";
  EXPECT_FALSE(sinc8 == cubic);
  EXPECT_FALSE(cubic == none);
}
