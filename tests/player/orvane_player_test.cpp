// OrvanePlayer on the real converters and playback engine: every load
// result and what it does to the music, the paused flag, the queries with
// and without music, the export routing and a repeated release.

#include "orvane_player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "eventually.h"
#include "j2b_writer.h"
#include "psm_writer.h"
#include "test_files.h"

namespace {

namespace fs = std::filesystem;
using player_test::Bytes;
using player_test::ReadAll;
using player_test::ScratchDir;
using testsupport::Eventually;

// Also when the binary is run by hand: no sound card is needed.
const bool kDummyAudio = [] { return ::setenv("SDL_AUDIODRIVER", "dummy", 0) == 0; }();

// A short looping PSM song that sounds at once: a looped square wave struck
// every eight rows, over two 16-row patterns, so orders and rows both move.
Bytes SmallSong() {
  fixtures::PsmSample square;
  square.name = "square";
  square.flags = 0x80;  // loops
  // Not 255: that becomes an IT default volume of 128, which IT's 16-bit
  // final volume wraps to silence in sample mode.
  square.volume = 200;
  square.loopStart = 0;
  square.loopEnd = 64;
  for (int i = 0; i < 64; ++i) square.values.push_back(i < 32 ? 100 : 156);

  fixtures::PsmRow strike;
  strike.events.push_back({.flag = 0xC0, .channel = 0, .note = 0x40, .instrument = 0});
  fixtures::PsmSong song;
  song.title = "player test";
  song.channelCount = 4;
  song.orders = {"P0", "P1"};
  for (const char* id : {"P0", "P1"}) {
    fixtures::PsmPattern pattern;
    pattern.id = id;
    pattern.rowList.resize(16);
    pattern.rowList[0] = strike;
    pattern.rowList[8] = strike;
    song.patterns.push_back(pattern);
  }
  song.samples.push_back(square);
  return fixtures::BuildPsm(song);
}

// Starts "PSM " but states a file length of 0: the converter rejects it (2).
const Bytes kRejectedPsm = {'P', 'S', 'M', ' ', 0, 0, 0, 0, 'F', 'I', 'L', 'E'};
// Starts "MUSE" but is far shorter than the J2B header: cannot unpack (3).
const Bytes kRejectedJ2b = {'M', 'U', 'S', 'E', 0xDE, 0xAD, 0xBE, 0xAF};

// A small valid J2B (AMFF variant): one empty 64-row pattern.
Bytes SmallJ2b() {
  using namespace fixtures::j2b;
  return WrapJ2b(BodyBuilder(Variant::kAmff)
                     .VariantTag(Variant::kAmff)
                     .Song({})
                     .Orders({0})
                     .Pattern(0, 63, Bytes(64, 0))
                     .Build());
}

// A J2B whose stream unpacks fine but holds no RIFF module.
Bytes NotRiffJ2b() { return fixtures::j2b::WrapJ2b(Bytes{'J', 'U', 'N', 'K', 0, 0, 0, 0}); }

class OrvanePlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kDummyAudio);
    // Far too large for the stack: both converters live inside it.
    player_ = std::make_unique<OrvanePlayer>();
    songPsm_ = dir_.Write("song.psm", SmallSong());
  }

  void LoadSong() {
    ASSERT_EQ(player_->Load(songPsm_.c_str()), 0x10);
    ASSERT_NE(player_->MusicHandle(), 0u);
  }

  int32_t Position() { return player_->GetOrder() * 65536 + player_->GetRow(); }

  ScratchDir dir_;
  std::string songPsm_;
  std::unique_ptr<OrvanePlayer> player_;
};

