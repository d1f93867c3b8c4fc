// The opening service end to end on files the fixture writers build: each
// kind from a file and from memory, refusals, cut files, song choice in and
// out of range, and what the opener keeps between calls (the window's
// player borrows its image and exports through it).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "j2b_writer.h"
#include "module_opener.h"
#include "psm_writer.h"

namespace {

using opening::ModuleKind;
using opening::ModuleOpener;
using opening::Opened;
using opening::OpenStatus;
using Bytes = std::vector<uint8_t>;

// The three-song PSM fixture, built fresh on each call.
Bytes ThreeSongs() { return fixtures::BuildPsm(fixtures::ThreeSongPsm()); }

// Clearing laterSongs leaves a PSM with only the remaining single song.
Bytes OneSongPsm() {
  fixtures::PsmSong song = fixtures::ThreeSongPsm();
  song.laterSongs.clear();
  return fixtures::BuildPsm(song);
}

Bytes SmallJ2b() {
  using namespace fixtures::j2b;
  // A minimal J2B in the AMFF variant: one order and pattern 0 holding 64 zero bytes, wrapped as a
  // file.
  return WrapJ2b(BodyBuilder(Variant::kAmff)
                     .VariantTag(Variant::kAmff)
                     .Song({})
                     .Orders({0})
                     .Pattern(0, 63, Bytes(64, 0))
                     .Build());
}

// An IT file: the image the converter makes of the one-song PSM.
Bytes SmallIt() {
  // On the heap because the converters are large; the image is copied into a vector before the
  // opener is destroyed at return, since the opener owns it.
  auto opener = std::make_unique<ModuleOpener>();
  const Bytes psm = OneSongPsm();
  const Opened opened = opener->OpenBytes(psm.data(), psm.size());
  return Bytes(opened.image, opened.image + opened.imageSize);
}

class ModuleOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a temporary directory named after it, cleared first so files left by an
    // earlier run cannot change the results.
    dir_ = std::filesystem::path(::testing::TempDir()) /
           ("orvane_opener_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const std::string& name, const Bytes& bytes) const {
    const std::string path = (dir_ / name).string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the returned path is opened.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  std::filesystem::path dir_;
  // The converters are large: keep them off the stack.
  std::unique_ptr<ModuleOpener> opener_ = std::make_unique<ModuleOpener>();
};

struct OpenCase {
  const char* name;
  Bytes bytes;
  bool acceptIt;
  OpenStatus status;
  ModuleKind kind;
  uint8_t converterOutcome;
  // The converter outcome and song count expected from the opener, as well as the status and kind.
  uint32_t songCount;  // 0: nothing open
};

TEST_F(ModuleOpenerTest, EachKindFromAFileAndFromMemory) {
  const Bytes it = SmallIt();
  ASSERT_FALSE(it.empty());
  // The refused known kinds still report a song count of 1, while unknown kinds report 0 because
  // nothing is open.
  const OpenCase cases[] = {
      {"psm of three songs", ThreeSongs(), true, OpenStatus::kOk, ModuleKind::kPsm, 0, 3},
      {"psm of one song", OneSongPsm(), true, OpenStatus::kOk, ModuleKind::kPsm, 0, 1},
      {"j2b", SmallJ2b(), true, OpenStatus::kOk, ModuleKind::kJ2b, 0, 1},
      {"it", it, true, OpenStatus::kOk, ModuleKind::kIt, 0, 1},
      {"it where only converted kinds open", it, false, OpenStatus::kUnknownKind, ModuleKind::kIt, 0, 0},
      {"psm header alone", {'P', 'S', 'M', ' ', 0, 0, 0, 0, 'F', 'I', 'L', 'E'}, true,
       OpenStatus::kNotConverted, ModuleKind::kPsm, 2, 1},
      {"muse too short to unpack", {'M', 'U', 'S', 'E', 0xDE, 0xAD, 0xBE, 0xAF}, true,
       OpenStatus::kNotConverted, ModuleKind::kJ2b, 3, 1},
      {"j2b holding no riff", fixtures::j2b::WrapJ2b(Bytes{'J', 'U', 'N', 'K', 0, 0, 0, 0}), true,
       OpenStatus::kNotConverted, ModuleKind::kJ2b, 2, 1},
      {"garbage", Bytes(300, 0xA7), true, OpenStatus::kUnknownKind, ModuleKind::kUnknown, 0, 0},
      {"too short", {'P', 'S', 'M'}, true, OpenStatus::kUnknownKind, ModuleKind::kUnknown, 0, 0},
      {"empty", {}, true, OpenStatus::kUnknownKind, ModuleKind::kUnknown, 0, 0},
  };
  for (const OpenCase& c : cases) {
    // Each case runs from memory and from a file, and both must give the same result.
    for (const bool fromFile : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (fromFile ? " (file)" : " (memory)"));
      // A new opener for each run, so a failing case cannot show an image left by an earlier case.
      auto opener = std::make_unique<ModuleOpener>();
      const opening::OpenOptions options{.acceptIt = c.acceptIt};
      const Opened opened = fromFile ? opener->OpenFile(Write("module", c.bytes).c_str(), options)
                                     : opener->OpenBytes(c.bytes.data(), c.bytes.size(), options);
      EXPECT_EQ(opened.status, c.status);
      EXPECT_EQ(opened.kind, c.kind);
      EXPECT_EQ(opened.converterOutcome, c.converterOutcome);
      EXPECT_EQ(opened.songs.count, c.songCount);
      EXPECT_EQ(opener->Songs().count, c.songCount);
      if (c.status == OpenStatus::kOk) {
        ASSERT_NE(opened.image, nullptr);
        EXPECT_GT(opened.imageSize, 4u);
        // Every successful open, whatever the input kind, yields an image that probes as IT.
        EXPECT_EQ(opening::ProbeKind(opened.image, opened.imageSize), ModuleKind::kIt);
      } else {
        // A fresh opener's converters hold no earlier image to fall back on.
        EXPECT_EQ(opened.image, nullptr);
      }
    }
  }
  // Building SmallIt again must give the same bytes: an IT input comes back unchanged as the
  // image.
  EXPECT_EQ(SmallIt(), it) << "an IT file is its own image, as it stands";
}

