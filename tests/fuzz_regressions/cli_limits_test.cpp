// The command line reads plain IT files whole: a file bigger than any
// playable image, or a folder, is refused at once with a message.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "psm_writer.h"

namespace {

int RunInfo(const std::string& input) {
  const std::string command = std::string(ORVANE_CLI) + " info '" + input + "' >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CliLimits, WholeFileReadIsBounded) {
  const std::string big = fixtures::WriteTempFile({'I', 'M', 'P', 'M'}, "big.it");
  std::filesystem::resize_file(big, (std::uintmax_t{512} << 20) + 1);  // sparse
  EXPECT_EQ(RunInfo(big), 1);
  EXPECT_EQ(RunInfo(fixtures::TempPath("")), 1);
  std::filesystem::remove(big);
}

}  // namespace