TEST_F(OrvanePlayerTest, NothingLoadedYet) {
  EXPECT_EQ(player_->FormatCode(), 0u);
  EXPECT_EQ(player_->MusicHandle(), 0u);
  EXPECT_EQ(player_->CurrentImage(), nullptr);
  EXPECT_FALSE(player_->IsPaused());
  EXPECT_EQ(player_->GetTempo(), 0);
  EXPECT_EQ(player_->GetSpeed(), 0);
  EXPECT_EQ(player_->GetOrder(), 0);
  EXPECT_EQ(player_->GetRow(), 0);
  float levels[2] = {0.25f, -0.5f};
  EXPECT_EQ(player_->GetLevels(levels), -1);
  EXPECT_EQ(levels[0], 0.25f) << "no music writes nothing into the caller's array";
  EXPECT_EQ(levels[1], -0.5f);
  // Every playback call on no music is harmless.
  player_->Play();
  player_->Resume();
  player_->Stop();
  player_->SetVolume(1.0f);
  const std::string exported = dir_.PathOf("out.it");
  EXPECT_EQ(player_->ExportToFile(exported.c_str()), 2);
  EXPECT_FALSE(fs::exists(exported)) << "no load attempted: no file is created";
  ASSERT_NE(player_->OutputName(), nullptr);
  EXPECT_STRNE(player_->OutputName(), "");
}

