// `orvane convert` on J2B files, run as the built program: a good file
// converts with exit 0, each load failure prints its message and exits 1.

#include <fstream>
#include <iterator>

#include "j2b_test_support.h"
#include "load_result.h"
#include "orvane_program.h"

namespace {

using fixtures::j2b::BodyBuilder;
using fixtures::j2b::Bytes;
using fixtures::j2b::ContainerDesc;
using fixtures::j2b::WrapJ2b;

// Runs the built program's convert command on J2B files written to temporary files, and checks its
// exit status, its error output and the file it writes. The good-file test loads the same input
// in-process and compares the written file byte for byte with that image, so the command and the
// converter class must agree. The failure table pairs each broken file with the message the
// command must print. The last test combines a LoadFile code with the J2B format flag and looks up
// its text and caption.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The paths go in as the convert subcommand's two arguments. The returned Run carries the exit
// status and the captured error output.
testsupport::Run Convert(const std::string& input, const std::string& output) {
  return testsupport::Orvane({"convert", input, output});
}

// One song, an order list naming pattern 0, and pattern 0 with row byte 63 and 64 zero bytes. The
// pattern tests show that this gives 64 empty rows.
Bytes GoodBody() { return BodyBuilder().Song({}).Orders({0}).Pattern(0, 63, Bytes(64, 0)).Build(); }

TEST(J2bCli, ConvertsAJ2bFile) {
  j2btest::TempFile input("cli_good.j2b", WrapJ2b(GoodBody()));
  j2btest::TempFile output("cli_good.it");
  const testsupport::Run run = Convert(input.path(), output.path());
  // The captured error output is printed only when the status is wrong.
  EXPECT_EQ(run.status, exit_status::kSuccess) << run.err;

  auto convertor = j2btest::NewConvertor();
  // A second load, in-process, gives the reference image. LoadFile returns 0 on success.
  ASSERT_EQ(convertor->LoadFile(input.c_str()), 0);
  const std::string written = ReadText(output.path());
  // The sizes are compared first, so a length mismatch is reported plainly rather than as a long
  // byte difference.
  ASSERT_EQ(written.size(), convertor->GetImageSize());
  EXPECT_EQ(written, std::string(reinterpret_cast<const char*>(convertor->GetImage()),
                                 convertor->GetImageSize()));
}

TEST(J2bCli, LoadFailuresPrintTheirMessage) {
  ContainerDesc broken;
  // Cutting the compressed stream to 12 bytes makes inflation fail, which gives the "truncated
  // stream" case below.
  broken.cutStreamTo = 12;
  struct Case {
    const char* name;
    Bytes file;
    const char* message;
  } cases[] = {
      {"body not RIFF", WrapJ2b(Bytes{'L', 'I', 'S', 'T', 0, 0, 0, 0}), "Unsupported or invalid j2b file!"},
      {"refused file", WrapJ2b(BodyBuilder().Chunk("ORDR", {}).Build()), "Unsupported or invalid j2b file!"},
      {"truncated stream", WrapJ2b(GoodBody(), broken), "Cannot unpack j2b file!"},
      {"header only", Bytes{'M', 'U', 'S', 'E', 0xDE, 0xAD, 0xBE}, "Cannot unpack j2b file!"},
  };
  // The first two files unpack but their bodies are refused, so they give "Unsupported or
  // invalid". The last two fail in the container, so they give "Cannot unpack"; the 7-byte file is
  // shorter than the 24-byte header.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses the same two names. Each TempFile removes its file when the loop iteration
    // ends.
    j2btest::TempFile input("cli_bad.j2b", c.file);
    j2btest::TempFile output("cli_bad.it");
    const testsupport::Run run = Convert(input.path(), output.path());
    EXPECT_EQ(run.status, exit_status::kLoadFailure);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    // A failed load must leave no output file at all.
    EXPECT_FALSE(std::ifstream(output.path()).good());
  }
}

// The converter's "cannot open" (which the window also shows for a J2B file
// that fails to read past its first bytes) maps to its text.
TEST(J2bCli, CannotOpenResultHasItsMessage) {
  auto convertor = j2btest::NewConvertor();
  // A missing file makes LoadFile return 1. OR-ing in kFormatJ2b tags that code with its format,
  // which is how the J2B caption is chosen; the result is then narrowed to 8 bits.
  const uint8_t code = static_cast<uint8_t>(load_result::kFormatJ2b | convertor->LoadFile("/nonexistent/x.j2b"));
  load_result::LoadMessage message{};
  ASSERT_TRUE(load_result::Message(code, &message));
  EXPECT_STREQ(message.text, "Cannot open file!");
  EXPECT_STREQ(message.caption, "J2B loader");
}

}  // namespace
