// The command line reads plain IT files whole: a file bigger than any
// playable image, or a folder, is refused at once with a message.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "orvane_program.h"
#include "psm_writer.h"

namespace {

int RunInfo(const std::string& input) { return testsupport::Orvane({"info", input}).status; }

TEST(CliLimits, WholeFileReadIsBounded) {
  const std::string big = fixtures::WriteTempFile({'I', 'M', 'P', 'M'}, "big.it");
  std::filesystem::resize_file(big, (std::uintmax_t{512} << 20) + 1);  // sparse
  EXPECT_EQ(RunInfo(big), exit_status::kLoadFailure);
  EXPECT_EQ(RunInfo(fixtures::TempPath("")), exit_status::kLoadFailure);
  std::filesystem::remove(big);
}

}  // namespace
