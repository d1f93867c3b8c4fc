// The sound files `orvane render` writes, checked with independent tools:
// each format's own decoder reads the file, finds the title tag and gives
// back the level of the WAV render; names and options that disagree are
// refused before anything is written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cli_songs.h"
#include "orvane_program.h"
#include "wav_reader.h"

namespace {

using clitest::ParseWav;
using testsupport::Orvane;
using testsupport::Program;
using testsupport::ReadFile;
using testsupport::TempFolder;

// Lowercasing makes the searches for "error" and the title ignore case in each tool's output.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TEST(SoundFiles, EveryFormatDecodesWithItsTitleAndLevel) {
  TempFolder dir("formats");
  testsupport::WriteFile(dir / "loop.it", clitest::LoopingIt());
  ASSERT_EQ(Orvane({"render", dir / "loop.it", dir / "reference.wav"}).status,
            exit_status::kSuccess);
  // The RMS level of the WAV render is the yardstick every decoded format is measured against.
  const double reference = clitest::Rms16(ParseWav(ReadFile(dir / "reference.wav")).data);
  // A silent reference would make the decibel ratio below meaningless.
  ASSERT_GT(reference, 0.01);

  struct Case {
    const char* name;
    std::vector<std::string> check;   // the decoder's own test of the file
    std::vector<std::string> tags;    // prints the tags
    bool software;                    // the format has a field for "orvane VERSION"
    std::vector<std::string> decode;  // to 16-bit WAV
  };
  // IN is a placeholder in each command line, replaced by the file being checked. out is the
  // single decoded WAV that every case overwrites.
  const std::string in = "IN", out = dir / "decoded.wav";
  const Case cases[] = {
      {"x.wav", {"sndfile-info", in}, {"sndfile-info", in}, true, {"sndfile-convert", "-pcm16", in, out}},
      {"x.flac", {"flac", "-s", "-t", in}, {"metaflac", "--export-tags-to=-", in}, true,
       {"flac", "-s", "-d", "-f", "-o", out, in}},
      {"x.ogg", {"ogginfo", in}, {"ogginfo", in}, true, {"oggdec", "-Q", "-o", out, in}},
      {"x.opus", {"opusinfo", in}, {"opusinfo", in}, true, {"opusdec", "--quiet", in, out}},
      {"x.mp3", {"mpg123", "-t", in}, {"mpg123", "-t", in}, false, {"mpg123", "-q", "-w", out, in}},
  };
  // Replaces only whole arguments equal to "IN"; an argument that merely contains it is left
  // alone.
  auto withInput = [](std::vector<std::string> command, const std::string& path) {
    std::replace(command.begin(), command.end(), std::string("IN"), path);
    return command;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir / c.name;
    const testsupport::Run render = Orvane({"render", dir / "loop.it", path});
    ASSERT_EQ(render.status, exit_status::kSuccess) << render.err;

    // The decoder's own check must exit with success and print no "error" on either stream.
    const testsupport::Run check = Program(withInput(c.check, path));
    EXPECT_EQ(check.status, exit_status::kSuccess) << check.out << check.err;
    EXPECT_EQ(Lower(check.out + check.err).find("error"), std::string::npos) << check.out << check.err;

    const testsupport::Run tags = Program(withInput(c.tags, path));
    const std::string shown = Lower(tags.out + tags.err);
    // The title of the looping test song must appear among the tags each tool prints.
    EXPECT_NE(shown.find("looping song"), std::string::npos) << shown;
    if (c.software) {
      // ORVANE_VERSION is a string literal, joined to "orvane " at compile time into one search
      // string.
      EXPECT_NE(shown.find("orvane " ORVANE_VERSION), std::string::npos) << shown;
    }

    // Deleting the previous case's decoded file stops a decoder that writes nothing from being
    // judged on stale samples.
    std::filesystem::remove(out);
    const testsupport::Run decode = Program(withInput(c.decode, path));
    ASSERT_EQ(decode.status, exit_status::kSuccess) << decode.out << decode.err;
    const clitest::Wav decoded = ParseWav(ReadFile(out));
    ASSERT_EQ(decoded.bits, 16);
    // This is the level difference in decibels: a ratio of 0.9 gives about −0.92 dB and passes,
    // while 0.89 gives about −1.01 dB and fails.
    const double db = 20 * std::log10(clitest::Rms16(decoded.data) / reference);
    EXPECT_LT(std::fabs(db), 1.0) << db << " dB from the WAV's level";
  }
}

