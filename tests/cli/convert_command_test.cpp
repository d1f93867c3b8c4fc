// `orvane convert`: exit statuses, messages and the file it writes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "it_reader.h"
#include "orvane_program.h"
#include "psm2it_convertor.h"
#include "psm_writer.h"

namespace {

using testsupport::Orvane;

// Reads the whole file as bytes. If the path cannot be opened, the stream iterator starts at
// end-of-stream and the result is an empty vector.
fixtures::Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The same description that clitest::ShortPsm builds with its default title: one four-row pattern
// and a four-value sample.
fixtures::Bytes DemoSong() {
  fixtures::PsmSong song;
  song.title = "cli";
  song.orders = {"P0"};
  fixtures::PsmPattern p;
  p.rowList.resize(4);
  song.patterns = {p};
  song.samples.resize(1);
  song.samples[0].values = {0, 50, 100, 50};
  return fixtures::BuildPsm(song);
}

TEST(ConvertCommandTest, ConvertsAPsmFile) {
  const std::string input = fixtures::WriteTempFile(DemoSong(), "cli.psm");
  const std::string output = fixtures::TempPath("cli.it");
  // Removing any file left by an earlier run means the layout check and the byte comparison see
  // only what this command wrote.
  std::filesystem::remove(output);
  const testsupport::Run run = Orvane({"convert", input, output});
  EXPECT_EQ(run.status, exit_status::kSuccess) << run.err;
  const fixtures::Bytes written = ReadFile(output);
  EXPECT_EQ(fixtures::CheckItLayout(written.data(), written.size()), "");

  // Loading the same input through the library's convertor gives the expected image. The command's
  // output must equal it byte for byte, so the command neither alters nor truncates the
  // conversion.
  auto convertor = std::make_unique<psm2itConvertor>();
  ASSERT_EQ(convertor->LoadFile(input.c_str()), 0);
  EXPECT_EQ(written, fixtures::Bytes(convertor->GetImage(),
                                     convertor->GetImage() + convertor->GetImageSize()));
}

TEST(ConvertCommandTest, Failures) {
  fixtures::PsmSong badSong;
  badSong.channelCount = 33;  // over capacity
  const std::string good = fixtures::WriteTempFile(DemoSong(), "good.psm");
  // Starts with the PSM tag, so it is routed to the PSM reader, but the following chunk tag is
  // wrong. The expected message is therefore the psm-specific one, not the generic one.
  const std::string wrongTag =
      fixtures::WriteTempFile({'P', 'S', 'M', ' ', 4, 0, 0, 0, 'F', 'I', 'L', 'X', 0, 0, 0, 0},
                              "wrong-tag.psm");
  const std::string overCapacity = fixtures::WriteTempFile(fixtures::BuildPsm(badSong), "big.psm");
  // Seven bytes that match no supported kind, which gives the generic format message.
  const std::string unknown = fixtures::WriteTempFile({'R', 'I', 'F', 'F', 1, 2, 3}, "x.bin");
  const std::string out = fixtures::TempPath("fail.it");
  struct Case {
    const char* label;
    std::vector<std::string> args;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"unknown kind", {"convert", unknown, out}, exit_status::kLoadFailure,
       "Unsupported or invalid format!"},
      {"invalid psm", {"convert", wrongTag, out}, exit_status::kLoadFailure,
       "Unsupported or invalid psm file!"},
      {"psm over capacity", {"convert", overCapacity, out}, exit_status::kLoadFailure,
       "Unsupported or invalid psm file!"},
      {"missing input", {"convert", fixtures::TempPath("none.psm"), out},
       exit_status::kLoadFailure, "cannot open"},
      {"no arguments", {"convert"}, exit_status::kUsageError, "Usage"},
      {"one argument", {"convert", good}, exit_status::kUsageError, "Usage"},
      {"three arguments", {"convert", good, out, "extra"}, exit_status::kUsageError, "Usage"},
      {"output cannot be created", {"convert", good, fixtures::TempPath("no/dir.it")},
       exit_status::kExportFailure, "Cannot write to file!"},
      {"output device full", {"convert", good, "/dev/full"}, exit_status::kExportFailure,
       "Cannot write to file!"},
  };
  // Each case first deletes the shared output path, so the existence check after a load failure
  // reflects only this case. Messages are searched in stdout and stderr together, so the test does
  // not fix which stream carries them.
  for (const Case& c : cases) {
    std::filesystem::remove(out);
    const testsupport::Run run = Orvane(c.args);
    const std::string output = run.out + run.err;
    EXPECT_EQ(run.status, c.status) << c.label << ": " << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << c.label << ": " << output;
    // Only load failures must leave no file. Export failures may target paths such as /dev/full
    // that exist anyway.
    if (c.status == exit_status::kLoadFailure) {
      EXPECT_FALSE(std::filesystem::exists(out)) << c.label << ": no file after a failed load";
    }
  }
}

// One good and one unreadable input in a single batch. The exit status is the worse of the two
// results, the good file is still written under its stem with .it, and the progress counter shows
// "[1/2]".
TEST(ConvertCommandTest, OutDirConvertsManyAndReportsTheWorst) {
  const std::string dir = fixtures::TempPath("out-dir");
  std::filesystem::create_directories(dir);
  const std::string a = fixtures::WriteTempFile(DemoSong(), "a.psm");
  const std::string bad = fixtures::WriteTempFile({'n', 'o', 'p', 'e'}, "b.psm");
  const testsupport::Run run = Orvane({"convert", "--out-dir", dir, a, bad});
  const std::string output = run.out + run.err;
  EXPECT_EQ(run.status, exit_status::kLoadFailure) << output;
  EXPECT_NE(output.find("[1/2]"), std::string::npos) << output;
  EXPECT_TRUE(std::filesystem::exists(dir + "/a.it"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/b.it"));
}

}  // namespace
