#include "temp_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace cli {
namespace {

// The signal handler may only touch plain memory, so the path it removes is
// kept in a fixed buffer; an empty string means nothing to remove.
char gPendingPath[4096];

constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemovePendingAndDie(int signal) {
  if (gPendingPath[0] != '\0') unlink(gPendingPath);
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void WatchSignals(const std::string& path) {
  if (path.size() >= sizeof gPendingPath) return;
  std::memcpy(gPendingPath, path.c_str(), path.size() + 1);
  struct sigaction action {};
  action.sa_handler = &RemovePendingAndDie;
  sigemptyset(&action.sa_mask);
  for (int signal : kSignals) {
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (previous.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
}

void StopWatching() {
  for (int signal : kSignals) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler == &RemovePendingAndDie) std::signal(signal, SIG_DFL);
  }
  gPendingPath[0] = '\0';
}

bool IsExistingSpecialFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
}

// A symlinked output keeps its link: the file it points to is replaced.
std::string RenameTarget(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_symlink(path, error)) return path;
  const std::filesystem::path target = std::filesystem::canonical(path, error);
  return error ? path : target.string();
}

}  // namespace

TempOutput::~TempOutput() { Discard(); }

bool TempOutput::Create(const std::string& finalPath) {
  Discard();
  if (IsExistingSpecialFile(finalPath)) {
    finalPath_ = writePath_ = finalPath;
    temporary_ = false;
    return true;
  }
  finalPath_ = RenameTarget(finalPath);
  const std::filesystem::path final(finalPath_);
  const std::string stem = (final.parent_path() / ("." + final.filename().string())).string();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = stem + ".orvane-" + std::to_string(getpid()) + "-" +
                                  std::to_string(attempt) + ".part";
    // O_EXCL: never reuse a file someone else made; 0666 lets the umask decide.
    const int fd = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    close(fd);
    writePath_ = candidate;
    temporary_ = true;
    WatchSignals(writePath_);
    return true;
  }
  errno = EEXIST;
  return false;
}

bool TempOutput::Commit() {
  if (!temporary_) return !writePath_.empty();
  const bool renamed = std::rename(writePath_.c_str(), finalPath_.c_str()) == 0;
  if (!renamed) {
    Discard();
    return false;
  }
  StopWatching();
  temporary_ = false;
  return true;
}

void TempOutput::Discard() {
  if (!temporary_) return;
  unlink(writePath_.c_str());
  StopWatching();
  temporary_ = false;
}

}  // namespace cli
