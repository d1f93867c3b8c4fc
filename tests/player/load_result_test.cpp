// The player's Load result code for each answer of the opening service, and
// the texts the window and the command line show for load and export results.

#include <gtest/gtest.h>

#include "load_result.h"

namespace {

using opening::ModuleKind;
using opening::OpenStatus;

// One table row holds the opening service's answer (status, kind and the converter's outcome byte)
// and the load code the player must report for it.
struct CodeCase {
  const char* name;
  OpenStatus status;
  ModuleKind kind;
  uint8_t converterOutcome;
  uint8_t code;
};

TEST(LoadResultTest, CodeForEachAnswer) {
  // Each converter's codes share a high nibble, 0x10 for PSM and 0x20 for J2B, with the
  // converter's outcome in the low nibble. Too large, out of memory and song not built reuse that
  // converter's failure code, 0x12 or 0x23. Files that reach no converter, IT included, get 8 or
  // 0x80.
  const CodeCase cases[] = {
      {"psm converted", OpenStatus::kOk, ModuleKind::kPsm, 0, 0x10},
      {"j2b converted", OpenStatus::kOk, ModuleKind::kJ2b, 0, 0x20},
      {"psm refused", OpenStatus::kNotConverted, ModuleKind::kPsm, 2, 0x12},
      {"j2b not riff", OpenStatus::kNotConverted, ModuleKind::kJ2b, 2, 0x22},
      {"j2b cannot unpack", OpenStatus::kNotConverted, ModuleKind::kJ2b, 3, 0x23},
      // Read failures past the first bytes are the converter's own failures.
      {"psm read error", OpenStatus::kCannotRead, ModuleKind::kPsm, 0, 0x11},
      {"j2b read error", OpenStatus::kCannotRead, ModuleKind::kJ2b, 0, 0x21},
      {"psm too large", OpenStatus::kTooLarge, ModuleKind::kPsm, 0, 0x12},
      {"j2b too large", OpenStatus::kTooLarge, ModuleKind::kJ2b, 0, 0x23},
      {"psm no memory", OpenStatus::kOutOfMemory, ModuleKind::kPsm, 0, 0x12},
      {"j2b no memory", OpenStatus::kOutOfMemory, ModuleKind::kJ2b, 0, 0x23},
      {"psm song not built", OpenStatus::kSongNotBuilt, ModuleKind::kPsm, 0, 0x12},
      {"cannot open", OpenStatus::kCannotRead, ModuleKind::kUnknown, 0, 8},
      {"unknown kind", OpenStatus::kUnknownKind, ModuleKind::kUnknown, 0, 0x80},
      {"it refused", OpenStatus::kUnknownKind, ModuleKind::kIt, 0, 0x80},
      {"it too large", OpenStatus::kTooLarge, ModuleKind::kIt, 0, 0x80},
      {"unknown too large", OpenStatus::kTooLarge, ModuleKind::kUnknown, 0, 0x80},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    opening::Opened opened;
    opened.status = c.status;
    opened.kind = c.kind;
    opened.converterOutcome = c.converterOutcome;
    const uint8_t code = load_result::CodeFor(opened);
    EXPECT_EQ(code, c.code);
    // The converter flag comes from the code alone. 0x23 & 0x30 is 0x20, so it is true; 8 & 0x30
    // and 0x80 & 0x30 are both 0, so it is false.
    EXPECT_EQ(load_result::WentToConverter(code), (c.code & 0x30) != 0);
  }
}

struct MessageCase {
  uint8_t code;
  const char* text;  // null: no message
  const char* caption;
};

TEST(LoadResultTest, LoadResultMessages) {
  // The successful codes 0x10 and 0x20, the cannot-open code 8 and an unlisted code such as 0x13
  // all give no message.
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
    load_result::LoadMessage message{nullptr, nullptr};
    const bool shown = load_result::Message(c.code, &message);
    // This is ASSERT rather than EXPECT because the text checks below would compare null fields if
    // no message came back.
    ASSERT_EQ(shown, c.text != nullptr);
    if (!shown) continue;
    EXPECT_STREQ(message.text, c.text);
    EXPECT_STREQ(message.caption, c.caption);
  }
}

TEST(LoadResultTest, ExportResultMessages) {
  EXPECT_STREQ(load_result::ExportMessage(0), "Impulse Tracker export successful!");
  EXPECT_STREQ(load_result::ExportMessage(1), "Null data pointer!");
  EXPECT_STREQ(load_result::ExportMessage(2), "Cannot write to file!");
  // An export result past 2 has no text, and the call gives null rather than a fallback string.
  EXPECT_EQ(load_result::ExportMessage(3), nullptr);
}

}  // namespace
