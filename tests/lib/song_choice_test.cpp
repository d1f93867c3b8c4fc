// The songs of a PSM file of several through the C interface: counted,
// named, chosen (each then plays with its own speed, orders and length),
// and a song the module lacks refused with nothing changed.

#include <gtest/gtest.h>

#include <vector>

#include "orvane/orvane.h"
#include "psm_writer.h"

namespace {

// Closes whatever handle open stored, even when an ASSERT ends the test early.
struct Handle {
  orvane_module* module = nullptr;
  ~Handle() { orvane_close(module); }
};

TEST(CApiSongs, CountNameAndChoose) {
  const fixtures::Bytes file = fixtures::BuildPsm(fixtures::ThreeSongPsm());
  Handle h;
  ASSERT_EQ(orvane_open_memory(file.data(), file.size(), &h.module), ORVANE_OK);
  EXPECT_EQ(orvane_get_song_count(h.module), 3u);
  // Right after opening, the song playing is the last of the three.
  EXPECT_EQ(orvane_get_song(h.module), 3u);
  EXPECT_STREQ(orvane_get_song_id(h.module, 2), "SECOND");
  // Song ids are numbered from 1: both 0 and a number past the count give nullptr.
  EXPECT_EQ(orvane_get_song_id(h.module, 4), nullptr);
  EXPECT_EQ(orvane_get_song_id(h.module, 0), nullptr);
  // The rate is set before any song is chosen, so each case below can check that choosing a song
  // keeps it.
  ASSERT_EQ(orvane_set_sample_rate(h.module, 22050), ORVANE_OK);

  // The values each song is expected to show: speed and tempo after rendering, its order count and
  // its length in seconds at this rate.
  struct Case {
    uint32_t song;
    uint32_t speed, tempo, orders;
    double seconds;
  };
  // For example, song 2 should play at speed 3 and tempo 150, with 1 order and a length of 0.4 s.
  for (const Case& c : {Case{1, 6, 125, 3, 1.68}, Case{2, 3, 150, 1, 0.4}, Case{3, 4, 100, 3, 1.0}}) {
    ASSERT_EQ(orvane_select_song(h.module, c.song), ORVANE_OK) << c.song;
    EXPECT_EQ(orvane_get_song(h.module), c.song);
    EXPECT_EQ(orvane_get_order_count(h.module), c.orders) << c.song;
    EXPECT_NEAR(orvane_get_duration(h.module), c.seconds, 1e-9) << c.song;
    EXPECT_EQ(orvane_get_sample_rate(h.module), 22050u) << "the settings stay";
    std::vector<float> frames(2 * 64);
    EXPECT_EQ(orvane_render_f32(h.module, frames.data(), 64), 64u);
    // Speed and tempo are read after 64 frames have been rendered, so they come from the song as
    // it plays.
    EXPECT_EQ(orvane_get_speed(h.module), c.speed) << c.song;
    EXPECT_EQ(orvane_get_tempo(h.module), c.tempo) << c.song;
    const uint8_t* image = nullptr;
    size_t size = 0;
    ASSERT_EQ(orvane_get_it_image(h.module, &image, &size), ORVANE_OK);
    // The size is checked before byte 0x32 is read, and that byte must equal the chosen song's
    // speed.
    ASSERT_GT(size, 0x33u);
    EXPECT_EQ(image[0x32], c.speed) << "the image is the song's";
  }

  ASSERT_EQ(orvane_select_song(h.module, 1), ORVANE_OK);
  // Song 1 was chosen just before, so these refusals must leave song 1 selected.
  EXPECT_EQ(orvane_select_song(h.module, 4), ORVANE_ERROR_NO_SUCH_SONG);
  EXPECT_EQ(orvane_select_song(h.module, 0), ORVANE_ERROR_NO_SUCH_SONG);
  EXPECT_EQ(orvane_get_song(h.module), 1u);
  EXPECT_EQ(orvane_select_song(nullptr, 1), ORVANE_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(orvane_get_song_count(nullptr), 0u);
  EXPECT_EQ(orvane_get_song(nullptr), 0u);
}

TEST(CApiSongs, AModuleOfOneSong) {
  // Keeps only the third song, so the file's one song is named THIRD.
  fixtures::PsmSong song = fixtures::OnlyLastSong(fixtures::ThreeSongPsm());
  const fixtures::Bytes file = fixtures::BuildPsm(song);
  Handle h;
  ASSERT_EQ(orvane_open_memory(file.data(), file.size(), &h.module), ORVANE_OK);
  EXPECT_EQ(orvane_get_song_count(h.module), 1u);
  EXPECT_EQ(orvane_get_song(h.module), 1u);
  EXPECT_STREQ(orvane_get_song_id(h.module, 1), "THIRD") << "a file of one song names it too";
  std::vector<float> frames(2 * 64);
  EXPECT_EQ(orvane_render_f32(h.module, frames.data(), 64), 64u);
  // Choosing the song that is already playing takes the position back to 0.
  EXPECT_EQ(orvane_select_song(h.module, 1), ORVANE_OK);
  EXPECT_EQ(orvane_get_position_seconds(h.module), 0.0) << "back at its start";
  EXPECT_EQ(orvane_select_song(h.module, 2), ORVANE_ERROR_NO_SUCH_SONG);
}

}  // namespace
