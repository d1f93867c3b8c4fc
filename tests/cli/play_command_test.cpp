// `orvane play` with keys from a pipe and no sound device (SDL's dummy
// driver, or the silent output when none opens): files in turn, n / p,
// arrows seeking by order, q, and the usage errors.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli_songs.h"
#include "it_writer.h"
#include "orvane_program.h"

namespace {

using testsupport::Orvane;
using testsupport::TempFolder;

class PlayCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    testsupport::WriteFile(dir_ / "one.it", clitest::LoopingIt());
    testsupport::WriteFile(dir_ / "two.it", clitest::EndingIt());
  }
  // Lines of standard output that start with `prefix`, in order.
  static std::vector<std::string> Lines(const std::string& out, const std::string& prefix) {
    std::vector<std::string> found;
    for (std::size_t at = 0; at < out.size();) {
      std::size_t end = out.find('\n', at);
      if (end == std::string::npos) end = out.size();
      if (out.compare(at, prefix.size(), prefix) == 0) found.push_back(out.substr(at, end - at));
      at = end + 1;
    }
    return found;
  }
  TempFolder dir_{"play"};
};

TEST_F(PlayCommand, NMovesOnAndTheLastSongPlaysToItsEnd) {
  const auto start = std::chrono::steady_clock::now();
  const testsupport::Run run = Orvane({"play", dir_ / "one.it", dir_ / "two.it"}, "n");
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(run.status, exit_status::kSuccess) << run.err;
  const std::vector<std::string> songs = Lines(run.out, "[");
  ASSERT_EQ(songs.size(), 2u) << run.out;
  EXPECT_NE(songs[0].find("[1/2] Playing " + dir_ / "one.it"), std::string::npos);
  EXPECT_NE(songs[1].find("[2/2] Playing " + dir_ / "two.it"), std::string::npos);
  // The second song runs 3.84 s in real time, once (--repeat 0), then the
  // program ends by itself.
  EXPECT_GT(seconds, 3.5);
  EXPECT_LT(seconds, 30.0);
  EXPECT_NE(run.out.find(" / 0:03 "), std::string::npos) << "the song's length: " << run.out;
}

TEST_F(PlayCommand, KeysSeekGoBackAndQuit) {
  // Right arrow, next file, previous file, quit: one key per loop turn.
  const testsupport::Run run = Orvane({"play", dir_ / "one.it", dir_ / "two.it"}, "\x1b[Cnpq");
  EXPECT_EQ(run.status, exit_status::kSuccess) << run.err;
  const std::vector<std::string> songs = Lines(run.out, "[");
  ASSERT_EQ(songs.size(), 3u) << run.out;
  EXPECT_EQ(songs[0].substr(0, 5), "[1/2]");
  EXPECT_EQ(songs[1].substr(0, 5), "[2/2]");
  EXPECT_EQ(songs[2].substr(0, 5), "[1/2]");
  const std::vector<std::string> status = Lines(run.out, "Tempo");
  bool seeked = false;
  for (const std::string& line : status) {
    // Order 1 starts 1.92 s into the song.
    if (line.find("Order   1  Row   0  0:01.92 / 0:03") != std::string::npos) seeked = true;
  }
  EXPECT_TRUE(seeked) << run.out;
}

TEST_F(PlayCommand, BadFilesAndUsage) {
  // A file that cannot be loaded is passed over; the exit status says so.
  testsupport::WriteFile(dir_ / "junk.psm", "PSM junk");
  const testsupport::Run mixed = Orvane({"play", dir_ / "junk.psm", dir_ / "one.it"}, "q");
  EXPECT_EQ(mixed.status, exit_status::kLoadFailure);
  EXPECT_NE(mixed.out.find("[2/2] Playing"), std::string::npos) << mixed.out;
  // So is a song with nothing to play, even played for ever.
  fixtures::ItModule empty;
  empty.orders = {254};
  const std::vector<uint8_t> image = fixtures::WriteIt(empty);
  testsupport::WriteFile(dir_ / "empty.it", std::string(image.begin(), image.end()));
  const testsupport::Run nothing =
      Orvane({"play", dir_ / "empty.it", dir_ / "one.it", "--repeat", "-1"}, "q");
  EXPECT_EQ(nothing.status, exit_status::kLoadFailure);
  EXPECT_NE(nothing.err.find("nothing to play"), std::string::npos) << nothing.err;
  EXPECT_NE(nothing.out.find("[2/2] Playing"), std::string::npos) << nothing.out;
  for (const auto& args : {std::vector<std::string>{"play"},
                           {"play", dir_ / "one.it", "--repeat", "-2"},
                           {"play", dir_ / "one.it", "--repeat"},
                           {"play", dir_ / "one.it", "--interpolation", "best"},
                           {"play", dir_ / "one.it", "--loud"}}) {
    EXPECT_EQ(Orvane(args, "q").status, exit_status::kUsageError) << args.back();
  }
}

}  // namespace
