#pragma once

// The exit statuses `orvane` and `orvane-player` document (README, man
// page), named once for every suite that runs them.

#include <sys/wait.h>

namespace exit_status {

constexpr int kSuccess = 0;
constexpr int kLoadFailure = 1;      // the module could not be read or converted
constexpr int kUsageError = 2;       // a command line the program refuses
constexpr int kExportFailure = 3;    // the output file could not be written
constexpr int kCouldNotStart = 127;  // the runner found no program to start

// A status from waitpid() as a shell reports it: the exit status, or
// 128 + the signal for a program that was killed.
inline int FromWait(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace exit_status