TEST(OrvanePlayerAttributeTest, TruncatesTowardZero) {
  const struct {
    float value;
    int32_t expected;
  } cases[] = {
      {125.9f, 125}, {125.0f, 125}, {0.0f, 0}, {-0.7f, 0}, {-3.9f, -3}, {31.999f, 31},
      {-2147483648.0f, INT32_MIN}, {2147483648.0f, 0}, {1e30f, 0}, {-1e30f, 0},
      {NAN, 0}, {INFINITY, 0}, {-INFINITY, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(OrvanePlayer::AttributeToInt(c.value), c.expected);
  }
}

struct UntouchedCase {
  const char* name;
  bool createFile;  // false: a path that does not exist
  Bytes bytes;
  uint8_t code;
};

// Files the player cannot open or does not recognise leave the music, the
// paused flag, the image and the format code exactly as they were.
TEST_F(OrvanePlayerTest, UnopenableAndUnknownFilesLeaveTheMusicAlone) {
  const UntouchedCase cases[] = {
      {"missing file", false, {}, 8},
      {"empty file", true, {}, 0x80},
      {"three bytes", true, {'P', 'S', 'M'}, 0x80},
      {"other magic", true, {'I', 'M', 'P', 'M', 1, 2, 3, 4}, 0x80},
  };
  ASSERT_NO_FATAL_FAILURE(LoadSong());
  player_->Play();
  player_->Pause();
  const uint32_t music = player_->MusicHandle();
  const uint8_t* image = player_->CurrentImage();
  const uint32_t size = player_->CurrentImageSize();
  const int32_t tempo = player_->GetTempo();

  for (const UntouchedCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.createFile ? dir_.Write("file", c.bytes) : dir_.PathOf("missing");
    EXPECT_EQ(player_->Load(path.c_str()), c.code);
    EXPECT_EQ(player_->MusicHandle(), music);
    EXPECT_EQ(player_->CurrentImage(), image);
    EXPECT_EQ(player_->CurrentImageSize(), size);
    EXPECT_EQ(player_->FormatCode(), 0x10u);
    EXPECT_TRUE(player_->IsPaused());
    EXPECT_EQ(player_->GetTempo(), tempo);
  }
  EXPECT_EQ(player_->Load(dir_.path().c_str()), 8) << "a folder cannot be read as a module";
  EXPECT_EQ(player_->MusicHandle(), music);
}

TEST_F(OrvanePlayerTest, UnknownFileKeepsTheMusicPlaying) {
  ASSERT_NO_FATAL_FAILURE(LoadSong());
  player_->Play();
  EXPECT_EQ(player_->Load(dir_.Write("short", {'M', 'U', 'S'}).c_str()), 0x80);
  const int32_t before = Position();
  EXPECT_TRUE(Eventually([&] { return Position() != before; }));
}

TEST_F(OrvanePlayerTest, ValidPsmMakesAMusicFromTheNewImage) {
  player_->Pause();
  EXPECT_EQ(player_->Load(songPsm_.c_str()), 0x10);
  EXPECT_EQ(player_->FormatCode(), 0x10u);
  EXPECT_NE(player_->MusicHandle(), 0u);
  ASSERT_NE(player_->CurrentImage(), nullptr);
  EXPECT_GT(player_->CurrentImageSize(), 192u);
  EXPECT_EQ(Bytes(player_->CurrentImage(), player_->CurrentImage() + 4), (Bytes{'I', 'M', 'P', 'M'}));
  EXPECT_FALSE(player_->IsPaused());
  EXPECT_GT(player_->GetTempo(), 0);
  EXPECT_GT(player_->GetSpeed(), 0);
}

// A recognised kind always replaces the music, even when its conversion
// fails: the new one is made from whatever image that converter still holds.
TEST_F(OrvanePlayerTest, RejectedFilesStillReplaceTheMusic) {
  const std::string badPsm = dir_.Write("bad.psm", kRejectedPsm);
  const std::string badJ2b = dir_.Write("bad.j2b", kRejectedJ2b);

  // No earlier image: the "music" is made from nothing and is handle 0.
  EXPECT_EQ(player_->Load(badPsm.c_str()), 0x12);
  EXPECT_EQ(player_->FormatCode(), 0x10u);
  EXPECT_EQ(player_->CurrentImage(), nullptr);
  EXPECT_EQ(player_->CurrentImageSize(), 0u);
  EXPECT_EQ(player_->MusicHandle(), 0u);
  EXPECT_EQ(player_->GetTempo(), 0);

  ASSERT_NO_FATAL_FAILURE(LoadSong());
  const uint8_t* songImage = player_->CurrentImage();
  const uint32_t songSize = player_->CurrentImageSize();
  const uint32_t songMusic = player_->MusicHandle();
  const int32_t songTempo = player_->GetTempo();
  player_->Play();
  player_->Pause();

  EXPECT_EQ(player_->Load(badPsm.c_str()), 0x12);
  EXPECT_EQ(player_->CurrentImage(), songImage) << "the PSM converter's earlier image";
  EXPECT_EQ(player_->CurrentImageSize(), songSize);
  EXPECT_NE(player_->MusicHandle(), 0u);
  EXPECT_NE(player_->MusicHandle(), songMusic) << "the previous music was replaced";
  EXPECT_EQ(player_->GetTempo(), songTempo);
  EXPECT_FALSE(player_->IsPaused());

  EXPECT_EQ(player_->Load(badJ2b.c_str()), 0x23);
  EXPECT_EQ(player_->FormatCode(), 0x20u);
  EXPECT_EQ(player_->CurrentImage(), nullptr) << "the J2B converter never built an image";
  EXPECT_EQ(player_->MusicHandle(), 0u);
  EXPECT_EQ(player_->GetTempo(), 0);
  EXPECT_EQ(player_->GetSpeed(), 0);
}

struct KindStep {
  const char* name;
  const char* file;
  uint8_t code;
  uint32_t format;
  const char* image;  // whose image the music is made from: "none", "psm" or "j2b"
};

// Each kind goes to its own converter, and the music always comes from the
// image that converter holds after the attempt, failed or not.
TEST_F(OrvanePlayerTest, EachKindGoesToItsOwnConverter) {
  const std::map<std::string, std::string> files = {
      {"good psm", songPsm_},
      {"bad psm", dir_.Write("bad.psm", kRejectedPsm)},
      {"good j2b", dir_.Write("good.j2b", SmallJ2b())},
      {"not riff j2b", dir_.Write("notriff.j2b", NotRiffJ2b())},
      {"bad j2b", dir_.Write("bad.j2b", kRejectedJ2b)},
  };
  const KindStep steps[] = {
      {"psm rejected, no image yet", "bad psm", 0x12, 0x10, "none"},
      {"j2b converted", "good j2b", 0x20, 0x20, "j2b"},
      {"j2b not riff keeps the j2b image", "not riff j2b", 0x22, 0x20, "j2b"},
      {"psm converted", "good psm", 0x10, 0x10, "psm"},
      {"j2b cannot unpack", "bad j2b", 0x23, 0x20, "j2b"},
      {"psm rejected keeps the psm image", "bad psm", 0x12, 0x10, "psm"},
  };
  std::map<std::string, Bytes> images = {{"none", {}}};
  uint32_t previousMusic = 0;
  for (const KindStep& step : steps) {
    SCOPED_TRACE(step.name);
    player_->Pause();
    ASSERT_EQ(player_->Load(files.at(step.file).c_str()), step.code);
    EXPECT_EQ(player_->FormatCode(), step.format);
    EXPECT_FALSE(player_->IsPaused());
    const Bytes image = player_->CurrentImage() == nullptr
                            ? Bytes{}
                            : Bytes(player_->CurrentImage(), player_->CurrentImage() + player_->CurrentImageSize());
    // The first time a converter succeeds, remember what it built.
    if (!images.count(step.image)) {
      ASSERT_GE(image.size(), 4u);
      EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{'I', 'M', 'P', 'M'}));
      images[step.image] = image;
    }
    EXPECT_EQ(image, images[step.image]);
    if (image.empty()) {
      EXPECT_EQ(player_->MusicHandle(), 0u);
    } else {
      EXPECT_NE(player_->MusicHandle(), 0u);
      EXPECT_NE(player_->MusicHandle(), previousMusic) << "a fresh music every attempt";
      EXPECT_GT(player_->GetSpeed(), 0);
    }
    previousMusic = player_->MusicHandle();
  }
  EXPECT_NE(images["psm"], images["j2b"]);
}

