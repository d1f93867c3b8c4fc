// Kind recognition by the first four bytes, and the texts the window and
// the command line show for each load and export result.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "cvtj2b2it.h"
#include "module_loader.h"
#include "psm2it_convertor.h"
#include "test_files.h"

namespace {

using loader::ModuleKind;
using player_test::Bytes;
using player_test::ScratchDir;

// One recognition case holds the file's bytes and the kind expected from both the path overload
// and the in-memory overload.
struct KindCase {
  const char* name;
  Bytes bytes;
  ModuleKind kind;
};

TEST(ModuleLoaderTest, RecognisesTheKindByTheFirstFourBytes) {
  // Only the exact four bytes "PSM " or "MUSE" count, case and byte order included. Bytes after
  // the fourth do not matter, and anything shorter than four bytes, empty included, is unknown.
  const KindCase cases[] = {
      {"psm", {'P', 'S', 'M', ' ', 0, 0, 0, 0}, ModuleKind::kPsm},
      {"psm magic alone", {'P', 'S', 'M', ' '}, ModuleKind::kPsm},
      {"muse", {'M', 'U', 'S', 'E', 0xDE, 0xAD}, ModuleKind::kJ2b},
      {"empty", {}, ModuleKind::kUnknown},
      {"three bytes", {'P', 'S', 'M'}, ModuleKind::kUnknown},
      {"lower case", {'p', 's', 'm', ' ', 0}, ModuleKind::kUnknown},
      {"byte-swapped muse", {'E', 'S', 'U', 'M'}, ModuleKind::kUnknown},
      {"it file", {'I', 'M', 'P', 'M', 0, 0}, ModuleKind::kUnknown},
  };
  const ScratchDir dir;
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(loader::DetectModuleKind(dir.Write("module", c.bytes).c_str()), c.kind);
    EXPECT_EQ(loader::DetectModuleKind(c.bytes.data(), c.bytes.size()), c.kind);
  }
  // A null buffer with a nonzero size is still reported as unknown.
  EXPECT_EQ(loader::DetectModuleKind(nullptr, 4), ModuleKind::kUnknown);
}

TEST(ModuleLoaderTest, UnreadablePathsCannotBeOpened) {
  const ScratchDir dir;
  EXPECT_EQ(loader::DetectModuleKind(dir.PathOf("missing.psm").c_str()), ModuleKind::kCannotOpen);
  // A folder opens as a stream here but cannot be read from.
  EXPECT_EQ(loader::DetectModuleKind(dir.path().c_str()), ModuleKind::kCannotOpen);
}

TEST(ModuleLoaderTest, ConvertLeavesTheFormatCodeAloneForUnrecognisedFiles) {
  const ScratchDir dir;
  // Both converters are large: keep them off the stack.
  auto psm = std::make_unique<psm2itConvertor>();
  auto j2b = std::make_unique<j2b2itConvertor>();
  // The format code is seeded with an arbitrary value so the checks below can tell whether either
  // failing call wrote to it.
  uint32_t format = 0x77;
  EXPECT_EQ(loader::ConvertModuleFile(dir.PathOf("missing").c_str(), *psm, *j2b, &format), 8);
  EXPECT_EQ(format, 0x77u);
  // Two bytes are too few to match either magic, so the file reaches no converter and the result
  // is 0x80.
  EXPECT_EQ(loader::ConvertModuleFile(dir.Write("short", {'M', 'U'}).c_str(), *psm, *j2b, &format), 0x80);
  EXPECT_EQ(format, 0x77u);
  const Bytes shortFile = {'M', 'U'};
  // The in-memory entry point must give the same result and leave the format code alone, just as
  // the file entry point does for the same two bytes.
  EXPECT_EQ(loader::ConvertModuleBytes(shortFile.data(), shortFile.size(), *psm, *j2b, &format), 0x80);
  EXPECT_EQ(format, 0x77u);
}

// A null text means the call must report no message, and then the caption goes unchecked.
struct MessageCase {
  uint8_t code;
  const char* text;     // null: no message
  const char* caption;
};

TEST(ModuleLoaderTest, LoadResultMessages) {
  const MessageCase cases[] = {
      {0x10, nullptr, nullptr},
      {0x11, "Error opening file!", "PSM loader"},
      {0x12, "Unsupported or invalid psm file!", "PSM loader"},
      {0x20, nullptr, nullptr},
      {0x21, "Cannot open file!", "J2B loader"},
      {0x22, "Unsupported or invalid j2b file!", "J2B loader"},
      {0x23, "Cannot unpack j2b file!", "J2B loader"},
      {0x80, "Unsupported or invalid format!", "Loader"},
      {8, nullptr, nullptr},
      {0x13, nullptr, nullptr},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    loader::LoadMessage message{nullptr, nullptr};
    // Only a true return leads to the text checks; otherwise the fields are never read.
    const bool shown = loader::LoadResultMessage(c.code, &message);
    ASSERT_EQ(shown, c.text != nullptr);
    if (!shown) continue;
    EXPECT_STREQ(message.text, c.text);
    EXPECT_STREQ(message.caption, c.caption);
  }
}

TEST(ModuleLoaderTest, ExportResultMessages) {
  EXPECT_STREQ(loader::ExportResultMessage(0), "Impulse Tracker export successful!");
  EXPECT_STREQ(loader::ExportResultMessage(1), "Null data pointer!");
  EXPECT_STREQ(loader::ExportResultMessage(2), "Cannot write to file!");
  // Any export result past 2 has no text and comes back as null.
  EXPECT_EQ(loader::ExportResultMessage(3), nullptr);
}

}  // namespace
