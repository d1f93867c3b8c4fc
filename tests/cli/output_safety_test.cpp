// No command of `orvane` overwrites one of its inputs or writes two results
// to one path: each case runs the built program on real files in a fresh
// folder and checks the inputs are byte-identical afterwards.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_songs.h"
#include "eventually.h"
#include "orvane_program.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Contains;
using testsupport::Orvane;
using testsupport::ReadFile;
using testsupport::TempFolder;

TEST(OutputSafety, AnOutputThatIsTheInputIsRefused) {
  struct Case {
    const char* label;
    const char* command;
    const char* input;  // the module the user gave
    std::string bytes;
  };
  const Case cases[] = {
      {"convert PSM", "convert", "song.psm", clitest::ShortPsm()},
      {"render PSM", "render", "song.psm", clitest::ShortPsm()},
      {"render IT", "render", "song.it", clitest::LoopingIt()},
  };
  // How the output names the input: the same path, a symlink, a hard link.
  enum class Alias { kSamePath, kSymlink, kHardLink, kDotPath };
  const struct {
    const char* label;
    Alias alias;
  } aliases[] = {{"same path", Alias::kSamePath},
                 {"symlink", Alias::kSymlink},
                 {"hard link", Alias::kHardLink},
                 {"same file through ./", Alias::kDotPath}};
  for (const Case& c : cases) {
    for (const auto& a : aliases) {
      SCOPED_TRACE(std::string(c.label) + ", " + a.label);
      TempFolder dir("same");
      const std::string input = dir / c.input;
      testsupport::WriteFile(input, c.bytes);
      std::string output = input;
      if (a.alias == Alias::kSymlink) {
        output = dir / "link.out";
        fs::create_symlink(input, output);
      } else if (a.alias == Alias::kHardLink) {
        output = dir / "hard.out";
        fs::create_hard_link(input, output);
      } else if (a.alias == Alias::kDotPath) {
        output = dir.path() + "/./" + c.input;
      }
      const std::vector<std::string> before = dir.Entries();
      const testsupport::Run run = Orvane({c.command, input, output});
      EXPECT_EQ(run.status, exit_status::kUsageError) << run.err;
      EXPECT_TRUE(Contains(run.err, output) && Contains(run.err, input)) << run.err;
      EXPECT_EQ(ReadFile(input), c.bytes) << "the input changed";
      EXPECT_EQ(dir.Entries(), before) << "something was written";
    }
  }
}

TEST(OutputSafety, OutDirClashesRefuseTheWholeBatch) {
  struct Case {
    const char* label;
    std::vector<std::string> inputs;  // relative to the test folder
    const char* clashName;            // printed in the message
  };
  const Case cases[] = {
      {"two folders, one file name", {"a/song.psm", "b/song.psm"}, "song.it"},
      {"same name, other extension", {"a/song.psm", "a/song.j2b"}, "song.it"},
      {"one input given twice", {"a/song.psm", "a/song.psm"}, "song.it"},
      {"clash after a good file", {"a/other.psm", "a/song.psm", "b/song.psm"}, "song.it"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder dir("clash");
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    fs::create_directories(dir / "out");
    std::vector<std::string> args = {"convert", "--out-dir", dir / "out"};
    for (const std::string& input : c.inputs) {
      testsupport::WriteFile(dir / input, clitest::ShortPsm(input));
      args.push_back(dir / input);
    }
    const testsupport::Run run = Orvane(args);
    EXPECT_EQ(run.status, exit_status::kUsageError) << run.err;
    EXPECT_TRUE(Contains(run.err, c.clashName)) << run.err;
    EXPECT_TRUE(Contains(run.err, args[args.size() - 2]) && Contains(run.err, args.back())) << run.err;
    EXPECT_TRUE(fs::is_empty(dir / "out")) << "nothing may be written";
    EXPECT_EQ(run.out, "") << "no progress lines for a refused batch";
    for (const std::string& input : c.inputs) {
      EXPECT_EQ(ReadFile(dir / input), clitest::ShortPsm(input));
    }
  }
}

TEST(OutputSafety, OutDirIntoTheInputsOwnFolderIsRefusedWhenItWouldReplaceAnInput) {
  // A PSM whose name already ends in .it maps onto itself.
  TempFolder dir("self");
  const std::string input = dir / "song.it";
  testsupport::WriteFile(input, clitest::ShortPsm());
  const testsupport::Run run = Orvane({"convert", "--out-dir", dir.path(), input});
  EXPECT_EQ(run.status, exit_status::kUsageError) << run.err;
  EXPECT_EQ(ReadFile(input), clitest::ShortPsm());
}

TEST(OutputSafety, DistinctOutputsStillConvert) {
  TempFolder dir("ok");
  fs::create_directories(dir / "out");
  testsupport::WriteFile(dir / "one.psm", clitest::ShortPsm("one"));
  testsupport::WriteFile(dir / "two.psm", clitest::ShortPsm("two"));
  const testsupport::Run run =
      Orvane({"convert", "--out-dir", dir / "out", dir / "one.psm", dir / "two.psm"});
  EXPECT_EQ(run.status, exit_status::kSuccess) << run.err;
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"one.psm", "out", "out/one.it",
                                                      "out/two.it", "two.psm"}));
}