struct PauseCase {
  const char* name;
  const char* steps;  // P play, Z pause, R resume, S stop, L load the song, U load an unknown file
  bool paused;
};

TEST_F(OrvanePlayerTest, PausedFlagFollowsTheLastPlaybackCall) {
  const PauseCase cases[] = {
      {"pause", "PZ", true},
      {"pause then stop", "PZS", false},
      {"pause then play", "PZP", false},
      {"pause then resume", "PZR", false},
      {"pause twice", "PZZ", true},
      {"stop then pause", "PSZ", true},
      {"load after pause", "PZL", false},
      {"unknown file after pause", "PZU", true},
  };
  const std::string unknown = dir_.Write("unknown", {'a', 'b', 'c', 'd'});
  ASSERT_NO_FATAL_FAILURE(LoadSong());
  for (const PauseCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* step = c.steps; *step != '\0'; ++step) {
      switch (*step) {
        case 'P': player_->Play(); break;
        case 'Z': player_->Pause(); break;
        case 'R': player_->Resume(); break;
        case 'S': player_->Stop(); break;
        case 'L': player_->Load(songPsm_.c_str()); break;
        case 'U': player_->Load(unknown.c_str()); break;
        default: FAIL() << "unknown step " << *step;
      }
    }
    EXPECT_EQ(player_->IsPaused(), c.paused);
  }
}

TEST_F(OrvanePlayerTest, PositionAndLevelsMoveWhileTheSongPlays) {
  ASSERT_NO_FATAL_FAILURE(LoadSong());
  player_->SetVolume(0.5f);
  player_->Play();
  EXPECT_GT(player_->GetTempo(), 0);
  EXPECT_GT(player_->GetSpeed(), 0);

  const int32_t start = Position();
  EXPECT_TRUE(Eventually([&] { return Position() != start; })) << "order/row never moved";

  float levels[2] = {0.0f, 0.0f};
  EXPECT_TRUE(Eventually([&] {
    const int32_t written = player_->GetLevels(levels);
    return written == 8 && (levels[0] != 0.0f || levels[1] != 0.0f);
  })) << "the song never made a sound";
  EXPECT_LE(std::fabs(levels[0]), 4.0f);
  EXPECT_LE(std::fabs(levels[1]), 4.0f);

  // Paused: the position holds still; resumed: it moves on from there.
  player_->Pause();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const int32_t held = Position();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(Position(), held);
  player_->Resume();
  EXPECT_TRUE(Eventually([&] { return Position() != held; }));
  EXPECT_GE(Position(), held) << "resume goes on from where it paused";
}

// Export goes to the converter of the last recognised load attempt, failed
// or not, because that is the image the music was made from.
TEST_F(OrvanePlayerTest, ExportFollowsTheLastRecognisedLoadAttempt) {
  ASSERT_NO_FATAL_FAILURE(LoadSong());
  const Bytes songImage(player_->CurrentImage(), player_->CurrentImage() + player_->CurrentImageSize());
  const std::string psmOut = dir_.PathOf("psm.it");
  EXPECT_EQ(player_->ExportToFile(psmOut.c_str()), 0);
  EXPECT_EQ(ReadAll(psmOut), songImage);

  // A failed J2B attempt routes the export to the J2B converter, which holds
  // no image: result 1, and it leaves an empty file behind.
  EXPECT_EQ(player_->Load(dir_.Write("bad.j2b", kRejectedJ2b).c_str()), 0x23);
  const std::string j2bOut = dir_.PathOf("j2b.it");
  EXPECT_EQ(player_->ExportToFile(j2bOut.c_str()), 1);
  EXPECT_TRUE(ReadAll(j2bOut).empty());

  // An unknown file does not change the route.
  EXPECT_EQ(player_->Load(dir_.Write("x", {1, 2, 3}).c_str()), 0x80);
  EXPECT_EQ(player_->ExportToFile(dir_.PathOf("still-j2b.it").c_str()), 1);

  // A rejected PSM routes back to the PSM converter and its earlier image.
  EXPECT_EQ(player_->Load(dir_.Write("bad.psm", kRejectedPsm).c_str()), 0x12);
  const std::string againOut = dir_.PathOf("again.it");
  EXPECT_EQ(player_->ExportToFile(againOut.c_str()), 0);
  EXPECT_EQ(ReadAll(againOut), songImage);

  EXPECT_EQ(player_->ExportToFile(dir_.PathOf("no-such-folder/out.it").c_str()), 2);
}