TEST_F(ModuleOpenerTest, UnopenablePaths) {
  // A missing file and a directory both count as unreadable, and no kind is reported.
  for (const std::string& path : {(dir_ / "missing.psm").string(), dir_.string()}) {
    SCOPED_TRACE(path);
    const Opened opened = opener_->OpenFile(path.c_str());
    EXPECT_EQ(opened.status, OpenStatus::kCannotRead);
    EXPECT_EQ(opened.kind, ModuleKind::kUnknown);
  }
  EXPECT_EQ(opener_->OpenFile(nullptr).status, OpenStatus::kCannotRead);
  // Null bytes with a nonzero size are reported as an unknown kind, not as a read failure.
  EXPECT_EQ(opener_->OpenBytes(nullptr, 100).status, OpenStatus::kUnknownKind);
}

// A file over the cap (sparse: it takes no disk) is refused as too large,
// and the opener then answers for a file of its kind that failed.
TEST_F(ModuleOpenerTest, AFileOverTheCapIsTooLarge) {
  const std::filesystem::path path = dir_ / "huge.j2b";
  // The file starts with "MUSE", so its kind is found as J2B even though resize_file makes it one
  // byte over the limit.
  std::ofstream(path, std::ios::binary).write("MUSE", 4);
  std::filesystem::resize_file(path, opening::kMaxModuleBytes + 1);
  const Opened opened = opener_->OpenFile(path.c_str());
  EXPECT_EQ(opened.status, OpenStatus::kTooLarge);
  EXPECT_EQ(opened.kind, ModuleKind::kJ2b);
  EXPECT_EQ(opened.image, nullptr);
  // The refused J2B still reports one song, just as the other refused known kinds do.
  EXPECT_EQ(opener_->Songs().count, 1u);
}

