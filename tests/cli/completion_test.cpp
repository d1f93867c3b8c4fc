// The bash completion script: what it offers for a partly typed line.

#include <gtest/gtest.h>

#include <string>

#include "orvane_program.h"

namespace {

// The words bash would offer after `line` (the last word is being typed).
std::string Offered(const std::string& line) {
  const std::string script = "source '" ORVANE_COMPLETION
                             "'; read -ra COMP_WORDS <<< \"$1\"; "
                             "[[ $1 == *' ' ]] && COMP_WORDS+=(''); "
                             "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _orvane; "
                             "echo \"${COMPREPLY[*]}\"";
  const testsupport::Run run = testsupport::Program({"bash", "-c", script, "bash", line});
  EXPECT_EQ(run.status, exit_status::kSuccess) << run.err;
  EXPECT_EQ(run.err, "");
  return run.out.substr(0, run.out.find('\n'));
}

TEST(Completion, OffersCommandsOptionsAndValues) {
  struct Case {
    const char* line;
    const char* offered;
  };
  const Case cases[] = {
      {"orvane ", "convert render info play help --help --version"},
      {"orvane re", "render"},
      {"orvane render song.psm --fo", "--format"},
      {"orvane render song.psm x --format o", "ogg opus"},
      {"orvane render a.psm x --interpolation ", "sinc8 cubic linear none"},
      {"orvane render --out-dir D --j", "--jobs"},
      {"orvane convert --", "--out-dir --jobs --song --all-songs --help"},
      {"orvane play a.psm --s", "--song"},
      {"orvane render a.psm x --song ", ""},
      {"orvane info a.psm --", "--json --help"},
      {"orvane help ", "convert render info play"},
      {"orvane render a.psm --seconds ", ""},
      {"orvane play ", ""},  // a file name: left to bash
  };
  for (const Case& c : cases) EXPECT_EQ(Offered(c.line), c.offered) << c.line;
}

}  // namespace
