// Limits on what a module file can make the converters allocate.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "psm2it_convertor.h"
#include "psm_writer.h"

namespace {

// The PSM converter reads the whole file into one buffer: a file far beyond
// the largest song the model holds is refused before any buffer is asked
// for (a folder, found by the sanitizer build, reports an enormous size).
TEST(ConverterLimits, PsmFileSizeIsBounded) {
  constexpr std::uintmax_t kLimit = 64u << 20;
  fixtures::PsmSong song;
  song.orders = {"P0"};
  song.patterns.resize(1);
  song.patterns[0].rowList.resize(2);
  const std::string path = fixtures::WriteTempFile(fixtures::BuildPsm(song), "padded.psm");
  struct Case {
    const char* name;
    std::string path;
    std::uintmax_t padTo;  // 0: as written
    uint8_t expected;
  };
  const Case cases[] = {
      {"small file", path, 0, 0},
      {"padded to the limit", path, kLimit, 0},
      {"one byte over the limit", path, kLimit + 1, 2},
      {"a folder", fixtures::TempPath(""), 0, 2},
  };
  auto converter = std::make_unique<psm2itConvertor>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Sparse padding after the song: the walk stops at the file length field.
    if (c.padTo != 0) std::filesystem::resize_file(c.path, c.padTo);
    EXPECT_EQ(converter->LoadFile(c.path.c_str()), c.expected);
  }
  std::filesystem::remove(path);
}

}  // namespace