// Writes go to a temporary name beside the output: a failed or interrupted
// command leaves neither the output nor the temporary file behind.
TEST(OutputSafety, NoPartialFileUnderTheOutputName) {
  TempFolder dir("partial");
  testsupport::WriteFile(dir / "song.it", clitest::LoopingIt());
  testsupport::WriteFile(dir / "junk.psm", "PSM junk");
  const std::vector<std::string> before = dir.Entries();

  // A failed load writes nothing.
  EXPECT_EQ(Orvane({"convert", dir / "junk.psm", dir / "junk.it"}).status,
            exit_status::kLoadFailure);
  EXPECT_EQ(Orvane({"render", dir / "junk.psm", dir / "junk.wav"}).status,
            exit_status::kLoadFailure);
  EXPECT_EQ(dir.Entries(), before);

  // An interrupted render: an hour of a looping song, stopped by Ctrl+C.
  const std::string program = testsupport::OrvanePath();
  const std::string input = dir / "song.it";
  const std::string output = dir / "long.wav";
  const pid_t child = fork();
  if (child == 0) {
    execl(program.c_str(), program.c_str(), "render", input.c_str(), output.c_str(), "--seconds",
          "3600", "--loops", "1000", static_cast<char*>(nullptr));
    _exit(exit_status::kCouldNotStart);
  }
  // Wait until the temporary file exists, so the signal lands mid-render.
  EXPECT_TRUE(testsupport::Eventually([&] { return dir.Entries().size() > before.size(); }))
      << "the render never started writing";
  kill(child, SIGINT);
  int raw = 0;
  waitpid(child, &raw, 0);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGINT);
  EXPECT_EQ(dir.Entries(), before) << "an interrupted render left a file";
}

TEST(OutputSafety, ExistingOutputIsReplacedWholeAndSpecialFilesAreWrittenInPlace) {
  TempFolder dir("replace");
  testsupport::WriteFile(dir / "song.psm", clitest::ShortPsm());
  testsupport::WriteFile(dir / "old.it", std::string(100000, 'x'));
  ASSERT_EQ(Orvane({"convert", dir / "song.psm", dir / "old.it"}).status, exit_status::kSuccess);
  EXPECT_EQ(ReadFile(dir / "old.it").substr(0, 4), "IMPM");
  EXPECT_LT(ReadFile(dir / "old.it").size(), 100000u);

  // A symlinked output keeps its link and replaces what it points to.
  fs::create_symlink(dir / "old.it", dir / "link.it");
  ASSERT_EQ(Orvane({"convert", dir / "song.psm", dir / "link.it"}).status, exit_status::kSuccess);
  EXPECT_TRUE(fs::is_symlink(dir / "link.it"));

  EXPECT_EQ(Orvane({"convert", dir / "song.psm", "/dev/null"}).status, exit_status::kSuccess);
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

}  // namespace
