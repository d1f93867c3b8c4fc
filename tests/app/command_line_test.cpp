// orvane-player's --help, --version and refused command lines answer
// before the sound output is opened. SDL's disk driver stands in for the
// sound device: it creates its file only when the output opens.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

struct Answer {
  int status = -1;
  std::string output;
};

Answer RunPlayer(const std::string& arguments, const std::string& deviceFile) {
  const std::string command = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE='" + deviceFile +
                              "' QT_QPA_PLATFORM=offscreen '" ORVANE_PLAYER "' " + arguments +
                              " 2>&1";
  Answer answer;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return answer;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) answer.output += buffer;
  const int raw = pclose(pipe);
  answer.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return answer;
}

TEST(PlayerCommandLine, AnswersWithoutOpeningTheSoundOutput) {
  const std::string device = (std::filesystem::temp_directory_path() /
                              ("orvane-player-device-" + std::to_string(getpid())))
                                 .string();
  struct Case {
    const char* arguments;
    int status;
    const char* shown;
  };
  const Case cases[] = {
      {"--version", 0, "Orvane module player " ORVANE_VERSION},
      {"--help", 0, "Usage: orvane-player [options] [FILE]"},
      {"-h", 0, "Usage: orvane-player"},
      {"--loud", 2, "Unknown option 'loud'"},
      {"a.psm b.psm", 2, "Give one file at most."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::filesystem::remove(device);
    const Answer answer = RunPlayer(c.arguments, device);
    EXPECT_EQ(answer.status, c.status) << answer.output;
    EXPECT_NE(answer.output.find(c.shown), std::string::npos) << answer.output;
    EXPECT_FALSE(std::filesystem::exists(device)) << "the sound output was opened";
  }
  std::filesystem::remove(device);
}

}  // namespace
