/*
 * Runs a program in a forked child whose standard input, output and error are three pipes, writes
 * any input and closes it, then polls both output pipes together until each reaches end of file,
 * and only then reaps the child and converts its wait status. TempFolder gives each test a folder
 * tied to this process id, emptied on creation and removed on destruction.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "exit_status.h"

namespace testsupport {
namespace {

// One read of at most 4096 bytes. The caller treats a call that adds nothing (end of file or
// error) as the pipe being finished.
void Drain(int fd, std::string* into) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) into->append(buffer, static_cast<std::size_t>(got));
}

}  // namespace

Run Program(const std::vector<std::string>& command, const std::string& input,
            const Environment& environment) {
  int in[2], out[2], err[2];
  // If a pipe cannot be made, the caller gets a default Run with status -1.
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGPIPE, SIG_DFL);  // the program gets the default, whatever the test ignores
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // The child drops every original pipe end so that only the parent holds write ends it will
    // close. Otherwise stdin would never reach end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(exit_status::kCouldNotStart);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A program that refuses its command line may be gone before its keys
  // are written: the write then fails with EPIPE instead of killing the test.
  signal(SIGPIPE, SIG_IGN);
  if (!input.empty()) {
    const ssize_t ignored = write(in[1], input.data(), input.size());
    (void)ignored;
  }
  // Closing the write end is what lets the program see end of file on its input.
  close(in[1]);
  Run run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  // Reading both pipes in one loop keeps a child that fills one pipe from blocking while the other
  // is read. A descriptor set to -1 is skipped by poll.
  while (open > 0 && poll(fds, 2, -1) > 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].revents == 0) continue;
      const std::size_t before = i == 0 ? run.out.size() : run.err.size();
      Drain(fds[i].fd, i == 0 ? &run.out : &run.err);
      if ((i == 0 ? run.out.size() : run.err.size()) == before) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int raw = 0;
  // Called only after both pipes closed, so all output is already collected.
  waitpid(child, &raw, 0);
  run.status = exit_status::FromWait(raw);
  return run;
}

TempFolder::TempFolder(const std::string& name) {
  const char* base = std::getenv("TEST_TMPDIR");
  // The pid keeps folders of concurrent test processes with the same name apart.
  path_ = ((base ? std::filesystem::path(base) : std::filesystem::temp_directory_path()) /
           ("orvane-test-" + std::to_string(getpid()) + "-" + name))
              .string();
  // Leftovers from an earlier run with the same pid and name are cleared first.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::vector<std::string> TempFolder::Entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path_)) {
    // The walk is recursive, so nested entries appear as relative paths such as "sub/file".
    names.push_back(std::filesystem::relative(entry.path(), path_).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace testsupport
