// The songs of a PSM file of several SONG chunks on the command line:
// listed by `info`, chosen with --song in render, convert and play, every
// one converted with --all-songs; the output with no song chosen stays as
// it always was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_songs.h"
#include "it_reader.h"
#include "json_value.h"
#include "orvane_program.h"
#include "psm_writer.h"

namespace {

using testsupport::Orvane;
using testsupport::ReadFile;
using testsupport::TempFolder;

// One pass of the 16-row pattern is 16 × 6 × 882 = 84672 frames. At 44100 frames a second that is
// the 1.92 s that info reports for one pass, and three passes (254016 frames) are 5.76 s.
constexpr std::size_t kFramesPerPass = 16 * 6 * 882;  // 16 rows of 6 ticks of 882 frames

// Frames of a 16-bit stereo WAV written by `render`: the size of its data
// chunk, found by walking the chunks (a tag chunk may come first).
std::size_t WavFrames(const std::string& file) {
  // Reads four bytes little-endian, starting from the highest and shifting each one in, so the
  // bytes 10 00 00 00 give 16.
  auto le32 = [&](std::size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(file[at + i]);
    return v;
  };
  // Starts past the 12-byte RIFF header and steps over each chunk's 8-byte head, its body, and one
  // pad byte when the size is odd. The at + 8 bound stops before a head that would run past the
  // end.
  for (std::size_t at = 12; at + 8 <= file.size(); at += 8 + le32(at + 4) + (le32(at + 4) & 1)) {
    // Four bytes make a frame of two 16-bit channels, so 338688 bytes give 84672 frames. The
    // function returns 0 when there is no data chunk.
    if (file.compare(at, 4, "data") == 0) return le32(at + 4) / 4;
  }
  return 0;
}

// Each test gets the three inputs written fresh into its own songs folder.
class SongChoice : public testing::Test {
 protected:
  void SetUp() override {
    // two.psm has two SONG chunks and today.psm has only the last of them, so today.psm's render
    // is what two.psm must give when no song is chosen.
    testsupport::WriteFile(dir_ / "two.psm", clitest::PsmFile(clitest::TwoSongPsm()));
    testsupport::WriteFile(dir_ / "today.psm",
                           clitest::PsmFile(fixtures::OnlyLastSong(clitest::TwoSongPsm())));
    testsupport::WriteFile(dir_ / "three.psm", clitest::PsmFile(fixtures::ThreeSongPsm()));
  }
  std::vector<std::string> Entries() const { return dir_.Entries(); }

