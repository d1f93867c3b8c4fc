#pragma once

// A scratch folder per test, and small files written into it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace player_test {

using Bytes = std::vector<uint8_t>;

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes the bytes to a file of that name in the folder; returns its path.
  std::string Write(const std::string& name, const Bytes& bytes) const;
  std::string PathOf(const std::string& name) const;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

Bytes ReadAll(const std::string& path);

}  // namespace player_test
