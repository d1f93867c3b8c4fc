// IT's loop rules as the mixer applies them: where a position wraps to,
// which frame an interpolation tap reads around a loop, and the loop a
// voice plays before and after its note is released.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "it_writer.h"
#include "loop_rules.h"
#include "module.h"
#include "renderer.h"

namespace {

using audio::LoopMode;
using audio::LoopRegion;
using audio::kPositionOne;

// Half a frame in the fixed-point position units, for the fractional cases below.
constexpr int64_t kHalf = kPositionOne / 2;

TEST(LoopRules, WrapPosition) {
  struct Case {
    const char* name;
    LoopRegion loop;
    int64_t position;
    bool backwards;
    int64_t wantPosition;
    bool wantBackwards;
    bool wantWrapped;
    bool wantEnded;
  };
  // Both regions span frames 10 to 20, a loop length of 10.
  const LoopRegion forward{LoopMode::kForward, 10, 20};
  const LoopRegion pingPong{LoopMode::kPingPong, 10, 20};
  const Case cases[] = {
      {"inside a forward loop", forward, 15 * kPositionOne + kHalf, false, 15 * kPositionOne + kHalf, false, false, false},
      {"forward loop end", forward, 20 * kPositionOne, false, 10 * kPositionOne, false, true, false},
      {"forward overshoot of several loops", forward, 43 * kPositionOne + kHalf, false, 13 * kPositionOne + kHalf,
       false, true, false},
      {"a forward loop plays forward", forward, 12 * kPositionOne, true, 12 * kPositionOne, false, false, false},
      {"ping-pong end on a whole frame turns on the end", pingPong, 20 * kPositionOne, false, 20 * kPositionOne,
       true, true, false},
      {"ping-pong 2.25 past the end", pingPong, 22 * kPositionOne + kPositionOne / 4, false,
       17 * kPositionOne + 3 * kPositionOne / 4, true, true, false},
      {"ping-pong overshoot of a length goes on forward from the begin", pingPong, 33 * kPositionOne, false,
       13 * kPositionOne, false, true, false},
      {"ping-pong backward onto the begin turns there", pingPong, 10 * kPositionOne + kHalf, true,
       10 * kPositionOne + kHalf, false, false, false},
      {"ping-pong backward 2 before the begin", pingPong, 8 * kPositionOne + kPositionOne / 4, true,
       12 * kPositionOne + 3 * kPositionOne / 4, false, false, false},
      {"one-shot before its end", LoopRegion{}, 39 * kPositionOne, false, 39 * kPositionOne, false, false, false},
      {"one-shot at its end", LoopRegion{}, 40 * kPositionOne, false, 40 * kPositionOne, false, false, true},
      {"one-shot backward past its start", LoopRegion{}, -1, true, -1, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const audio::WrapResult r = audio::WrapPosition(c.loop, 40, c.position, c.backwards);
    EXPECT_EQ(r.position, c.wantPosition);
    EXPECT_EQ(r.backwards, c.wantBackwards);
    EXPECT_EQ(r.wrapped, c.wantWrapped);
    EXPECT_EQ(r.ended, c.wantEnded);
  }
}

// Each tap index is mapped to the frame it reads, for sample length 40. On a ping-pong loop, 20
// and 21 mirror about the end to 19 and 18. Once the loop has turned, 9 and 8 mirror about the
// begin to 10 and 11. In the 36..38 loop, which is shorter than the taps, indices are read as
// stored, and 40, past the sample, yields -1.
TEST(LoopRules, NeighbourFrames) {
  struct Case {
    const char* name;
    LoopRegion loop;
    bool wrapped;
    std::vector<int64_t> indices;
    std::vector<int64_t> frames;
  };
  const uint32_t length = 40;
  const Case cases[] = {
      {"one-shot: x[-1] is x[0], the last frame held", LoopRegion{}, false, {-3, -1, 0, 39, 40, 45},
       {0, 0, 0, 39, 39, 39}},
      {"forward loop: taps past the end wrap", {LoopMode::kForward, 10, 20}, false, {19, 20, 21, 31},
       {19, 10, 11, 11}},
      {"forward loop not yet wrapped: taps before the begin are stored", {LoopMode::kForward, 10, 20}, false,
       {8, 9}, {8, 9}},
      {"wrapped forward loop: taps before the begin read the loop end", {LoopMode::kForward, 10, 20}, true,
       {8, 9, 10}, {18, 19, 10}},
      {"ping-pong: taps past the end mirror", {LoopMode::kPingPong, 10, 20}, false, {20, 21, 35},
       {19, 18, 10}},
      {"turned ping-pong: taps before the begin mirror", {LoopMode::kPingPong, 10, 20}, true, {9, 8, -20},
       {10, 11, 19}},
      {"a loop shorter than the taps is not followed", {LoopMode::kForward, 36, 38}, true, {35, 38, 39, 40},
       {35, 38, 39, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> got;
    for (const int64_t index : c.indices) got.push_back(audio::NeighbourFrame(c.loop, length, c.wrapped, index));
    EXPECT_EQ(got, c.frames);
  }
}

// A note plays its sample's sustain loop until the note off, then the
// sample loop: the sequencer chooses the loop and the renderer hands it to
// the mixer. Each region holds its own level, so the output shows which one
// plays.
TEST(LoopChoice, NoteOffLeavesTheSustainLoopForTheSampleLoop) {
  // The fills leave frames 0 to 9 at level 20, frames 10 to 19 at 40 and frames 20 to 39 at 80.
  // The ping-pong sustain loop 2..8 therefore reads only level 20, and the sample loop 20..40
  // reads only level 80.
  fixtures::ItSample sample;
  sample.frames.assign(40, 80);                                   // the sample loop's level
  std::fill(sample.frames.begin(), sample.frames.begin() + 20, 40);  // between the loops
  std::fill(sample.frames.begin(), sample.frames.begin() + 10, 20);  // the sustain loop's level
  sample.sustainLoop = sample.sustainPingPong = true;
  sample.susLoopBegin = 2;
  sample.susLoopEnd = 8;
  sample.loop = true;
  sample.loopBegin = 20;
  sample.loopEnd = 40;
  fixtures::ItModule m;
  m.samples.push_back(sample);
  m.patterns[0].rows = 8;
  fixtures::ItEvent note;
  note.note = 60;
  note.instrument = 1;
  fixtures::ItEvent off;
  // The note off falls on row 2, so rows 0 and 1 hold the sustain loop and row 3 plays the sample
  // loop.
  off.row = 2;
  off.note = audio::kNoteOff;
  m.patterns[0].events = {note, off};
  const std::vector<uint8_t> bytes = fixtures::WriteIt(m);
  const audio::LoadResult loaded = audio::LoadModule(bytes.data(), bytes.size());
  // The test stops here if the written module fails to load, and prints the loader's detail.
  ASSERT_TRUE(loaded) << loaded.detail;

  audio::Renderer renderer(loaded.module, 44100);
  // Reading the nearest frame keeps each region's level exact, because no neighbouring frames are
  // blended in.
  renderer.SetInterpolation(audio::Interpolation::kNone);
  // kRow frames make one row. out holds four rows of interleaved stereo, so the left sample of
  // frame i sits at out[2*i].
  constexpr std::size_t kRow = 6 * 882;
  std::vector<float> out(4 * kRow * 2);
  ASSERT_EQ(renderer.Render(out.data(), 4 * kRow), 4 * kRow);
  // Both reads take the middle of a row, well after any gain ramp has settled.
  const float held = out[2 * (kRow + kRow / 2)];  // row 1: the sustain loop
  const float released = out[2 * (3 * kRow + kRow / 2)];  // row 3: the sample loop
  ASSERT_GT(held, 0.0f);
  // The same gain scales both regions, so the level ratio of 80 to 20 shows up as a factor of 4.
  EXPECT_FLOAT_EQ(released, 4.0f * held);
  // Every frame of row 1 must equal held: the sustain loop never reaches the level-40 frames from
  // 10 on.
  for (std::size_t i = kRow; i < 2 * kRow; ++i) ASSERT_EQ(out[2 * i], held) << "frame " << i;
}

}  // namespace
