// Peak resident memory of the programs as a user meets them. Each run is a
// process of its own, measured by the kernel's high-water mark of its
// resident memory (ru_maxrss of the finished child):
//   - orvane convert and orvane render on each demo module;
//   - the same on the large generated PSM (about 4.9 MB), rendered for
//     10 seconds;
//   - orvane-player left idle for 3 seconds after start, beside an empty Qt
//     main window measured the same way (when the window is built).
// Prints each figure with its limit; exit status 1 when one is over.
//
//   peak_memory

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "large_psm.h"
#include "psm_writer.h"

extern char** environ;

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kSmallRunLimit = 16 * kMiB;
constexpr double kWindowAboveEmptyLimit = 12 * kMiB;

// Starts the program with its output thrown away; -1 when it cannot start.
pid_t Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return failed ? -1 : pid;
}

// Waits for the child; its peak resident memory in bytes, or -1 when it
// did not finish on its own with status 0 (unless stopped by us).
double Finish(pid_t pid, bool stoppedByUs) {
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return -1;
  const bool ok = stoppedByUs ? WIFSIGNALED(status) || WIFEXITED(status)
                              : WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return ok ? usage.ru_maxrss * 1024.0 : -1;
}

double RunToEnd(const std::vector<std::string>& args) {
  const pid_t pid = Start(args);
  return pid < 0 ? -1 : Finish(pid, false);
}

// The program left running for a while, then asked to stop.
[[maybe_unused]] double RunIdle(const std::string& program, std::chrono::seconds idle) {
  const pid_t pid = Start({program});
  if (pid < 0) return -1;
  std::this_thread::sleep_for(idle);
  kill(pid, SIGTERM);
  return Finish(pid, true);
}

bool failed = false;

void Report(const std::string& label, double peak, double limit) {
  if (peak < 0) {
    std::printf("%-40s  did not run\n", label.c_str());
    failed = true;
    return;
  }
  const bool over = peak > limit;
  std::printf("%-40s %8.1f MiB   (limit %6.1f MiB)%s\n", label.c_str(), peak / kMiB,
              limit / kMiB, over ? "  OVER" : "");
  failed = failed || over;
}

double FileSize(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<double>(size);
}

}  // namespace

int main() {
  const std::string cli = ORVANE_CLI;
  const std::string examples = ORVANE_EXAMPLES_DIR;
  const std::string out = fixtures::TempPath("");

  for (const char* name : {"demo.psm", "demo_amff.j2b", "demo_am.j2b"}) {
    const std::string in = examples + "/" + name;
    Report(std::string("convert ") + name,
           RunToEnd({cli, "convert", in, out + "/demo.it"}), kSmallRunLimit);
    Report(std::string("render ") + name,
           RunToEnd({cli, "render", in, out + "/demo.wav"}), kSmallRunLimit);
  }

  // A large module costs about its own size: three times the file and its
  // image, and the same 16 MiB of program as a small one.
  const std::string large = fixtures::WriteTempFile(LargePsmSong(), "large.psm");
  const double convertPeak = RunToEnd({cli, "convert", large, out + "/large.it"});
  const double largeLimit = 3 * (FileSize(large) + FileSize(out + "/large.it")) + kSmallRunLimit;
  std::printf("large PSM: file %.1f MiB, image %.1f MiB\n", FileSize(large) / kMiB,
              FileSize(out + "/large.it") / kMiB);
  Report("convert large.psm", convertPeak, largeLimit);
  Report("render large.psm (10 s)",
         RunToEnd({cli, "render", large, out + "/large.wav", "--seconds", "10"}), largeLimit);

#if defined(ORVANE_PLAYER) && defined(EMPTY_QT_WINDOW)
  // Both on the same platform plugin; no sound device is needed to sit idle.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  const double empty = RunIdle(EMPTY_QT_WINDOW, std::chrono::seconds(3));
  const double window = RunIdle(ORVANE_PLAYER, std::chrono::seconds(3));
  std::printf("empty Qt main window, idle: %.1f MiB\n", empty / kMiB);
  Report("orvane-player, idle", window, empty < 0 ? 0 : empty + kWindowAboveEmptyLimit);
#else
  std::printf("window not built: its idle memory is not measured\n");
#endif

  std::filesystem::remove_all(out);
  return failed ? 1 : 0;
}
