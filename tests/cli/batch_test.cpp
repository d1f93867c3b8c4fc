// Batch work: `render --out-dir` and `convert --out-dir` with --jobs, and
// every command's --help.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_songs.h"
#include "orvane_program.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Contains;
using testsupport::Orvane;
using testsupport::ReadFile;
using testsupport::TempFolder;

TEST(BatchRender, RendersEveryInputAndGoesOnPastAFailure) {
  TempFolder dir("batch");
  testsupport::WriteFile(dir / "loop.it", clitest::LoopingIt());
  testsupport::WriteFile(dir / "end.it", clitest::EndingIt());
  testsupport::WriteFile(dir / "short.psm", clitest::ShortPsm("short"));
  // The file starts with the PSM tag but is not a valid module, so it fails to load while the
  // other three inputs render.
  testsupport::WriteFile(dir / "junk.psm", "PSM junk");
  // One file rendered alone: each batch must give the same bytes.
  ASSERT_EQ(Orvane({"render", dir / "loop.it", dir / "alone.flac"}).status, exit_status::kSuccess);

  // Each job count writes to its own folder, so every run can be compared with the single render.
  for (const char* jobs : {"1", "2", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const std::string out = dir / (std::string("out") + jobs);
    fs::create_directories(out);
    const testsupport::Run run =
        Orvane({"render", "--out-dir", out, "--format", "flac", "--jobs", jobs, dir / "loop.it",
                dir / "junk.psm", dir / "end.it", dir / "short.psm"});
    // One failed input gives the whole batch the load-failure status, though the other three files
    // are still written.
    EXPECT_EQ(run.status, exit_status::kLoadFailure)
        << "a failed input fails the batch: " << run.err;
    EXPECT_TRUE(Contains(run.err, "Unsupported or invalid psm file!")) << run.err;
    // The counter reaches 4 of 4, so the failed input is counted too.
    EXPECT_TRUE(Contains(run.out, "[4/4]")) << run.out;
    EXPECT_TRUE(Contains(run.out, "end.flac: 3.840 s")) << run.out;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out)) names.push_back(entry.path().filename());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"end.flac", "loop.flac", "short.flac"}))
        << "no file and no leftover for the failed input";
    EXPECT_TRUE(ReadFile(out + "/loop.flac") == ReadFile(dir / "alone.flac"));
  }

  const std::string all = dir / "all";
  fs::create_directories(all);
  // Without --format, each output gets the .wav extension.
  const testsupport::Run good = Orvane({"render", "--out-dir", all, "--jobs", "2", "--seconds", "1",
                                        dir / "loop.it", dir / "end.it"});
  EXPECT_EQ(good.status, exit_status::kSuccess) << good.err;
  EXPECT_TRUE(fs::exists(all + "/loop.wav") && fs::exists(all + "/end.wav")) << "WAV by default";
}

TEST(BatchRender, RefusesBeforeWriting) {
  TempFolder dir("batch-refused");
  fs::create_directories(dir / "a");
  fs::create_directories(dir / "out");
  testsupport::WriteFile(dir / "a/song.it", clitest::LoopingIt());
  testsupport::WriteFile(dir / "a/song.psm", clitest::ShortPsm());
  testsupport::WriteFile(dir / "a/other.it", clitest::EndingIt());
  struct Case {
    const char* label;
    std::vector<std::string> args;
    const char* message;
  };
  // song.it and song.psm would both become song.wav, so the batch is refused with a message naming
  // that file.
  const Case cases[] = {
      {"two inputs, one output name",
       {"--out-dir", dir / "out", dir / "a/other.it", dir / "a/song.it", dir / "a/song.psm"},
       "song.wav"},
      {"no such folder", {"--out-dir", dir / "none", dir / "a/song.it"}, "not a folder"},
      {"no inputs", {"--out-dir", dir / "out"}, "at least one INPUT"},
      {"an unknown format", {"--out-dir", dir / "out", "--format", "aac", dir / "a/song.it"},
       "--format"},
      {"no jobs", {"--out-dir", dir / "out", "--jobs", "0", dir / "a/song.it"}, "--jobs"},
      {"Opus at a rate it lacks",
       {"--out-dir", dir / "out", "--format", "opus", "--rate", "44100", dir / "a/song.it"},
       "48000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> args = {"render"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const testsupport::Run run = Orvane(args);
    // Each refusal must be a usage error, and the Opus case passes only if the message offers
    // 48000.
    EXPECT_EQ(run.status, exit_status::kUsageError) << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    // This is checked after every case, so no refused batch may leave an output behind.
    EXPECT_TRUE(fs::is_empty(dir / "out"));
  }
}

TEST(BatchConvert, JobsGiveTheSameFiles) {
  TempFolder dir("convert-jobs");
  testsupport::WriteFile(dir / "one.psm", clitest::ShortPsm("one"));
  testsupport::WriteFile(dir / "two.psm", clitest::ShortPsm("two"));
  testsupport::WriteFile(dir / "bad.psm", "PSM junk");
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    const std::string out = dir / (std::string("out") + jobs);
    fs::create_directories(out);
    // --jobs may come anywhere after the folder.
    const testsupport::Run run = Orvane({"convert", "--out-dir", out, dir / "one.psm", "--jobs",
                                         jobs, dir / "bad.psm", dir / "two.psm"});
    // bad.psm fails to load and so fails the run, yet one.it and two.it are still converted.
    EXPECT_EQ(run.status, exit_status::kLoadFailure) << run.err;
    EXPECT_TRUE(fs::exists(out + "/one.it") && fs::exists(out + "/two.it"));
    EXPECT_FALSE(fs::exists(out + "/bad.it"));
  }
  // The converted files must not depend on the job count.
  EXPECT_TRUE(ReadFile(dir / "out1/two.it") == ReadFile(dir / "out3/two.it"));
  // A value for --jobs that is not a number is a usage error.
  EXPECT_EQ(Orvane({"convert", "--out-dir", dir / "out1", "--jobs", "x", dir / "one.psm"}).status,
            exit_status::kUsageError);
}

TEST(Help, EveryCommandAnswersWithItsUsage) {
  // Each command is tried in four forms: --help, -h, help COMMAND, and --help after ordinary
  // arguments, which must still print usage with nothing on standard error.
  for (const char* command : {"convert", "render", "info", "play"}) {
    SCOPED_TRACE(command);
    const std::string usage = std::string("Usage: orvane ") + command;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{command, "--help"}, {command, "-h"}, {"help", command},
          {command, "in.psm", "out.wav", "--help"}}) {
      const testsupport::Run run = Orvane(args);
      EXPECT_EQ(run.status, exit_status::kSuccess) << args[0] << " " << args[1];
      // rfind from position 0 matches only at the start, so the output must begin with the usage
      // line.
      EXPECT_EQ(run.out.rfind(usage, 0), 0u) << run.out;
      EXPECT_EQ(run.err, "");
    }
  }
  // help alone prints the general usage, while help with an unknown command name is a usage error.
  const testsupport::Run general = Orvane({"help"});
  EXPECT_EQ(general.status, exit_status::kSuccess);
  EXPECT_TRUE(Contains(general.out, "Usage: orvane COMMAND"));
  const testsupport::Run unknown = Orvane({"help", "dance"});
  EXPECT_EQ(unknown.status, exit_status::kUsageError);
  EXPECT_TRUE(Contains(unknown.err, "unknown command 'dance'"));
}

}  // namespace