TEST(SoundFiles, QualityReachesTheEncoder) {
  TempFolder dir("quality");
  testsupport::WriteFile(dir / "loop.it", clitest::LoopingIt());
  struct Case {
    std::vector<std::string> options;
    const char* shown;  // what mpg123 reports of the stream
  };
  // With no --quality the MP3 is 192 kbit/s constant rate, and --quality sets that bitrate
  // directly.
  for (const Case& c : {Case{{}, "cbr192"}, Case{{"--quality", "128"}, "cbr128"},
                        Case{{"--quality", "320"}, "cbr320"}}) {
    std::vector<std::string> args = {"render", dir / "loop.it", dir / "x.mp3"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Orvane(args).status, exit_status::kSuccess);
    const testsupport::Run info = Program({"mpg123", "-t", dir / "x.mp3"});
    // The stream description is looked for on mpg123's stderr.
    EXPECT_NE(info.err.find(c.shown), std::string::npos) << info.err;
  }
  // Renders at the given quality and returns the file size, so encoder settings can be compared by
  // size.
  auto sizeAt = [&](const char* name, const char* quality) {
    EXPECT_EQ(Orvane({"render", dir / "loop.it", dir / name, "--quality", quality}).status,
              exit_status::kSuccess);
    return std::filesystem::file_size(dir / name);
  };
  // An Opus bitrate one eighth as high must give less than a quarter of the size. Ogg's lowest
  // quality must give less than half the size of its highest.
  EXPECT_LT(sizeAt("small.opus", "32"), sizeAt("large.opus", "256") / 4);
  EXPECT_LT(sizeAt("small.ogg", "0"), sizeAt("large.ogg", "10") / 2);
}

