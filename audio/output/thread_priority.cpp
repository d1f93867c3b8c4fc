/*
 * Raises a thread to SCHED_FIFO at the given priority, or to nice -10 when that is refused. Either
 * the caller's own thread is raised, or each thread found by name under /proc/self/task.
 */
#include "thread_priority.h"

#include <dirent.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace audio {
namespace {

constexpr int kNiceValue = -10;

// Linux schedules threads by their thread id, also another of this
// process's threads.
void RaiseThread(pid_t thread, int priority) {
  sched_param param{};
  param.sched_priority = priority;
  // Usually refused without real-time rights; the nice fallback below may be refused too, and is
  // ignored.
  if (sched_setscheduler(thread, SCHED_FIFO, &param) == 0) return;
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(thread), kNiceValue);
}

}  // namespace

void RaiseCurrentThreadPriority(int priority) {
  RaiseThread(static_cast<pid_t>(syscall(SYS_gettid)), priority);
}

void RaiseThreadsNamed(const char* name, int priority) {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return;
  while (const dirent* entry = readdir(tasks)) {
    // Skips the "." and ".." entries.
    if (entry->d_name[0] == '.') continue;
    char path[300];
    std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) continue;
    // A thread name is at most 15 characters plus its newline.
    char comm[32] = {};
    const bool read = std::fgets(comm, sizeof comm, file) != nullptr;
    std::fclose(file);
    if (!read) continue;
    // The file ends its name with a newline, which would fail the comparison.
    comm[std::strcspn(comm, "\n")] = '\0';
    if (std::strcmp(comm, name) == 0) RaiseThread(static_cast<pid_t>(std::atoi(entry->d_name)), priority);
  }
  closedir(tasks);
}

}  // namespace audio
