// The offline render: pitch of a rendered tone, stopping at the song end,
// looping, and the position queries.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "playback_support.h"
#include "renderer.h"

namespace {

using namespace playback_test;
using fixtures::ItModule;

// Rising zero crossings of the left channel over `frames` frames.
int RisingCrossings(audio::Renderer& renderer, std::size_t frames) {
  std::vector<float> buffer(frames * 2);
  EXPECT_EQ(renderer.Render(buffer.data(), frames), frames);
  int crossings = 0;
  for (std::size_t i = 1; i < frames; ++i) {
    if (buffer[2 * (i - 1)] < 0.0f && buffer[2 * i] >= 0.0f) ++crossings;
  }
  return crossings;
}

TEST(Render, AOneCycleSampleSoundsAtTheNoteFrequency) {
  struct Case { const char* name; uint16_t flags; std::vector<fixtures::ItEvent> events; int hz; };
  // 64-frame cycle at C5Speed 28224: C-5 is 441 Hz.
  const std::vector<Case> cases = {
      {"C-5 linear", 0x09, {Note(0, 60)}, 441},
      {"C-6 Amiga", 0x01, {Note(0, 72)}, 882},
      {"C-4 after a slide up of an octave", 0x09,
       // 5 ticks of F20 (640 units) and four fine FF8 (128): 768 units.
       {NoteFx(0, 48, 'F', 0x20), Fx(1, 'F', 0xF8), Fx(2, 'F', 0xF8), Fx(3, 'F', 0xF8),
        Fx(4, 'F', 0xF8)},
       441},
  };
  for (const Case& c : cases) {
    ItModule m = OneSampleSong(c.events);
    m.samples[0] = fixtures::ItSample::Sine(64);
    m.samples[0].c5Speed = 28224;
    m.flags = c.flags;
    audio::Renderer renderer(LoadIt(m), 44100);
    std::vector<float> skip(5 * 6 * 882 * 2);
    renderer.Render(skip.data(), skip.size() / 2);  // past the slides
    EXPECT_NEAR(RisingCrossings(renderer, 44100), c.hz, 2) << c.name;
  }
}

TEST(Render, StopsAtTheSongEndOrLoops) {
  ItModule m = OneSampleSong({Note(0, 60)}, 4);
  const std::size_t songFrames = 4 * 6 * 882;
  for (const bool looping : {false, true}) {
    audio::Renderer renderer(LoadIt(m), 44100);
    renderer.SetPassLimit(looping ? 0 : 1);
    std::vector<float> buffer((songFrames + 1000) * 2, 7.0f);
    const std::size_t got = renderer.Render(buffer.data(), songFrames + 1000);
    EXPECT_EQ(got, looping ? songFrames + 1000 : songFrames);
    EXPECT_TRUE(renderer.SongEnded());
    if (!looping) {
      EXPECT_EQ(buffer[songFrames * 2], 7.0f) << "the rest is left untouched";
      EXPECT_EQ(renderer.Render(buffer.data(), 10), 0u);
    }
  }
}

TEST(Render, PositionTempoAndLastFrame) {
  ItModule m = OneSampleSong({Note(0, 60), Fx(2, 'T', 0x96, 1)});
  audio::Renderer renderer(LoadIt(m), 44100);
  // Two rows at 882 frames per tick, then ticks of 735 on row 2.
  std::vector<float> buffer((2 * 6 * 882 + 3 * 735) * 2);
  renderer.Render(buffer.data(), buffer.size() / 2);
  EXPECT_EQ(renderer.Order(), 0);
  EXPECT_EQ(renderer.Row(), 2);
  EXPECT_EQ(renderer.Tempo(), 0x96u);
  EXPECT_EQ(renderer.Speed(), 6u);
  EXPECT_NE(renderer.LastFrame().left, 0.0f);
  EXPECT_EQ(renderer.LastFrame().left, buffer[buffer.size() - 2]);
  renderer.Restart();
  EXPECT_EQ(renderer.Tempo(), 125u);
}

TEST(Render, ALoopOfNoLengthIsSilentAndHoldsItsPlace) {
  // A flagged loop with begin >= end is neither mixed nor advanced. With a
  // sustain loop of no length, note off leaves the sample to play from
  // frame 0 as a one-shot (256 frames at C-5, 8363 Hz: about 1350 output
  // frames), which it could not if it had been advancing silently.
  struct Case {
    const char* name;
    bool sustain;
    uint32_t begin, end;
  };
  const std::vector<Case> cases = {
      {"loop begin = end", false, 100, 100},
      {"loop begin after end", false, 200, 50},
      {"sustain loop begin = end", true, 0, 0},
  };
  const std::size_t row = 6 * 882;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixtures::ItEvent off;
    off.row = 2;
    off.note = audio::kNoteOff;
    ItModule m = OneSampleSong({Note(0, 60), off}, 8);
    fixtures::ItSample& s = m.samples[0];
    s.loop = !c.sustain;
    s.sustainLoop = c.sustain;
    s.loopBegin = s.susLoopBegin = c.begin;
    s.loopEnd = s.susLoopEnd = c.end;
    audio::Renderer renderer(LoadIt(m), 44100);
    std::vector<float> buffer(4 * row * 2);
    renderer.Render(buffer.data(), 4 * row);
    auto peak = [&](std::size_t from, std::size_t to) {
      float p = 0.0f;
      for (std::size_t i = 2 * from; i < 2 * to; ++i) p = std::max(p, std::fabs(buffer[i]));
      return p;
    };
    EXPECT_EQ(peak(0, 2 * row), 0.0f);
    if (c.sustain) {
      EXPECT_GT(peak(2 * row + 200, 2 * row + 1200), 0.01f);
    } else {
      EXPECT_EQ(peak(2 * row, 4 * row), 0.0f);
    }
  }
}

