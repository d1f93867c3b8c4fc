// Files with several SONG chunks: every song is listed with what it sets,
// the default image stays the one the last SONG chunk's values give, and a
// chosen song's image carries that song's values over the shared patterns
// and samples.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "it_reader.h"
#include "psm2it_convertor.h"
#include "psm_reader.h"
#include "psm_writer.h"

namespace {

using fixtures::Bytes;
using fixtures::PsmSong;

std::string IdText(const uint8_t* id) {
  std::string text(reinterpret_cast<const char*>(id), 8);
  return text.substr(0, text.find('\0'));
}

// A SONG body of its three fields and nothing else: no OPLH sets anything.
Bytes BareSongBody(const std::string& id, uint8_t channels) {
  Bytes body;
  fixtures::PutText(body, id, 8);
  fixtures::Put16(body, 0);
  body.push_back(channels);
  return body;
}

class SongListTest : public testing::Test {
 protected:
  psm::ReadResult Read(const Bytes& file) { return psm::ReadSong(file, *song_); }
  const psm::SongInfo& Info() const { return song_->info; }
  const psm::SongSettings& Listed(std::size_t k) const { return song_->songs[k - 1]; }

  std::unique_ptr<psm::Song> song_ = std::make_unique<psm::Song>();
};

TEST_F(SongListTest, EachSongChunkIsListedInFileOrder) {
  ASSERT_EQ(Read(fixtures::BuildPsm(fixtures::ThreeSongPsm())), psm::ReadResult::kOk);
  ASSERT_EQ(Info().songChunkCount, 3u);
  struct Case {
    const char* id;
    uint8_t channels, speed, tempo;
    uint16_t orders;
    int8_t lastPan;
  };
  const Case cases[] = {{"FIRST", 4, 6, 125, 3, 127},
                        {"SECOND", 2, 3, 150, 1, 40},
                        {"THIRD", 6, 4, 100, 3, 50}};
  for (std::size_t k = 1; k <= 3; ++k) {
    const Case& c = cases[k - 1];
    const psm::SongSettings& s = Listed(k);
    EXPECT_EQ(IdText(s.songId), c.id);
    EXPECT_EQ(s.channelCount, c.channels) << c.id;
    EXPECT_EQ(s.channels[c.channels - 1].pan, c.lastPan) << c.id;
    EXPECT_EQ(s.initialSpeed, c.speed) << c.id;
    EXPECT_EQ(s.initialTempo, c.tempo) << c.id;
    EXPECT_EQ(s.orderCount, c.orders) << c.id;
  }
  EXPECT_EQ(Listed(3).orders[0].patternId, fixtures::Tag("C"));
  // The settings in force after the walk are the last song's.
  EXPECT_EQ(std::memcmp(&Info().settings, &Listed(3), sizeof(psm::SongSettings)), 0);
}

// A SONG chunk sets only what it holds: with no OPLH, the song keeps the
// speed, tempo and orders of the chunk before it, under its own id.
TEST_F(SongListTest, ASongWithoutOplhKeepsTheEarlierValues) {
  PsmSong first;
  first.speed = 5;
  first.orders = {"P0", "P1"};
  const Bytes file = fixtures::PsmBuilder()
                         .Header()
                         .Chunk("SONG", fixtures::SongBody(first))
                         .Chunk("SONG", BareSongBody("BARE", 2))
                         .Finish();
  ASSERT_EQ(Read(file), psm::ReadResult::kOk);
  ASSERT_EQ(Info().songChunkCount, 2u);
  EXPECT_EQ(IdText(Listed(2).songId), "BARE");
  EXPECT_EQ(Listed(2).channelCount, 2);
  EXPECT_EQ(Listed(2).initialSpeed, 5);
  EXPECT_EQ(Listed(2).orderCount, 2);
}

TEST_F(SongListTest, ListEdges) {
  struct Case {
    const char* label;
    Bytes file;
    uint32_t chunks;
    uint8_t lastSpeed;  // the settings in force after the walk
  };
  // One SONG chunk more than the list holds: it is counted, and it still
  // sets the default song, but it is not listed.
  fixtures::PsmBuilder many;
  many.Header();
  for (std::size_t k = 0; k <= psm::kMaxSongs; ++k) {
    PsmSong s;
    s.speed = uint8_t(k + 1);
    many.Chunk("SONG", fixtures::SongBody(s));
  }
  // A second SONG chunk cut off inside its OPLH: listed with what it set.
  PsmSong cut = fixtures::ThreeSongPsm();
  cut.laterSongs.resize(1);
  cut.patterns.clear();
  cut.samples.clear();
  Bytes cutFile = fixtures::BuildPsm(cut);
  cutFile.resize(cutFile.size() - 5);  // the second song's tail and last order entry
  const Case cases[] = {
      {"no SONG chunk", fixtures::PsmBuilder().Header().Chunk("TITL", Bytes{'t'}).Finish(), 0, 0},
      {"over the list", many.Finish(), uint32_t(psm::kMaxSongs + 1), uint8_t(psm::kMaxSongs + 1)},
      {"cut off", cutFile, 2, 3},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(Read(c.file), psm::ReadResult::kOk) << c.label;
    EXPECT_EQ(Info().songChunkCount, c.chunks) << c.label;
    EXPECT_EQ(psm::ListedSongCount(Info()), std::min<uint32_t>(c.chunks, psm::kMaxSongs))
        << c.label;
    EXPECT_EQ(Info().settings.initialSpeed, c.lastSpeed) << c.label;
  }
  EXPECT_EQ(Listed(2).initialSpeed, 3);  // the cut-off file's second song
}

class SongChoiceTest : public testing::Test {
 protected:
  uint8_t Load(const PsmSong& song) {
    return convertor_->LoadFile(fixtures::WriteTempFile(fixtures::BuildPsm(song), "songs.psm").c_str());
  }
  Bytes ImageBytes() const {
    return Bytes(convertor_->GetImage(), convertor_->GetImage() + convertor_->GetImageSize());
  }
  fixtures::ItImage Image() const {
    fixtures::ItImage it;
    std::string error;
    EXPECT_EQ(fixtures::CheckItLayout(convertor_->GetImage(), convertor_->GetImageSize()), "");
    EXPECT_TRUE(fixtures::ParseItImage(convertor_->GetImage(), convertor_->GetImageSize(), &it,
                                       &error))
        << error;
    return it;
  }

