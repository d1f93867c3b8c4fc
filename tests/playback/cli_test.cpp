// `orvane render` and `orvane info` run as the built program: the bundled
// J2B demos converted and played end to end, plain IT files, and the exit
// statuses of bad input.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "it_writer.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path TempPath(const std::string& name) {
  return fs::temp_directory_path() / ("orvane_playback_" + std::to_string(getpid()) + "_" + name);
}

struct CliRun {
  int exitCode;
  std::string output;
  std::string errors;
};

CliRun RunCli(const std::string& arguments) {
  const fs::path out = TempPath("stdout.txt"), err = TempPath("stderr.txt");
  const std::string command = std::string("'") + ORVANE_CLI + "' " + arguments + " >'" +
                              out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  CliRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(out), ReadText(err)};
  fs::remove(out);
  fs::remove(err);
  return run;
}

std::string Quote(const fs::path& path) { return "'" + path.string() + "'"; }

uint32_t Le32(const std::string& bytes, std::size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

// The sample bytes of a WAV file: its data chunk, after whatever other
// chunks (format, tags) come first. Empty when there is none.
std::string WavData(const std::string& wav) {
  for (std::size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t size = Le32(wav, at + 4);
    if (wav.compare(at, 4, "data") == 0) return wav.substr(at + 8, size);
    at += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
  return {};
}

// Peak of 16-bit samples.
int Peak(const std::string& data) {
  int peak = 0;
  for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
    const int16_t s = static_cast<int16_t>(static_cast<uint8_t>(data[i]) |
                                           static_cast<uint8_t>(data[i + 1]) << 8);
    peak = std::max(peak, s < 0 ? -s : int{s});
  }
  return peak;
}

TEST(PlaybackCli, RendersTheJ2bDemosEndToEnd) {
  std::vector<fs::path> demos;
  if (fs::is_directory(ORVANE_EXAMPLES)) {
    for (const auto& entry : fs::directory_iterator(ORVANE_EXAMPLES)) {
      if (entry.path().extension() == ".j2b") demos.push_back(entry.path());
    }
  }
  if (demos.empty()) GTEST_SKIP() << "no J2B demos in " << ORVANE_EXAMPLES;
  for (const fs::path& demo : demos) {
    const fs::path wav = TempPath(demo.stem().string() + ".wav");
    const CliRun render = RunCli("render " + Quote(demo) + " " + Quote(wav));
    ASSERT_EQ(render.exitCode, 0) << render.errors;
    EXPECT_NE(render.output.find("(song end)"), std::string::npos) << render.output;
    const std::string bytes = ReadText(wav);
    ASSERT_GT(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(Le32(bytes, 24), 44100u);
    EXPECT_EQ(Le32(bytes, 4), bytes.size() - 8);
    const std::string data = WavData(bytes);
    EXPECT_EQ(data.size() % 4, 0u);
    EXPECT_GT(Peak(data), 1000) << demo << " rendered silence";
    fs::remove(wav);

    const CliRun info = RunCli("info " + Quote(demo));
    ASSERT_EQ(info.exitCode, 0) << info.errors;
    EXPECT_NE(info.output.find("Kind:        J2B"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Length:"), std::string::npos);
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
  const CliRun render = RunCli("render " + Quote(it) + " " + Quote(wav) + " --seconds 0.5");
  EXPECT_EQ(render.exitCode, 0) << render.errors;
  EXPECT_EQ(WavData(ReadText(wav)).size(), 22050u * 4u);
  const CliRun info = RunCli("info " + Quote(it));
  EXPECT_EQ(info.exitCode, 0);
  EXPECT_NE(info.output.find("Title:       cli tone"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Length:      0:07.680"), std::string::npos) << info.output;
  fs::remove(wav);

  struct Case { const char* name; std::string arguments; int exitCode; };
  const fs::path junk = TempPath("junk.bin");
  std::ofstream(junk) << "not a module";
  const std::vector<Case> cases = {
      {"no arguments", "render", 2},
      {"bad seconds", "render " + Quote(it) + " " + Quote(wav) + " --seconds -3", 2},
      {"missing input", "render " + Quote(TempPath("none.it")) + " " + Quote(wav), 1},
      {"unknown kind", "render " + Quote(junk) + " " + Quote(wav), 1},
      {"unwritable output", "render " + Quote(it) + " '/nonexistent/dir/out.wav'", 3},
      {"info without input", "info", 2},
      {"info on junk", "info " + Quote(junk), 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RunCli(c.arguments).exitCode, c.exitCode) << c.name;
    EXPECT_FALSE(fs::exists(wav)) << c.name;
  }
  fs::remove(it);
  fs::remove(junk);
}

}  // namespace
