// `orvane render` and `orvane info` run as the built program: the bundled
// J2B demos converted and played end to end, plain IT files, and the exit
// statuses of bad input.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "it_writer.h"
#include "orvane_program.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, which the
// size checks below then reject.
std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The process id in the name keeps test runs in parallel processes from writing to the same
// temporary files.
fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("orvane_playback_" + std::to_string(getpid()) + "_" + name);
}

using testsupport::Orvane;

// Little-endian: the loop starts at the highest byte and shifts each lower one in, so bytes 44 AC
// 00 00 give 0xAC44 = 44100. The caller must leave four bytes from `at`.
uint32_t Le32(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The sample bytes of a WAV file: its data chunk, after whatever other
// chunks (format, tags) come first. Empty when there is none.
std::string WavData(const std::string& wav) {
  // Chunks start after the 12-byte RIFF header; each has a 4-byte id and a 4-byte size, so the
  // loop stops once fewer than 8 bytes remain.
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t size = Le32(wav, at + 4);
    // substr clamps a size that runs past the end, so a truncated data chunk returns what is
    // there.
    if (wav.compare(at, 4, "data") == 0) return wav.substr(at + 8, size);
    // Odd-sized chunks carry one pad byte: a 16-byte format chunk moves `at` from 12 to 36, a
    // 17-byte one to 38.
    at += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
  return {};
}

// Peak of 16-bit samples.
int Peak(const std::string& data) {
  int peak = 0;
  // Samples are little-endian pairs; a trailing odd byte is skipped. Negating in int lets -32768
  // count as 32768.
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(data[i]) |
                                           static_cast<uint8_t>(data[i + 1]) << 8);
    peak = std::max(peak, s < 0 ? -s : int{s});
  }
  return peak;
}

TEST(PlaybackCli, RendersTheJ2bDemosEndToEnd) {
  std::vector<fs::path> demos;
  // A missing examples directory leaves the list empty, and the test is skipped rather than
  // failed.
  if (fs::is_directory(ORVANE_EXAMPLES)) {
    for (const auto& entry : fs::directory_iterator(ORVANE_EXAMPLES)) {
      if (entry.path().extension() == ".j2b") demos.push_back(entry.path());
    }
  }
  if (demos.empty()) GTEST_SKIP() << "no J2B demos in " << ORVANE_EXAMPLES;
  for (const fs::path& demo : demos) {
    const fs::path wav = TempPath(demo.stem().string() + ".wav");
    const testsupport::Run render = Orvane({"render", demo, wav});
    ASSERT_EQ(render.status, exit_status::kSuccess) << render.err;
    EXPECT_NE(render.out.find("(song end)"), std::string::npos) << render.out;
    const std::string bytes = ReadText(wav);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // Offset 24 is the sample rate only when the format chunk comes first, as in the canonical
    // 44-byte header.
    EXPECT_EQ(Le32(bytes, 24), 44100u);
    // The RIFF size field counts everything after its own 8-byte header.
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
    const std::string data = WavData(bytes);
    // Whole frames of two 16-bit channels, four bytes each.
    EXPECT_EQ(data.size() % 4, 0u);
    EXPECT_GT(Peak(data), 1000) << demo << " rendered silence";
    fs::remove(wav);

    const testsupport::Run info = Orvane({"info", demo});
    ASSERT_EQ(info.status, exit_status::kSuccess) << info.err;
    EXPECT_NE(info.out.find("Kind:        J2B"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Length:"), std::string::npos);
  }
}

TEST(PlaybackCli, RendersAPlainItFileForTheGivenSeconds) {
  fixtures::ItModule m;
  m.title = "cli tone";
  m.samples.push_back(fixtures::ItSample::Sine(64));
  m.patterns[0].events.push_back({.row = 0, .channel = 0, .note = 60, .instrument = 1});
  const fs::path it = TempPath("tone.it"), wav = TempPath("tone.wav");
  const std::vector<uint8_t> bytes = fixtures::WriteIt(m);
  std::ofstream(it, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                           static_cast<std::streamsize>(bytes.size()));
  const testsupport::Run render = Orvane({"render", it, wav, "--seconds", "0.5"});
  EXPECT_EQ(render.status, exit_status::kSuccess) << render.err;
  // 0.5 seconds at 44100 Hz is 22050 frames of four bytes, 88200 bytes.
  EXPECT_EQ(WavData(ReadText(wav)).size(), 22050u * 4u);
  const testsupport::Run info = Orvane({"info", it});
  EXPECT_EQ(info.status, exit_status::kSuccess);
  EXPECT_NE(info.out.find("Title:       cli tone"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Length:      0:07.680"), std::string::npos) << info.out;
  // Removing the output here means any file found at that path in the loop below was written by a
  // failing run.
  fs::remove(wav);

  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    int status;
  };
  const fs::path junk = TempPath("junk.bin");
  std::ofstream(junk) << "not a module";
  const std::vector<Case> cases = {
      {"no arguments", {"render"}, exit_status::kUsageError},
      {"bad seconds", {"render", it, wav, "--seconds", "-3"}, exit_status::kUsageError},
      {"missing input", {"render", TempPath("none.it"), wav}, exit_status::kLoadFailure},
      {"unknown kind", {"render", junk, wav}, exit_status::kLoadFailure},
      {"unwritable output",
       {"render", it, "/nonexistent/dir/out.wav"},
       exit_status::kExportFailure},
      {"info without input", {"info"}, exit_status::kUsageError},
      {"info on junk", {"info", junk}, exit_status::kLoadFailure},
  };
  // Every failing command must exit with its status and must not leave an output file at the
  // shared path.
  for (const Case& c : cases) {
    EXPECT_EQ(Orvane(c.arguments).status, c.status) << c.name;
    EXPECT_FALSE(fs::exists(wav)) << c.name;
  }
  fs::remove(it);
  fs::remove(junk);
}

}  // namespace