  TempFolder dir_{"songs"};
  // This is the folder's listing after setup, in the order Entries() must return it. Tests that
  // must write nothing compare the folder against it.
  const std::vector<std::string> inputs_ = {"three.psm", "today.psm", "two.psm"};
};

TEST_F(SongChoice, TwoSongsListedRenderedAndRefused) {
  // Songs are listed in the order of their SONG chunks.
  const testsupport::Run info = Orvane({"info", "--json", dir_ / "two.psm"});
  ASSERT_EQ(info.status, exit_status::kSuccess) << info.err;
  const auto json = clitest::ParseJson(info.out);
  ASSERT_TRUE(json.has_value()) << info.out;
  const clitest::JsonValue& songs = (*json)["songs"];
  ASSERT_EQ(songs.items.size(), 2u) << info.out;
  EXPECT_EQ(songs.items[0]["id"].text, "MAIN");
  EXPECT_EQ(songs.items[1]["id"].text, "SHORT");
  EXPECT_DOUBLE_EQ(songs.items[0]["lengthSeconds"].number, 5.76);
  EXPECT_DOUBLE_EQ(songs.items[1]["lengthSeconds"].number, 1.92);
  EXPECT_EQ(songs.items[0]["orders"].number, 3);
  // The default song is the last SONG chunk, not the first.
  EXPECT_FALSE(songs.items[0]["default"].boolean);
  EXPECT_TRUE(songs.items[1]["default"].boolean);
  EXPECT_DOUBLE_EQ((*json)["lengthSeconds"].number, 1.92);  // the default image's song

  struct Case {
    std::vector<std::string> song;
    std::size_t frames;
  };
  // Song 1 has three orders, so it renders three passes; song 2 and the run with no --song each
  // render one pass.
  const Case cases[] = {{{"--song", "1"}, 3 * kFramesPerPass},
                        {{"--song", "2"}, kFramesPerPass},
                        {{}, kFramesPerPass}};
  std::vector<std::string> renders;
  for (const Case& c : cases) {
    // Outputs are named song0.wav, song1.wav and song2.wav, from renders.size() taken before the
    // push.
    const std::string out = dir_ / ("song" + std::to_string(renders.size()) + ".wav");
    std::vector<std::string> args = {"render", dir_ / "two.psm", out};
    args.insert(args.end(), c.song.begin(), c.song.end());
    const testsupport::Run run = Orvane(args);
    ASSERT_EQ(run.status, exit_status::kSuccess) << run.err;
    renders.push_back(ReadFile(out));
    EXPECT_EQ(WavFrames(renders.back()), c.frames) << run.out;
  }
  // Different songs must differ in their bytes, not only in their length.
  EXPECT_NE(renders[0], renders[1]);
  EXPECT_EQ(renders[2], renders[1]) << "no --song plays the last SONG chunk's song";
  // Byte for byte what a file holding only the last SONG chunk renders.
  ASSERT_EQ(Orvane({"render", dir_ / "today.psm", dir_ / "today.wav"}).status,
            exit_status::kSuccess);
  EXPECT_EQ(renders[2], ReadFile(dir_ / "today.wav"));

  // Taking a snapshot of the folder shows that a refused command leaves no partial output behind.
  const std::vector<std::string> before = Entries();
  for (const char* command : {"render", "convert"}) {
    // render takes a .wav name and convert takes an .it name, so the command's first letter picks
    // the extension.
    const std::string out = dir_ / (std::string("three.") + (command[0] == 'r' ? "wav" : "it"));
    const testsupport::Run run = Orvane({command, dir_ / "two.psm", out, "--song", "3"});
    // A song number past the count is a usage error, raised before any output file is opened.
    EXPECT_EQ(run.status, exit_status::kUsageError) << command;
    EXPECT_NE(run.err.find("no song 3"), std::string::npos) << run.err;
    EXPECT_EQ(Entries(), before) << command << " wrote something";
  }
}

TEST_F(SongChoice, InfoListsEverySongOnlyWhenThereAreSeveral) {
  // three.psm holds three songs, of 3, 1 and 3 orders.
  const testsupport::Run json = Orvane({"info", "--json", dir_ / "three.psm"});
  ASSERT_EQ(json.status, exit_status::kSuccess) << json.err;
  const auto parsed = clitest::ParseJson(json.out);
  ASSERT_TRUE(parsed.has_value()) << json.out;
  struct Case {
    const char* id;
    double orders, seconds;
    bool isDefault;
  };
  const Case cases[] = {{"FIRST", 3, 1.68, false}, {"SECOND", 1, 0.4, false}, {"THIRD", 3, 1.0, true}};
  const clitest::JsonValue& songs = (*parsed)["songs"];
  ASSERT_EQ(songs.items.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    const clitest::JsonValue& s = songs.items[k];
    // Song numbers count from 1, so entry k is song k + 1.
    EXPECT_EQ(s["number"].number, double(k + 1));
    EXPECT_EQ(s["id"].text, cases[k].id);
    EXPECT_EQ(s["orders"].number, cases[k].orders) << cases[k].id;
    EXPECT_DOUBLE_EQ(s["lengthSeconds"].number, cases[k].seconds) << cases[k].id;
    EXPECT_FALSE(s["loops"].boolean) << cases[k].id;
    EXPECT_EQ(s["default"].boolean, cases[k].isDefault) << cases[k].id;
  }

  const testsupport::Run text = Orvane({"info", dir_ / "three.psm"});
  ASSERT_EQ(text.status, exit_status::kSuccess) << text.err;
  // The text form prints a count line, then one line per song: number, id, order count ("order"
  // for one), length as m:ss.mmm, and a [default] mark on the default song.
  EXPECT_NE(text.out.find("Songs:       3\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("    2  SECOND      1 order   0:00.400\n"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("    3  THIRD       3 orders  0:01.000  [default]\n"), std::string::npos)
      << text.out;

  const testsupport::Run one = Orvane({"info", "--json", dir_ / "today.psm"});
  ASSERT_EQ(one.status, exit_status::kSuccess) << one.err;
  const auto oneSong = clitest::ParseJson(one.out);
  ASSERT_TRUE(oneSong.has_value()) << one.out;
  // With a single song, the songs field is null rather than a list of one, and the text form
  // prints no Songs line.
  EXPECT_EQ((*oneSong)["songs"].type, clitest::JsonValue::Type::kNull) << one.out;
  EXPECT_EQ(Orvane({"info", dir_ / "today.psm"}).out.find("Songs:"), std::string::npos);
}

TEST_F(SongChoice, ConvertOneSongOrEverySong) {
  // Parses an IT file and returns its initial speed, or -1 when it does not parse, so a bad file
  // fails the comparison instead of stopping the test.
  auto speedOf = [](const std::string& file) {
    fixtures::ItImage it;
    std::string error;
    const std::string bytes = ReadFile(file);
    const bool parsed = fixtures::ParseItImage(reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size(), &it, &error);
    return parsed ? int(it.initialSpeed) : -1;
  };
  ASSERT_EQ(Orvane({"convert", dir_ / "three.psm", dir_ / "first.it", "--song", "1"}).status,
            exit_status::kSuccess);
  EXPECT_EQ(speedOf(dir_ / "first.it"), 6);

  // With --all-songs the output name serves as a stem, and song K goes to all-K.it.
  const testsupport::Run all =
      Orvane({"convert", "--all-songs", dir_ / "three.psm", dir_ / "all.it"});
  ASSERT_EQ(all.status, exit_status::kSuccess) << all.err;
  // Each song has its own initial speed, which shows which song went into which file.
  const int speeds[] = {6, 3, 4};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(speedOf(dir_ / ("all-" + std::to_string(k) + ".it")), speeds[k - 1]) << k;
  }
  // Song 1 from --all-songs must match a lone --song 1 convert byte for byte.
  EXPECT_EQ(ReadFile(dir_ / "all-1.it"), ReadFile(dir_ / "first.it"));

  // Into a folder: STEM-K.it for each song of each file, one for a file of
  // one song.
  TempFolder out("songs-out");
  const testsupport::Run batch = Orvane(
      {"convert", "--out-dir", out.path(), "--all-songs", dir_ / "two.psm", dir_ / "today.psm"});
  ASSERT_EQ(batch.status, exit_status::kSuccess) << batch.err;
  // A one-song input still gets the -1 suffix.
  EXPECT_EQ(out.Entries(), (std::vector<std::string>{"today-1.it", "two-1.it", "two-2.it"}));
  // The second song of two.psm is the only song of today.psm, so the two converts match.
  EXPECT_EQ(ReadFile(out / "two-2.it"), ReadFile(out / "today-1.it"));

  // Two inputs of one name would write the same STEM-K.it: nothing is written.
  TempFolder other("songs-other");
  testsupport::WriteFile(other / "two.psm", clitest::PsmFile(clitest::TwoSongPsm()));
  TempFolder clash("songs-clash");
  // Both inputs have the stem two, so both would write two-1.it and two-2.it. The clash is found
  // before any file is written, and the error names the file.
  const testsupport::Run refused = Orvane(
      {"convert", "--out-dir", clash.path(), "--all-songs", dir_ / "two.psm", other / "two.psm"});
  EXPECT_EQ(refused.status, exit_status::kUsageError);
  EXPECT_NE(refused.err.find("two-1.it"), std::string::npos) << refused.err;
  EXPECT_TRUE(clash.Entries().empty());
}

// A file of one song (a plain IT file, a PSM file of one SONG chunk) has
// song 1 and no other.
TEST_F(SongChoice, FilesOfOneSongHaveOnlySongOne) {
  // loop.it plays forever, hence --seconds 1 on the render that must succeed.
  testsupport::WriteFile(dir_ / "loop.it", clitest::LoopingIt());
  for (const char* input : {"loop.it", "today.psm"}) {
    const std::string out = dir_ / "one.wav";
    const testsupport::Run first =
        Orvane({"render", dir_ / input, out, "--song", "1", "--seconds", "1"});
    EXPECT_EQ(first.status, exit_status::kSuccess) << input << ": " << first.err;
    // This run has no --seconds but still ends at once, because the song check fails before
    // rendering starts.
    const testsupport::Run second = Orvane({"render", dir_ / input, out, "--song", "2"});
    EXPECT_EQ(second.status, exit_status::kUsageError) << input;
    EXPECT_NE(second.err.find("has 1 song; there is no song 2"), std::string::npos) << second.err;
  }
}

TEST_F(SongChoice, SongOptionErrors) {
  // The cases are zero, a non-number, a missing value, --song together with --all-songs, and a
  // negative number. Each must print the usage text.
  const std::vector<std::vector<std::string>> cases = {
      {"render", dir_ / "two.psm", dir_ / "x.wav", "--song", "0"},
      {"render", dir_ / "two.psm", dir_ / "x.wav", "--song", "one"},
      {"convert", dir_ / "two.psm", dir_ / "x.it", "--song"},
      {"convert", dir_ / "two.psm", dir_ / "x.it", "--song", "1", "--all-songs"},
      {"play", dir_ / "two.psm", "--song", "-1"},
  };
  for (const auto& args : cases) {
    // The second argument is fed in as keys, and "q" ends a play that starts anyway.
    const testsupport::Run run = Orvane(args, "q");
    EXPECT_EQ(run.status, exit_status::kUsageError) << args[0] << " " << args.back();
    EXPECT_NE(run.err.find("Usage"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Entries(), inputs_);
}

TEST_F(SongChoice, PlayMovesBetweenSongs) {
  // The dummy driver lets play run without a sound device. The final 0 keeps any driver already
  // set in the environment.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  // [ at the first song and ] at the last do nothing.
  const testsupport::Run run = Orvane({"play", "--song", "2", dir_ / "three.psm"}, "[[]]]q");
  EXPECT_EQ(run.status, exit_status::kSuccess) << run.err;
  std::vector<std::string> heard;
  // Each search starts at at + 1 so the same match is not found again.
  for (std::size_t at = run.out.find("song "); at != std::string::npos;
       at = run.out.find("song ", at + 1)) {
    // Eleven characters hold "song N of M" when both numbers have one digit.
    heard.push_back(run.out.substr(at, 11));
  }
  EXPECT_EQ(heard, (std::vector<std::string>{"song 2 of 3", "song 1 of 3", "song 2 of 3",
                                              "song 3 of 3"}))
      << run.out;

  const testsupport::Run missing = Orvane({"play", "--song", "4", dir_ / "three.psm"}, "q");
  EXPECT_EQ(missing.status, exit_status::kUsageError);
  EXPECT_NE(missing.err.find("no song 4"), std::string::npos) << missing.err;
}

}  // namespace