// Every cut of a valid file opens or fails with a result, never a crash.
TEST_F(ModuleOpenerTest, CutFilesGiveAResult) {
  const Bytes files[] = {ThreeSongs(), SmallJ2b(), SmallIt()};
  for (const Bytes& whole : files) {
    // Tries about 300 cut lengths per file: a 3000-byte file gives a step of 10, and any file
    // under 300 bytes is cut at every length.
    const std::size_t step = std::max<std::size_t>(1, whole.size() / 300);
    for (std::size_t size = 0; size < whole.size(); size += step) {
      SCOPED_TRACE(size);
      const Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(size));
      const Opened opened = opener_->OpenBytes(cut.data(), cut.size());
      // Too few bytes to probe means no kind can be found; past that, the only outcomes allowed
      // are an image or NotConverted.
      if (size < opening::kProbeBytes) {
        EXPECT_EQ(opened.status, OpenStatus::kUnknownKind);
      } else if (opened.status == OpenStatus::kOk) {
        EXPECT_NE(opened.image, nullptr);
      } else {
        EXPECT_EQ(opened.status, OpenStatus::kNotConverted);
      }
    }
  }
}

struct SongCase {
  const char* name;
  Bytes bytes;
  uint32_t song;
  OpenStatus status;
  // Song 0 asks for the default; playing is the song the opener reports afterwards.
  uint32_t playing;
};

TEST_F(ModuleOpenerTest, SongChoiceWhenOpening) {
  const Bytes three = ThreeSongs();
  const Bytes one = OneSongPsm();
  const Bytes j2b = SmallJ2b();
  const Bytes it = SmallIt();
  const SongCase cases[] = {
      // The default image plays the last SONG chunk's settings.
      {"psm default", three, 0, OpenStatus::kOk, 3},
      {"psm first", three, 1, OpenStatus::kOk, 1},
      {"psm second", three, 2, OpenStatus::kOk, 2},
      {"psm last", three, 3, OpenStatus::kOk, 3},
      {"psm beyond", three, 4, OpenStatus::kNoSuchSong, 3},
      {"psm of one, song 1", one, 1, OpenStatus::kOk, 1},
      {"psm of one, song 2", one, 2, OpenStatus::kNoSuchSong, 1},
      {"j2b song 1", j2b, 1, OpenStatus::kOk, 1},
      {"j2b song 2", j2b, 2, OpenStatus::kNoSuchSong, 1},
      {"it song 1", it, 1, OpenStatus::kOk, 1},
      {"it song 2", it, 2, OpenStatus::kNoSuchSong, 1},
  };
  for (const SongCase& c : cases) {
    SCOPED_TRACE(c.name);
    // One opener serves all the cases, so each open replaces the state left by the one before.
    const Opened opened = opener_->OpenBytes(c.bytes.data(), c.bytes.size(), {.song = c.song});
    EXPECT_EQ(opened.status, c.status);
    EXPECT_EQ(opened.songs.playing, c.playing);
    EXPECT_NE(opened.image, nullptr) << "a song out of range leaves the default image";
  }
}

