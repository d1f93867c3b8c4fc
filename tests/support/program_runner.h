#pragma once

// Runs a built program with an argument list (no shell, so any path is
// safe) and collects its exit status and output; optionally feeds text to
// its standard input and adds variables to its environment.

#include <string>
#include <utility>
#include <vector>

#include "exit_status.h"

namespace testsupport {

struct Run {
  int status = -1;  // exit status (see exit_status.h); 128 + signal when killed
  std::string out;  // standard output
  std::string err;  // standard error
};

// NAME=value pairs set in the child's environment on top of the test's own.
using Environment = std::vector<std::pair<std::string, std::string>>;

// command[0] is a path or a name found on PATH.
Run Program(const std::vector<std::string>& command, const std::string& input = "",
            const Environment& environment = {});

// A fresh, empty folder for one test, removed by the destructor.
class TempFolder {
 public:
  explicit TempFolder(const std::string& name);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }
  // Every entry name in the folder, sorted.
  std::vector<std::string> Entries() const;

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

}  // namespace testsupport
