// Writing an image to disk: every outcome of the export.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "it_image.h"
#include "psm_writer.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ImageFileTest, WritesTheWholeImage) {
  const std::vector<uint8_t> image = {'I', 'M', 'P', 'M', 1, 2, 3, 0, 255};
  const std::string path = fixtures::TempPath("written.it");
  EXPECT_EQ(itimage::WriteImageFile(path.c_str(), image.data(), uint32_t(image.size())), 0);
  EXPECT_EQ(ReadFile(path), image);
}

TEST(ImageFileTest, NoImageLeavesAnEmptyFile) {
  const std::string path = fixtures::WriteTempFile({1, 2, 3}, "no-image.it");
  EXPECT_EQ(itimage::WriteImageFile(path.c_str(), nullptr, 0), 1);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST(ImageFileTest, CannotCreateTheFile) {
  const std::vector<uint8_t> image(100, 7);
  const std::string path = fixtures::TempPath("no-such-folder/out.it");
  EXPECT_EQ(itimage::WriteImageFile(path.c_str(), image.data(), 100), 2);
  EXPECT_EQ(itimage::WriteImageFile(path.c_str(), nullptr, 0), 2);
}

TEST(ImageFileTest, FullDeviceIsAFailureNotASuccess) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  // Small enough to sit in the stream's buffer: only the close can notice.
  const std::vector<uint8_t> small(16, 1);
  EXPECT_EQ(itimage::WriteImageFile("/dev/full", small.data(), 16), 2);
  // Large enough to reach the device inside the write itself.
  const std::vector<uint8_t> large(1 << 20, 1);
  EXPECT_EQ(itimage::WriteImageFile("/dev/full", large.data(), uint32_t(large.size())), 2);
}

}  // namespace
