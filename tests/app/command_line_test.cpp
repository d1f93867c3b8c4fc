// orvane-player's --help, --version and refused command lines answer
// before the sound output is opened. SDL's disk driver stands in for the
// sound device: it creates its file only when the output opens.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_runner.h"

namespace {

// Runs the player binary with the given arguments and an empty input. SDL_AUDIODRIVER=disk sends
// its sound to the file deviceFile, so that file's presence shows whether the output was opened.
// QT_QPA_PLATFORM=offscreen lets it run without a display.
testsupport::Run RunPlayer(const std::vector<std::string>& arguments,
                           const std::string& deviceFile) {
  std::vector<std::string> command = {ORVANE_PLAYER};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return testsupport::Program(command, "",
                              {{"SDL_AUDIODRIVER", "disk"},
                               {"SDL_DISKAUDIOFILE", deviceFile},
                               {"QT_QPA_PLATFORM", "offscreen"}});
}

TEST(PlayerCommandLine, AnswersWithoutOpeningTheSoundOutput) {
  // The process id in the name keeps test processes running at the same time from sharing one
  // device file.
  const std::string device = (std::filesystem::temp_directory_path() /
                              ("orvane-player-device-" + std::to_string(getpid())))
                                 .string();
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* shown;
  };
  // Each case must end with this exit status and show this text somewhere in standard output or
  // standard error.
  const Case cases[] = {
      {{"--version"}, exit_status::kSuccess, "Orvane module player " ORVANE_VERSION},
      {{"--help"}, exit_status::kSuccess, "Usage: orvane-player [options] [FILE]"},
      {{"-h"}, exit_status::kSuccess, "Usage: orvane-player"},
      {{"--loud"}, exit_status::kUsageError, "Unknown option 'loud'"},
      {{"a.psm", "b.psm"}, exit_status::kUsageError, "Give one file at most."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    // The file is removed before each run, so any file found afterwards was created by that run.
    std::filesystem::remove(device);
    const testsupport::Run answer = RunPlayer(c.arguments, device);
    const std::string output = answer.out + answer.err;
    EXPECT_EQ(answer.status, c.status) << output;
    EXPECT_NE(output.find(c.shown), std::string::npos) << output;
    EXPECT_FALSE(std::filesystem::exists(device)) << "the sound output was opened";
  }
  std::filesystem::remove(device);
}

}  // namespace
