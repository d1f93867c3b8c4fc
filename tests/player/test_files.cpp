/*
 * Gives each test its own temporary folder, named from the process id and the running test's name.
 * The folder is emptied when created and removed when destroyed. The helpers write and read whole
 * binary files inside it.
 */
#include "test_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace player_test {

namespace fs = std::filesystem;

ScratchDir::ScratchDir() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = "orvane_player_" + std::to_string(::getpid());
  if (info != nullptr) name += std::string("_") + info->name();
  path_ = fs::temp_directory_path() / name;
  // Clearing first drops any files left under the same name before the folder is created.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ignored);
}

std::string ScratchDir::PathOf(const std::string& name) const { return (path_ / name).string(); }

std::string ScratchDir::Write(const std::string& name, const Bytes& bytes) const {
  const std::string path = PathOf(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace player_test