TEST(SoundFiles, NamesAndOptionsThatDisagreeWriteNothing) {
  TempFolder dir("refused");
  testsupport::WriteFile(dir / "loop.it", clitest::LoopingIt());
  struct Case {
    const char* output;
    std::vector<std::string> options;
    const char* message;
  };
  // The cases cover unknown and compound extensions, extensions that disagree with --format, rates
  // the format cannot take, float or 24-bit outside WAV, --quality out of range or given for WAV,
  // and --jobs without --out-dir. Each error names the clash.
  const Case cases[] = {
      {"x.xyz", {}, "'.xyz'"},
      {"x.wav.part", {}, "'.part'"},
      {"x.xyz", {"--format", "wav"}, "'.xyz'"},
      {"x.wav", {"--format", "flac"}, "contradicts"},
      {"x.mp3", {"--format", "ogg"}, "contradicts"},
      {"x.opus", {"--rate", "44100"}, "48000"},
      {"x.mp3", {"--rate", "96000"}, "44100"},
      {"x.flac", {"--float"}, "WAV"},
      {"x.ogg", {"--float"}, "WAV"},
      {"x.ogg", {"--bits", "24"}, "24 bits"},
      {"x.wav", {"--quality", "5"}, "--quality is for"},
      {"x.ogg", {"--quality", "11"}, "0 to 10"},
      {"x.opus", {"--quality", "5"}, "6 to 512"},
      {"x.mp3", {"--quality", "400"}, "32 to 320"},
      {"x.wav", {"--jobs", "2"}, "--out-dir"},
  };
  for (const Case& c : cases) {
    // Labels each case by its output name and its first option.
    SCOPED_TRACE(c.output + (c.options.empty() ? "" : " " + c.options[0]));
    std::vector<std::string> args = {"render", dir / "loop.it", dir / c.output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const testsupport::Run run = Orvane(args);
    EXPECT_EQ(run.status, exit_status::kUsageError) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // Only the input remains, so no refused case left a file behind.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"loop.it"});
  // A name with no extension takes --format, or WAV.
  ASSERT_EQ(Orvane({"render", dir / "loop.it", dir / "plain", "--format", "flac"}).status,
            exit_status::kSuccess);
  // A FLAC stream starts with fLaC and a WAV with RIFF, so the first four bytes tell which format
  // was written.
  EXPECT_EQ(ReadFile(dir / "plain").substr(0, 4), "fLaC");
  ASSERT_EQ(Orvane({"render", dir / "loop.it", dir / "plain"}).status, exit_status::kSuccess);
  EXPECT_EQ(ReadFile(dir / "plain").substr(0, 4), "RIFF");
  // Opus takes 48 kHz unless told a rate it has.
  ASSERT_EQ(Orvane({"render", dir / "loop.it", dir / "x.opus", "--rate", "24000"}).status,
            exit_status::kSuccess);
  // 24000 is a rate Opus has, so it is kept instead of being replaced by 48000.
  EXPECT_NE(Program({"opusinfo", dir / "x.opus"}).out.find("24000 Hz"), std::string::npos);
}

TEST(SoundFiles, LongRendersGoThroughRf64AndStayWavWhenSmall) {
  // A render that could pass 4 GiB is written as RF64; this song ends
  // after seconds, so the file must come out as a WAV with the same samples
  // as one written as WAV from the start.
  TempFolder dir("rf64");
  testsupport::WriteFile(dir / "loop.it", clitest::LoopingIt());
  struct Case {
    const char* label;
    std::vector<std::string> shortLimit;
    std::vector<std::string> longLimit;  // over 4 GiB at the most
  };
  // At 24 bits and 96000 frames a second, two channels take 576000 bytes a second, so 7500 s could
  // reach 4.32e9 bytes, just over 4 GiB.
  const Case cases[] = {
      {"float", {"--float"}, {"--float", "--seconds", "20000"}},
      {"16-bit", {}, {"--seconds", "86400"}},
      {"24-bit", {"--bits", "24", "--rate", "96000"},
       {"--bits", "24", "--rate", "96000", "--seconds", "7500"}},
  };
  // Each pass overwrites plain.wav and long.wav.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> plain = {"render", dir / "loop.it", dir / "plain.wav"};
    std::vector<std::string> grown = {"render", dir / "loop.it", dir / "long.wav"};
    plain.insert(plain.end(), c.shortLimit.begin(), c.shortLimit.end());
    grown.insert(grown.end(), c.longLimit.begin(), c.longLimit.end());
    ASSERT_EQ(Orvane(plain).status, exit_status::kSuccess);
    ASSERT_EQ(Orvane(grown).status, exit_status::kSuccess);
    const clitest::Wav a = ParseWav(ReadFile(dir / "plain.wav"));
    const clitest::Wav b = ParseWav(ReadFile(dir / "long.wav"));
    EXPECT_EQ(a.riff, "RIFF");
    // The file is begun as RF64 but finishes small, so its header must be rewritten as RIFF.
    EXPECT_EQ(b.riff, "RIFF") << "an RF64 file that ends small becomes a WAV";
    EXPECT_NE(a.format, 0xFFFE) << "a plain WAV keeps the plain format header";
    EXPECT_FALSE(a.data.empty());
    // EXPECT_TRUE is used instead of EXPECT_EQ so a failure does not print both sample buffers.
    EXPECT_TRUE(a.data == b.data);
    // sndfile-info checks that the rewritten header reads cleanly in an independent reader.
    const testsupport::Run info = Program({"sndfile-info", dir / "long.wav"});
    EXPECT_EQ(info.status, exit_status::kSuccess);
    EXPECT_EQ(Lower(info.out).find("error"), std::string::npos) << info.out;
  }
}

}  // namespace
