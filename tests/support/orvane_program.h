#pragma once

// `orvane` as the suites run it: the program this build made, whose path
// the test target gives as ORVANE_CLI, or another build's program named by
// the ORVANE_CLI environment variable (scripts/sanitize.sh runs these
// suites against the sanitized `orvane` that way).

#include <cstdlib>

#include "program_runner.h"

#ifndef ORVANE_CLI
#error "a test that runs orvane defines ORVANE_CLI as the program's path"
#endif

namespace testsupport {

inline std::string OrvanePath() {
  const char* chosen = std::getenv("ORVANE_CLI");
  return chosen != nullptr && *chosen != '\0' ? chosen : ORVANE_CLI;
}

inline Run Orvane(const std::vector<std::string>& args, const std::string& input = "") {
  std::vector<std::string> command = {OrvanePath()};
  command.insert(command.end(), args.begin(), args.end());
  return Program(command, input);
}

}  // namespace testsupport