  std::unique_ptr<psm2itConvertor> convertor_ = std::make_unique<psm2itConvertor>();
};

// The image with no song chosen is the one the last SONG chunk's values
// give, byte for byte as a file holding only that chunk converts.
TEST_F(SongChoiceTest, DefaultImageIsTheLastSongsAsBefore) {
  const PsmSong three = fixtures::ThreeSongPsm();
  ASSERT_EQ(Load(fixtures::OnlyLastSong(three)), 0);
  const Bytes lastAlone = ImageBytes();
  EXPECT_EQ(convertor_->SongCount(), 1u);

  ASSERT_EQ(Load(three), 0);
  EXPECT_EQ(ImageBytes(), lastAlone);
  EXPECT_EQ(convertor_->SongCount(), 3u);
  EXPECT_EQ(convertor_->DefaultSong(), 3u);
  EXPECT_EQ(convertor_->SelectedSong(), 0u);
  ASSERT_EQ(convertor_->SelectSong(3), 0);
  EXPECT_EQ(ImageBytes(), lastAlone);
  ASSERT_EQ(convertor_->SelectSong(1), 0);
  EXPECT_NE(ImageBytes(), lastAlone);
  ASSERT_EQ(convertor_->SelectSong(0), 0);
  EXPECT_EQ(ImageBytes(), lastAlone);
}

TEST_F(SongChoiceTest, EachChosenSongHasItsOwnValues) {
  ASSERT_EQ(Load(fixtures::ThreeSongPsm()), 0);
  const fixtures::ItImage first = Image();
  struct Case {
    uint32_t song;
    const char* id;
    uint8_t speed, tempo;
    Bytes orders;
    Bytes pans;  // channels 0.. up to the first unused one (255)
  };
  const Case cases[] = {
      {1, "FIRST", 6, 125, {0, 1, 2, 255}, {0, 16, 48, 63, 255}},
      {2, "SECOND", 3, 150, {1, 255}, {22, 42, 255}},
      {3, "THIRD", 4, 100, {2, 0, 0, 255}, {32, 34, 37, 39, 42, 44, 255}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(convertor_->SelectSong(c.song), 0) << c.id;
    EXPECT_EQ(convertor_->SelectedSong(), c.song);
    EXPECT_EQ(IdText(convertor_->SongId(c.song)), c.id);
    const fixtures::ItImage it = Image();
    EXPECT_EQ(it.initialSpeed, c.speed) << c.id;
    EXPECT_EQ(it.initialTempo, c.tempo) << c.id;
    EXPECT_EQ(it.ordNum, c.orders.size()) << c.id;
    EXPECT_EQ(it.orders, c.orders) << c.id;
    EXPECT_EQ(Bytes(it.channelPan, it.channelPan + c.pans.size()), c.pans) << c.id;
    EXPECT_EQ(it.channelPan[63], 255) << c.id;
    // What the songs share stays as it is.
    EXPECT_EQ(it.songName, first.songName) << c.id;
    EXPECT_EQ(it.patNum, 3) << c.id;
    EXPECT_EQ(it.smpNum, 1) << c.id;
    ASSERT_EQ(it.patterns.size(), first.patterns.size()) << c.id;
    for (std::size_t p = 0; p < it.patterns.size(); ++p) {
      EXPECT_EQ(it.patterns[p].rows, first.patterns[p].rows) << c.id;
      EXPECT_EQ(it.patterns[p].data, first.patterns[p].data) << c.id;
    }
    EXPECT_EQ(it.samples[0].data, first.samples[0].data) << c.id;
  }
}

TEST_F(SongChoiceTest, NoSuchSongKeepsTheImage) {
  EXPECT_EQ(convertor_->SelectSong(0), 3);  // nothing loaded yet
  ASSERT_EQ(Load(fixtures::ThreeSongPsm()), 0);
  ASSERT_EQ(convertor_->SelectSong(2), 0);
  const Bytes second = ImageBytes();
  EXPECT_EQ(convertor_->SelectSong(4), 3);
  EXPECT_EQ(convertor_->SongId(4), nullptr);
  EXPECT_EQ(convertor_->SongId(0), nullptr);
  EXPECT_EQ(ImageBytes(), second);
  EXPECT_EQ(convertor_->SelectedSong(), 2u);

  // A failed load overwrote the model: no song can be chosen from it, and
  // the image stays the one that was built.
  PsmSong bad;
  bad.channelCount = 40;
  ASSERT_EQ(Load(bad), 2);
  EXPECT_EQ(convertor_->SongCount(), 0u);
  EXPECT_EQ(convertor_->SelectSong(1), 3);
  EXPECT_EQ(convertor_->SelectSong(0), 3);
  EXPECT_EQ(ImageBytes(), second);

  // A file without SONG chunks has no songs, only its default image.
  PsmSong none;
  none.writeSongChunk = false;
  none.title = "no songs";
  ASSERT_EQ(Load(none), 0);
  EXPECT_EQ(convertor_->SongCount(), 0u);
  EXPECT_EQ(convertor_->DefaultSong(), 0u);
  EXPECT_EQ(convertor_->SelectSong(1), 3);
  EXPECT_EQ(convertor_->SelectSong(0), 0);
}

}  // namespace