TEST_F(ModuleOpenerTest, ChoosingASongRebuildsTheImage) {
  // With nothing open, even 0 (the default) is refused, and the song count stays 0.
  EXPECT_EQ(opener_->ChooseSong(1).status, OpenStatus::kNoSuchSong) << "nothing open yet";
  EXPECT_EQ(opener_->ChooseSong(0).status, OpenStatus::kNoSuchSong);
  EXPECT_EQ(opener_->Songs().count, 0u);

  const Bytes three = ThreeSongs();
  const Opened opened = opener_->OpenBytes(three.data(), three.size());
  ASSERT_EQ(opened.status, OpenStatus::kOk);
  EXPECT_EQ(opened.songs.count, 3u);
  EXPECT_EQ(opened.songs.defaultSong, 3u);
  EXPECT_EQ(opened.songs.ids, (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
  // Copied because the ChooseSong calls below rebuild the image.
  const Bytes defaultImage(opened.image, opened.image + opened.imageSize);

  // Each song's image differs from the others; the default one is the last song's.
  std::vector<Bytes> images;
  for (uint32_t k = 1; k <= 3; ++k) {
    const Opened chosen = opener_->ChooseSong(k);
    ASSERT_EQ(chosen.status, OpenStatus::kOk) << k;
    EXPECT_EQ(chosen.songs.playing, k);
    images.emplace_back(chosen.image, chosen.image + chosen.imageSize);
  }
  // Only neighbouring pairs are compared: song 1 against song 2, and song 2 against song 3.
  EXPECT_NE(images[0], images[1]);
  EXPECT_NE(images[1], images[2]);

  const Opened beyond = opener_->ChooseSong(4);
  EXPECT_EQ(beyond.status, OpenStatus::kNoSuchSong);
  EXPECT_EQ(beyond.songs.playing, 3u) << "the image stays the one chosen before";
  // The refused choice leaves song 3's image, which was chosen last.
  EXPECT_EQ(Bytes(beyond.image, beyond.image + beyond.imageSize), images[2]);

  // Choosing 0 returns to the default image, which must match the one built when the file was
  // opened.
  const Opened back = opener_->ChooseSong(0);
  ASSERT_EQ(back.status, OpenStatus::kOk);
  EXPECT_EQ(back.songs.playing, 3u);
  EXPECT_EQ(Bytes(back.image, back.image + back.imageSize), defaultImage);
}

// What the window's player relies on: a refused file of a known kind
// leaves that converter's earlier image to play, and the export follows the
// last file of a known kind; a file of no kind changes nothing.
TEST_F(ModuleOpenerTest, WhatTheOpenerKeepsBetweenFiles) {
  const std::string exported = (dir_ / "out.it").string();
  // With nothing opened, exporting returns 2 and creates no file.
  EXPECT_EQ(opener_->ExportToFile(exported.c_str()), 2);
  EXPECT_FALSE(std::filesystem::exists(exported)) << "nothing opened: no file is touched";

  const Bytes three = ThreeSongs();
  // acceptIt false does not stop a PSM from opening, because a PSM is converted.
  const Opened good = opener_->OpenFile(Write("three.psm", three).c_str(), {.acceptIt = false});
  ASSERT_EQ(good.status, OpenStatus::kOk);
  const Bytes goodImage(good.image, good.image + good.imageSize);

  // A cut PSM is refused, but the PSM converter's earlier image is still offered for playing.
  const Opened refused = opener_->OpenFile(Write("bad.psm", {'P', 'S', 'M', ' ', 0}).c_str());
  EXPECT_EQ(refused.status, OpenStatus::kNotConverted);
  ASSERT_NE(refused.image, nullptr);
  EXPECT_EQ(Bytes(refused.image, refused.image + refused.imageSize), goodImage);
  EXPECT_EQ(refused.songs.count, 1u) << "the refused file's reading replaced the song list";

  const Opened unknown = opener_->OpenFile(Write("noise", Bytes(64, 1)).c_str());
  EXPECT_EQ(unknown.status, OpenStatus::kUnknownKind);
  EXPECT_EQ(unknown.image, nullptr);
  // The unknown file gave no image, yet export still writes the PSM converter's image.
  ASSERT_EQ(opener_->ExportToFile(exported.c_str()), 0) << "still the PSM converter's image";
  std::ifstream in(exported, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), goodImage);

  const Bytes notRiff = fixtures::j2b::WrapJ2b(Bytes{'J', 'U', 'N', 'K', 0, 0, 0, 0});
  EXPECT_EQ(opener_->OpenBytes(notRiff.data(), notRiff.size()).status, OpenStatus::kNotConverted);
  // A refused J2B makes the export follow the J2B converter, which has no image, so exporting
  // returns 1.
  EXPECT_EQ(opener_->ExportToFile(exported.c_str()), 1) << "the J2B converter holds no image";
}

}  // namespace
