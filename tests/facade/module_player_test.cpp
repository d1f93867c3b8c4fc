#include "module_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "it_writer.h"

namespace {

using audio::ModulePlayer;

constexpr uint32_t kRate = 44100;
// Speed 3 at 125 BPM: 3 ticks of 882 frames per row at 44.1 kHz.
constexpr uint64_t kRowFrames = 3 * 882;
constexpr uint16_t kRows = 8;

// Eight rows with a short, unlooped note on every even row that ends in
// silence, so nothing sounds across a row start; with `jumpBack` the last row jumps to the
// first order (the song loops), without it the song runs off its order list.
std::vector<uint8_t> ShortNotesSong(bool jumpBack, int orders = 1) {
  fixtures::ItModule m;
  m.title = "short notes";
  m.speed = 3;
  fixtures::ItSample sample = fixtures::ItSample::Sine(64);
  sample.name = "sine";
  sample.loop = false;
  sample.frames.resize(200, 0);
  m.samples.push_back(sample);
  m.patterns[0].rows = kRows;
  for (uint16_t row = 0; row < kRows; row += 2) {
    m.patterns[0].events.push_back({.row = row, .note = 60 + row, .instrument = 1});
  }
  if (jumpBack) m.patterns[0].events.push_back({.row = kRows - 1, .channel = 1, .command = 2, .parameter = 0});
  m.orders.assign(static_cast<std::size_t>(orders), 0);
  return fixtures::WriteIt(m);
}

ModulePlayer& Loaded(ModulePlayer& player, const std::vector<uint8_t>& image) {
  EXPECT_EQ(player.LoadImage(image.data(), image.size()), audio::LoadError::kNone);
  return player;
}

std::vector<float> RenderAll(ModulePlayer& player, std::size_t limitFrames) {
  std::vector<float> out(limitFrames * 2);
  out.resize(player.Render(out.data(), limitFrames) * 2);
  return out;
}

TEST(ModulePlayerTest, NoSongRendersNothingAndAnswersEmpty) {
  ModulePlayer player;
  float frame[2] = {1.0f, 1.0f};
  EXPECT_FALSE(player.Loaded());
  EXPECT_EQ(player.Render(frame, 1), 0u);
  EXPECT_FALSE(player.SeekToTime(1.0));
  EXPECT_FALSE(player.SeekToOrder(0));
  EXPECT_EQ(player.Position().order, 0);
  EXPECT_EQ(player.Title(), "");
  EXPECT_EQ(player.SampleCount(), 0u);
  EXPECT_EQ(player.SampleName(0), "");
  EXPECT_EQ(player.Duration().seconds, 0.0);
  EXPECT_FALSE(player.Load(nullptr));
}

TEST(ModulePlayerTest, BadImageKeepsThePreviousSong) {
  ModulePlayer player;
  Loaded(player, ShortNotesSong(true));
  std::vector<uint8_t> truncated = ShortNotesSong(false);
  truncated.resize(truncated.size() / 2);
  std::string detail;
  EXPECT_NE(player.LoadImage(truncated.data(), truncated.size(), &detail), audio::LoadError::kNone);
  EXPECT_FALSE(detail.empty());
  EXPECT_EQ(player.Title(), "short notes");
  EXPECT_TRUE(player.Loops());
}

TEST(ModulePlayerTest, Metadata) {
  ModulePlayer player;
  Loaded(player, ShortNotesSong(true, 3));
  EXPECT_EQ(player.Title(), "short notes");
  EXPECT_EQ(player.ChannelCount(), 2u);
  EXPECT_EQ(player.OrderCount(), 3u);
  EXPECT_EQ(player.PatternCount(), 1u);
  EXPECT_EQ(player.SampleCount(), 1u);
  EXPECT_EQ(player.SampleName(0), "sine");
  EXPECT_EQ(player.SampleName(1), "");
  EXPECT_EQ(player.InstrumentCount(), 0u);
  // The jump back ends the first pass after one pattern.
  EXPECT_DOUBLE_EQ(player.Duration().seconds, static_cast<double>(kRows * kRowFrames) / kRate);
  EXPECT_TRUE(player.Loops());
}

// Rendering stops at the end of the last pass; a song that does not jump
// back has one pass however many are asked for.
TEST(ModulePlayerTest, PassCountEndsRendering) {
  struct Case {
    bool jumpBack;
    uint32_t passes;
    uint64_t passesPlayed;
  };
  for (const Case c : {Case{true, 1, 1}, Case{true, 3, 3}, Case{false, 1, 1}, Case{false, 3, 1}}) {
    SCOPED_TRACE(testing::Message() << "jumpBack " << c.jumpBack << ", passes " << c.passes);
    ModulePlayer player;
    Loaded(player, ShortNotesSong(c.jumpBack));
    player.SetPassCount(c.passes);
    const std::size_t frames = RenderAll(player, 10 * kRate).size() / 2;
    EXPECT_EQ(frames, c.passesPlayed * kRows * kRowFrames);
    EXPECT_TRUE(player.Finished());
    EXPECT_EQ(player.Duration().seconds * kRate, static_cast<double>(frames));
    EXPECT_EQ(player.Duration().loops, c.jumpBack);
  }
}

TEST(ModulePlayerTest, ForEverAndARaisedPassCountGoOn) {
  ModulePlayer player;
  Loaded(player, ShortNotesSong(true));
  RenderAll(player, 10 * kRate);
  ASSERT_TRUE(player.Finished());
  player.SetPassCount(0);
  EXPECT_FALSE(player.Finished());
  EXPECT_EQ(RenderAll(player, 5 * kRate).size(), 5 * kRate * 2);
  EXPECT_GE(player.Position().passesEnded, 3u);
}

// A seek lands exactly where rendering from the start would be, when no
// note sounds across the landing tick's start: at a row, inside a tick, and
// in a later pass.
TEST(ModulePlayerTest, SeekToTimeMatchesRenderingFromTheStart) {
  ModulePlayer reference;
  Loaded(reference, ShortNotesSong(true));
  reference.SetPassCount(3);
  const std::vector<float> whole = RenderAll(reference, 10 * kRate);
  constexpr std::size_t kCompared = 2000;
  for (const uint64_t target : {uint64_t{0}, 2 * kRowFrames, 2 * kRowFrames + 300, 3 * kRowFrames,
                                kRows * kRowFrames + 4 * kRowFrames + 17}) {
    SCOPED_TRACE(target);
    ModulePlayer player;
    Loaded(player, ShortNotesSong(true));
    player.SetPassCount(3);
    ASSERT_TRUE(player.SeekToTime(static_cast<double>(target) / kRate));
    EXPECT_EQ(player.Position().frames, target);
    EXPECT_EQ(player.Position().row, target / kRowFrames % kRows);
    const std::vector<float> part = RenderAll(player, kCompared);
    ASSERT_EQ(part.size(), kCompared * 2);
    for (std::size_t i = 0; i < part.size(); ++i) {
      ASSERT_FLOAT_EQ(part[i], whole[target * 2 + i]) << "sample " << i;
    }
  }
}

TEST(ModulePlayerTest, SeekBeyondTheLastPassStopsThere) {
  ModulePlayer player;
  Loaded(player, ShortNotesSong(true));
  EXPECT_FALSE(player.SeekToTime(60.0));
  EXPECT_TRUE(player.Finished());
  float frame[2];
  EXPECT_EQ(player.Render(frame, 1), 0u);
  // Refused without moving: a song played for ever would run for ages.
  player.SetPassCount(0);
  const uint64_t at = player.Position().frames;
  for (const double bad : {-1.0, std::nan(""), double{INFINITY}, ModulePlayer::kSeekLimitSeconds + 1}) {
    EXPECT_FALSE(player.SeekToTime(bad));
    EXPECT_EQ(player.Position().frames, at);
  }
  // A seek back within the song plays again.
  EXPECT_TRUE(player.SeekToTime(0.01));
  EXPECT_EQ(player.Render(frame, 1), 1u);
}

TEST(ModulePlayerTest, SeekToOrder) {
  ModulePlayer player;
  Loaded(player, ShortNotesSong(false, 3));
  ASSERT_TRUE(player.SeekToOrder(2));
  EXPECT_EQ(player.Position().order, 2);
  EXPECT_EQ(player.Position().row, 0);
  EXPECT_EQ(player.Position().frames, 2 * kRows * kRowFrames);
  EXPECT_FALSE(player.SeekToOrder(3));
  EXPECT_EQ(player.Position().order, 2) << "a failed seek keeps the place";
  EXPECT_EQ(player.Position().frames, 2 * kRows * kRowFrames);
}

TEST(ModulePlayerTest, SampleRateRangeAndChangeKeepsTheTime) {
  ModulePlayer player;
  for (const uint32_t bad : {0u, 7999u, 192001u}) EXPECT_FALSE(player.SetSampleRate(bad));
  EXPECT_EQ(player.SampleRate(), kRate);
  Loaded(player, ShortNotesSong(true));
  RenderAll(player, kRate / 10);
  ASSERT_TRUE(player.SetSampleRate(8000));
  EXPECT_EQ(player.Position().frames, 800u);
  ASSERT_TRUE(player.SetSampleRate(192000));
  EXPECT_EQ(player.Position().frames, 19200u);
  // One pass is the same song time at any rate.
  EXPECT_NEAR(static_cast<double>(19200 + RenderAll(player, 10 * 192000).size() / 2) / 192000,
              player.Duration().seconds, 1e-3);
}

// Every client asks for frames in its own portions; the samples must not
// depend on them. A looped sine at odd pitches sounds all the time.
TEST(ModulePlayerTest, OutputDoesNotDependOnThePortionsAskedFor) {
  fixtures::ItModule m;
  m.samples.push_back(fixtures::ItSample::Sine(37));
  for (uint8_t ch = 0; ch < 3; ++ch) m.patterns[0].events.push_back({.row = 0, .channel = ch, .note = 61 + 5 * ch, .instrument = 1});
  const std::vector<uint8_t> image = fixtures::WriteIt(m);
  ModulePlayer whole;
  Loaded(whole, image);
  const std::vector<float> expected = RenderAll(whole, 20000);
  for (const std::size_t portion : {std::size_t{1}, std::size_t{7}, std::size_t{333}, std::size_t{4096}}) {
    SCOPED_TRACE(portion);
    ModulePlayer player;
    Loaded(player, image);
    std::vector<float> got(expected.size());
    for (std::size_t at = 0; at < 20000; at += portion) {
      player.Render(got.data() + at * 2, std::min(portion, 20000 - at));
    }
    ASSERT_EQ(got, expected);
    EXPECT_EQ(player.LastFrame().right, expected.back());
  }
}

TEST(ModulePlayerTest, Int16IsTheFloatRenderRoundedAndClipped) {
  ModulePlayer floats, ints;
  Loaded(floats, ShortNotesSong(true));
  Loaded(ints, ShortNotesSong(true));
  const std::vector<float> f = RenderAll(floats, 10 * kRate);
  std::vector<int16_t> s(10 * kRate * 2);
  ASSERT_EQ(ints.RenderInt16(s.data(), 10 * kRate), f.size() / 2);
  bool sounded = false;
  for (std::size_t i = 0; i < f.size(); ++i) {
    const float clipped = std::fmax(-1.0f, std::fmin(1.0f, f[i]));
    ASSERT_EQ(s[i], static_cast<int16_t>(std::lround(clipped * 32767.0))) << i;
    sounded = sounded || s[i] != 0;
  }
  EXPECT_TRUE(sounded);
}

}  // namespace

// A song of no length (an order list that reaches no pattern, as in a cut
// file) has nothing to play: it is finished from the load on and renders
// nothing, even when played for ever, and no seek finds anything in it.
TEST(ModulePlayerTest, ASongOfNoLengthEndsAtOnce) {
  const std::vector<std::vector<uint8_t>> orderLists = {{}, {254, 254}, {254, 255, 0}};
  for (const std::vector<uint8_t>& orders : orderLists) {
    for (const uint32_t passes : {1u, 3u, 0u}) {
      SCOPED_TRACE(testing::Message() << orders.size() << " order entries, passes " << passes);
      fixtures::ItModule m;
      m.orders = orders;
      const std::vector<uint8_t> image = fixtures::WriteIt(m);
      ModulePlayer player;
      player.SetPassCount(passes);
      Loaded(player, image);
      EXPECT_TRUE(player.Finished());
      EXPECT_TRUE(RenderAll(player, 4096).empty());
      EXPECT_FALSE(player.SeekToTime(1.0));
      EXPECT_TRUE(RenderAll(player, 4096).empty());
      EXPECT_TRUE(player.Finished());
      EXPECT_EQ(player.Duration().seconds, 0.0);
    }
  }
}