// A file of several songs: each choice makes a new music of that song's
// image, stopped at its start; a song the file lacks changes nothing.
TEST_F(OrvanePlayerTest, SongsOfTheLoadedFile) {
  EXPECT_EQ(player_->SongCount(), 0u);
  EXPECT_EQ(player_->SelectSong(1), 3);
  const std::string three = dir_.Write("three.psm", fixtures::BuildPsm(fixtures::ThreeSongPsm()));
  ASSERT_EQ(player_->Load(three.c_str()), 0x10);
  EXPECT_EQ(player_->SongCount(), 3u);
  EXPECT_EQ(player_->CurrentSong(), 3u);
  EXPECT_EQ(player_->SongId(1), "FIRST");
  EXPECT_EQ(player_->SongId(4), "");

  struct Case {
    uint32_t song;
    int32_t speed, tempo;
  };
  for (const Case& c : {Case{2, 3, 150}, Case{1, 6, 125}}) {
    const uint32_t before = player_->MusicHandle();
    ASSERT_EQ(player_->SelectSong(c.song), 0) << c.song;
    EXPECT_NE(player_->MusicHandle(), before) << c.song;
    EXPECT_EQ(player_->CurrentSong(), c.song);
    player_->Play();
    EXPECT_TRUE(Eventually([&] { return player_->GetSpeed() == c.speed; })) << c.song;
    EXPECT_EQ(player_->GetTempo(), c.tempo) << c.song;
    // The export writes the image of the song playing.
    const std::string out = dir_.PathOf("song.it");
    ASSERT_EQ(player_->ExportToFile(out.c_str()), 0);
    EXPECT_EQ(ReadAll(out), Bytes(player_->CurrentImage(),
                                  player_->CurrentImage() + player_->CurrentImageSize()));
  }
  const uint32_t handle = player_->MusicHandle();
  EXPECT_EQ(player_->SelectSong(4), 3);
  EXPECT_EQ(player_->SelectSong(0), 3);
  EXPECT_EQ(player_->MusicHandle(), handle);
  EXPECT_EQ(player_->CurrentSong(), 1u);

  // Files of one song: choosing it starts it over.
  ASSERT_EQ(player_->Load(dir_.Write("small.j2b", SmallJ2b()).c_str()), 0x20);
  EXPECT_EQ(player_->SongCount(), 1u);
  EXPECT_EQ(player_->CurrentSong(), 1u);
  EXPECT_EQ(player_->SelectSong(1), 0);
  EXPECT_EQ(player_->SelectSong(2), 3);
  ASSERT_NO_FATAL_FAILURE(LoadSong());
  EXPECT_EQ(player_->SongCount(), 1u);
  EXPECT_EQ(player_->SelectSong(1), 0);
}

TEST_F(OrvanePlayerTest, ReleaseTwiceThenDestroyIsHarmless) {
  ASSERT_NO_FATAL_FAILURE(LoadSong());
  player_->Play();
  player_->Release();
  player_->Release();
  // After release every call carries on without effect.
  player_->Play();
  player_->Pause();
  EXPECT_EQ(player_->GetTempo(), 0);
  EXPECT_EQ(player_->GetOrder(), 0);
  float levels[2] = {0.5f, 0.5f};
  EXPECT_EQ(player_->GetLevels(levels), -1);
  player_.reset();  // the destructor releases a third time
}

}  // namespace
