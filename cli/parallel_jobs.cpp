#include "parallel_jobs.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace cli {
namespace {

// A job that died by a signal failed, but not by any of the usual causes.
constexpr int kJobCrashed = 3;

int StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
  return kJobCrashed;
}

}  // namespace

unsigned DefaultJobs() {
  const long cores = sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? static_cast<unsigned>(cores) : 1;
}

int RunJobs(std::size_t count, unsigned jobs, const std::function<int(std::size_t)>& job,
            const std::function<void(std::size_t)>& starting) {
  int worst = 0;
  if (jobs <= 1 || count <= 1) {
    for (std::size_t i = 0; i < count; ++i) {
      starting(i);
      worst = std::max(worst, job(i));
    }
    return worst;
  }
  // A parent that ignores SIGCHLD would pass that on, and the children's
  // statuses would be thrown away unread.
  std::signal(SIGCHLD, SIG_DFL);
  std::map<pid_t, std::size_t> running;
  std::size_t next = 0;
  while (next < count || !running.empty()) {
    while (next < count && running.size() < jobs) {
      starting(next);
      // Whatever is buffered would be written again by the child.
      std::fflush(stdout);
      std::fflush(stderr);
      const pid_t child = fork();
      if (child == 0) {
        const int status = job(next);
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(status);
      }
      if (child < 0) {
        // No process to spare: this one does the job itself.
        worst = std::max(worst, job(next));
      } else {
        running.emplace(child, next);
      }
      ++next;
    }
    if (running.empty()) continue;
    int waitStatus = 0;
    const pid_t ended = waitpid(-1, &waitStatus, 0);
    if (ended < 0) {
      if (errno == EINTR) continue;
      // The children are gone without a word: their jobs cannot count as done.
      std::fprintf(stderr, "orvane: lost track of %zu running jobs\n", running.size());
      return std::max(worst, kJobCrashed);
    }
    const auto found = running.find(ended);
    if (found == running.end()) continue;
    const int status = StatusOf(waitStatus);
    if (WIFSIGNALED(waitStatus)) {
      std::fprintf(stderr, "orvane: [%zu/%zu] stopped by signal %d\n", found->second + 1, count,
                   WTERMSIG(waitStatus));
    }
    worst = std::max(worst, status);
    running.erase(found);
  }
  return worst;
}

}  // namespace cli
