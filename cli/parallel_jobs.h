#pragma once

// Runs the files of a batch a few at a time, each in a child process of its
// own: a file that fails (or crashes the engine) ends only its own job, and
// the others go on.

#include <cstddef>
#include <functional>

namespace cli {

// The number of jobs run at a time when the user does not say: one per core.
unsigned DefaultJobs();

// Calls `job(i)` for every i below `count`, at most `jobs` at a time, and
// returns the highest exit status any of them gave (0 when all succeeded).
// `job` returns its exit status. With `jobs` 1 everything runs here, one
// after another; otherwise each job runs in a forked child, and
// `starting(i)` is called here just before it starts.
int RunJobs(std::size_t count, unsigned jobs, const std::function<int(std::size_t)>& job,
            const std::function<void(std::size_t)>& starting);

}  // namespace cli
