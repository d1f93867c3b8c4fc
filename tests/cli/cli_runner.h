#pragma once

// Runs the built `orvane` with an argument list (no shell, so any path is
// safe) and collects its exit status and output; optionally feeds text to
// its standard input.

#include <string>
#include <vector>

namespace clitest {

struct Run {
  int status = -1;     // exit status; 128 + signal when killed
  std::string out;     // standard output
  std::string err;     // standard error
};

Run Orvane(const std::vector<std::string>& args, const std::string& input = "");

// The same for any program, found on PATH: command[0] is its name.
Run Program(const std::vector<std::string>& command, const std::string& input = "");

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

}  // namespace clitest