TEST(Render, ASongOfNoLength) {
  ItModule m = OneSampleSong({Note(0, 60)});
  m.orders = {255};
  audio::Renderer renderer(LoadIt(m), 44100);
  EXPECT_TRUE(renderer.HasNoLength());
  std::vector<float> buffer(200, 1.0f);
  // Nothing to play: it ends at once, looping or not.
  EXPECT_EQ(renderer.Render(buffer.data(), 100), 0u);
  EXPECT_EQ(buffer[0], 1.0f);
  renderer.SetPassLimit(1);
  EXPECT_EQ(renderer.Render(buffer.data(), 100), 0u);
}

}  // namespace

namespace {

// A slow sine (C-5 of a 64-frame cycle at 8363 Hz: about 131 Hz) whose
// every change of level happens abruptly in the pattern: note starts, a new
// note over a sounding one, note cut, volume column, channel volume, global
// volume, panning and a sample offset into the middle of a cycle. Rendered,
// the output must stay as smooth as the sine itself: any step the engine
// fails to ramp shows as a jump far above the sine's own slope.
TEST(Render, AbruptChangesInThePatternDoNotClick) {
  ItModule m;
  m.samples.push_back(fixtures::ItSample::Sine(64));
  m.patterns[0].rows = 32;
  m.patterns[0].events = {
      Note(0, 60, 1, 64),          // start at full volume
      Note(2, 67, 1),              // a new note over the sounding one
      Fx(4, 'M', 0x10),            // channel volume 64 -> 16
      Fx(6, 'M', 0x40),            // and back
      Note(8, 60, 1, 10),          // volume column down hard
      Note(10, 60, 1, 64),         // and up
      Fx(12, 'X', 0x00),           // pan hard left
      Fx(14, 'X', 0xFF),           // pan hard right
      Fx(16, 'V', 0x10),           // global volume down
      Fx(18, 'V', 0x80),           // and up
      NoteFx(20, 60, 'O', 0x01),   // restart 256 frames in, mid-cycle
      Note(22, 254, -1),           // note cut
      Note(24, 72, 1, 64),         // start again, an octave up
      Fx(26, 'S', 0xC1),           // note cut on tick 1
  };
  audio::Renderer renderer(LoadIt(m), 44100);
  renderer.SetPassLimit(1);
  std::vector<float> out(32 * 6 * 882 * 2);
  const std::size_t frames = renderer.Render(out.data(), out.size() / 2);
  ASSERT_GT(frames, 0u);

  float peak = 0.0f;
  float jump[2] = {0.0f, 0.0f};
  for (std::size_t i = 1; i < frames; ++i) {
    for (int ch = 0; ch < 2; ++ch) {
      peak = std::max(peak, std::fabs(out[2 * i + ch]));
      jump[ch] = std::max(jump[ch], std::fabs(out[2 * i + ch] - out[2 * (i - 1) + ch]));
    }
  }
  ASSERT_GT(peak, 0.05f) << "the song must be heard";
  // The steepest the sine itself gets, an octave up (about 262 Hz), at the
  // loudest level reached, with room for the interpolation's overshoot.
  const float sineSlope = peak * 2.0f * 3.14159265f * 262.0f / 44100.0f;
  for (int ch = 0; ch < 2; ++ch) {
    EXPECT_LE(jump[ch], 1.5f * sineSlope) << "channel " << ch << ", peak " << peak;
  }
}

// A cut sound fades out at the pitch its tick gives it: with a pitch
// envelope that leaps on the cut's tick, the fade follows the note that
// plays on uncut, scaled down by the ramp, not the note of the tick before.
TEST(Render, ACutSoundFadesAtThePitchOfItsTick) {
  auto render = [](std::vector<fixtures::ItEvent> events) {
    ItModule m = OneSampleSong(std::move(events));
    m.samples[0] = fixtures::ItSample::Sine(64);
    m.samples[0].c5Speed = 28224;
    fixtures::ItInstrument ins;
    ins.pitchEnvelope.flags = 1;
    ins.pitchEnvelope.nodes = {{0, 0}, {0, 5}, {24, 6}};  // an octave and a half up on tick 6
    m.instruments.push_back(ins);
    m.useInstruments = true;
    audio::Renderer renderer(LoadIt(m), 44100);
    std::vector<float> out(7 * 882 * 2);
    renderer.Render(out.data(), out.size() / 2);
    return out;
  };
  const std::vector<float> cut = render({Note(0, 60), Note(1, 254, -1)});
  const std::vector<float> kept = render({Note(0, 60)});
  // The first 128 frames of row 1 (tick 6): the fade against the kept note
  // as the gain ramp shrinks it, 1/64 of the way to silence per frame.
  double cross = 0.0, cutEnergy = 0.0, keptEnergy = 0.0;
  double ramp = 1.0;
  for (std::size_t i = 6 * 882; i < 6 * 882 + 128; ++i) {
    ramp *= 1.0 - 1.0 / 64.0;
    const double faded = ramp * kept[2 * i];
    cross += cut[2 * i] * faded;
    cutEnergy += double{cut[2 * i]} * cut[2 * i];
    keptEnergy += faded * faded;
  }
  ASSERT_GT(cutEnergy, 0.0) << "the cut sound fades, it does not stop dead";
  EXPECT_GT(cross / std::sqrt(cutEnergy * keptEnergy), 0.99);
}

// A row that names a channel twice replaces the new note again in the tick
// that started it. That note never played, so nothing fades: the sound that
// played stops dead, and only the last note's ramp-in is heard.
TEST(Render, ASoundReplacedTwiceInATickStopsWithoutAFade) {
  auto firstFramesOfRow1 = [](std::vector<fixtures::ItEvent> events) {
    audio::Renderer renderer(LoadIt(OneSampleSong(std::move(events))), 44100);
    std::vector<float> out(6 * 882 * 2 + 2 * 4);
    renderer.Render(out.data(), out.size() / 2);
    return std::vector<float>(out.end() - 2 * 4, out.end());
  };
  const std::vector<float> once = firstFramesOfRow1({Note(0, 60), Note(1, 64)});
  const std::vector<float> twice = firstFramesOfRow1({Note(0, 60), Note(1, 64), Note(1, 67)});
  for (std::size_t i = 0; i < once.size(); ++i) {
    EXPECT_GT(once[i], 0.05f) << i;  // the old sound fading out
    EXPECT_LT(twice[i], 0.1f * once[i]) << i;  // a ramp-in from silence
  }
}

// A sound slid past the mixer's limit (a step that no longer fits its
// signed 16.16 word) stops dead on that tick, with no fade.
TEST(Render, ASoundSlidPastTheMixersLimitStopsDead) {
  ItModule m = OneSampleSong({Note(0, 60), Fx(1, 'F', 0x10)});
  m.samples[0].c5Speed = 1400000000;  // just under the limit at 44.1 kHz
  audio::Renderer renderer(LoadIt(m), 44100);
  renderer.SetPassLimit(1);
  std::vector<float> out(8 * 882 * 2);
  renderer.Render(out.data(), out.size() / 2);
  const std::size_t cutTick = 7 * 882;  // row 1, tick 1: the first slide
  EXPECT_NE(out[2 * (cutTick - 1)], 0.0f) << "it plays up to the slide";
  for (std::size_t i = cutTick; i < out.size() / 2; ++i) {
    ASSERT_EQ(out[2 * i], 0.0f) << "frame " << i - cutTick << " after the cut";
  }
}

// A new note is held to the limit at its set frequency: one that starts
// beyond it stays silent even when its pitch envelope takes it under.
TEST(Render, ANoteThatStartsPastTheLimitNeverSounds) {
  struct Case {
    const char* name;
    uint32_t c5Speed;
    bool sounds;
  };
  const Case cases[] = {
      {"set frequency past the limit, four semitones down under it", 1500000000, false},
      {"set frequency under the limit", 1300000000, true},
  };
  for (const Case& c : cases) {
    ItModule m = OneSampleSong({Note(0, 60)});
    m.samples[0].c5Speed = c.c5Speed;
    fixtures::ItInstrument ins;
    ins.pitchEnvelope.flags = 1;
    ins.pitchEnvelope.nodes = {{-8, 0}, {-8, 10}};  // 4 semitones down
    m.instruments.push_back(ins);
    m.useInstruments = true;
    audio::Renderer renderer(LoadIt(m), 44100);
    std::vector<float> out(2 * 882 * 2);
    renderer.Render(out.data(), out.size() / 2);
    const bool heard = std::any_of(out.begin(), out.end(), [](float x) { return x != 0.0f; });
    EXPECT_EQ(heard, c.sounds) << c.name;
  }
}

// A channel muted in the header silences its own voices, those it left
// playing in the background included, and nothing else: the renders of
// each channel alone (every other one muted) add up to the whole song.
TEST(Render, MutedChannelsSilenceOnlyTheirOwnVoices) {
  constexpr int kChannels = 4;
  ItModule m;
  m.samples.push_back(fixtures::ItSample::Sine(64));
  fixtures::ItInstrument continues;
  continues.nna = 1;  // earlier notes play on in the background
  m.instruments = {continues, continues};
  m.instruments[1].nna = 3;  // and fade there
  m.instruments[1].fadeOut = 64;
  m.useInstruments = true;
  m.patterns[0].rows = 8;
  for (uint8_t ch = 0; ch < kChannels; ++ch) {
    m.channelPan[ch] = static_cast<uint8_t>(ch * 20);
    for (uint16_t row = 0; row < 8; row += 2) {
      fixtures::ItEvent e = Note(static_cast<uint16_t>(row + ch % 2), 48 + 3 * ch + row, 1 + ch % 2);
      e.channel = ch;
      m.patterns[0].events.push_back(e);
    }
  }
  const std::size_t frames = 8 * 6 * 882;
  auto render = [&](int solo) {
    ItModule copy = m;
    for (int ch = 0; ch < kChannels; ++ch) {
      if (solo >= 0 && ch != solo) copy.channelPan[ch] |= 0x80;
    }
    audio::Renderer renderer(LoadIt(copy), 44100);
    std::vector<float> out(frames * 2);
    renderer.Render(out.data(), frames);
    return out;
  };
  const std::vector<float> whole = render(-1);
  std::vector<float> sum(whole.size());
  for (int ch = 0; ch < kChannels; ++ch) {
    const std::vector<float> alone = render(ch);
    float peak = 0.0f;
    for (std::size_t i = 0; i < alone.size(); ++i) {
      sum[i] += alone[i];
      peak = std::max(peak, std::fabs(alone[i]));
    }
    EXPECT_GT(peak, 0.01f) << "channel " << ch << " alone must be heard";
  }
  float peak = 0.0f;
  float error = 0.0f;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    peak = std::max(peak, std::fabs(whole[i]));
    error = std::max(error, std::fabs(whole[i] - sum[i]));
  }
  ASSERT_GT(peak, 0.05f);
  EXPECT_LT(error, 1e-4f * peak);
}

}  // namespace
