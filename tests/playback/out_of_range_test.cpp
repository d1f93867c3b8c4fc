// Fields beyond their ranges: the final volume and pan are computed with
// IT's word and byte widths, so they wrap instead of growing; tables IT
// would read past are read within bounds; and generated PSM and J2B files
// with every field at its extremes never give a voice a gain past the
// widths' bound, nor a sample that is not a number.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "cvtj2b2it.h"
#include "j2b_writer.h"
#include "mix_level.h"
#include "pitch_tables.h"
#include "playback_support.h"
#include "psm2it_convertor.h"
#include "psm_writer.h"
#include "renderer.h"

namespace {

using namespace playback_test;
using fixtures::ItEnvelope;
using fixtures::ItInstrument;
using fixtures::ItModule;

// One instrument note at full note, channel and global volume, sample and
// instrument volumes and the volume envelope's single node as given.
ItModule FullVolumeNote(uint8_t sampleGlobal, uint8_t instrumentGlobal, int8_t envelopeNode) {
  ItModule m = OneSampleSong({Note(0, 60, 1, 64)});
  m.samples[0].globalVolume = sampleGlobal;
  ItInstrument ins;
  ins.globalVolume = instrumentGlobal;
  ins.volumeEnvelope.flags = 1;
  ins.volumeEnvelope.nodes = {{envelopeNode, 0}};
  m.instruments.push_back(ins);
  m.useInstruments = true;
  return m;
}

TEST(OutOfRange, FinalVolumeWrapsInWords) {
  struct Case {
    const char* name;
    uint8_t sampleGlobal, instrumentGlobal;
    int8_t node;  // as the byte is stored: 128..255 read as -128..-1
    int32_t finalVolume;
  };
  const Case cases[] = {
      // Envelope factors: node 64 is 16384 (x 1), 127 is 32512, a stored
      // 128 is 32768, 200 is 51200 and 255 is 65280 (x 3.98); the factor
      // scales by 1/16384, and every step is kept to 16 bits.
      {"in range", 64, 128, 64, 32768},
      {"node 127 nearly doubles", 64, 64, 127, 32512},  // 16384 x 32512 / 16384
      {"node 128 doubles: a full voice wraps to 0", 64, 128, -128, 0},  // 65536 wraps
      {"node 128 doubles a half voice", 64, 64, -128, 32768},
      {"node 255 nearly quadruples, kept to a word", 64, 128, -1, 65024},  // 130560 - 65536
      {"node 200", 64, 64, -56, 51200},  // 16384 x 51200 / 16384
      // Sample volume is (sample global x instrument global) >> 6 in a byte.
      {"sample global 100: sample volume 200", 100, 128, 64, 51200},  // 32768 x 200 / 128
      {"sample global 200: 400 kept to a byte", 200, 128, 64, 36864},  // 32768 x 144 / 128
  };
  for (const Case& c : cases) {
    Song song = Play(FullVolumeNote(c.sampleGlobal, c.instrumentGlobal, c.node));
    song.Ticks(1);
    EXPECT_EQ(song.Voice(0).finalVolume, c.finalVolume) << c.name;
  }
}

TEST(OutOfRange, SampleModeSampleVolumeIsAByte) {
  // The sample volume is twice the sample's global volume, kept to a byte:
  // 128, 200, then 400 & 255 = 144; a full note scales 32768 by it / 128.
  struct Case {
    uint8_t sampleGlobal;
    int32_t finalVolume;
  };
  for (const Case& c : {Case{64, 32768}, Case{100, 51200}, Case{200, 36864}}) {
    ItModule m = OneSampleSong({Note(0, 60, 1, 64)});
    m.samples[0].globalVolume = c.sampleGlobal;
    Song song = Play(m);
    song.Ticks(1);
    EXPECT_EQ(song.Voice(0).finalVolume, c.finalVolume) << int{c.sampleGlobal};
  }
}

TEST(OutOfRange, FinalPanRunsInBytesAndTheMixerTakesItAsItStands) {
  struct Case {
    const char* name;
    uint8_t pan;  // instrument default pan
    int8_t node;  // pan envelope, held
    int finalPan;
  };
  const Case cases[] = {
      {"in range", 48, 32, 64},
      {"node 96 swings past the side", 48, 96, 96},
      {"node -96 swings past the other", 16, -96, 255 & (16 - 48)},
      {"node 127 from the centre wraps in a signed byte", 32, 127, 159},
  };
  for (const Case& c : cases) {
    ItModule m = OneSampleSong({Note(0, 60)});
    ItInstrument ins;
    ins.defaultPan = c.pan;
    ins.panningEnvelope.flags = 1;
    ins.panningEnvelope.nodes = {{c.node, 0}};
    m.instruments.push_back(ins);
    m.useInstruments = true;
    Song song = Play(m);
    song.Ticks(1);
    const audio::Voice& v = song.Voice(0);
    EXPECT_EQ(v.finalPan, c.finalPan) << c.name;
    const audio::StereoGains g = audio::PanGains(32768, static_cast<uint8_t>(v.finalPan), 1.0f, true);
    EXPECT_FLOAT_EQ(g.left, (64.0f - static_cast<float>(c.finalPan)) / 64.0f) << c.name;
    EXPECT_FLOAT_EQ(g.right, static_cast<float>(c.finalPan) / 64.0f) << c.name;
  }
}

// Plays `event` on row 0 of a one-sample song whose sample's default volume
// is `sampleVolume`, and checks the voice's volume after ticks 1, 2, ...
void ExpectVolumesAfterTicks(const fixtures::ItEvent& event, uint8_t sampleVolume,
                             const std::vector<int32_t>& volumes, const char* name) {
  ItModule m = OneSampleSong({event});
  m.samples[0].volume = sampleVolume;
  Song song = Play(m);
  song.Ticks(1);
  for (std::size_t t = 0; t < volumes.size(); ++t) {
    song.Ticks(1);
    EXPECT_EQ(song.Voice(0).volume, volumes[t]) << name << ", tick " << t + 1;
  }
}

// A volume-column slide up adds in a byte and tests the sum as signed: from a
// sample default volume above 64 it climbs past 127 instead of stopping at
// 64, and the final volume then wraps in its word.
TEST(OutOfRange, VolumeColumnSlideUpFromAboveTheRange) {
  struct Case {
    const char* name;
    uint8_t sampleVolume;  // the note's volume, from the sample's default
    int slide;             // volume-column slide up 0..9
    std::vector<int32_t> volumes;  // after ticks 1, 2, 3
  };
  const Case cases[] = {
      {"in range: stops at 64", 60, 3, {63, 64, 64}},
      {"above 64, the sum below 128: held at 64", 100, 7, {64, 64, 64}},
      {"the sum past 127 is negative as a byte: climbs on", 125, 7, {132, 139, 146}},
      {"the byte wraps past 255", 250, 4, {254, 2, 6}},
  };
  for (const Case& c : cases) {
    ExpectVolumesAfterTicks(Note(0, 60, 1, 85 + c.slide), c.sampleVolume, c.volumes, c.name);
  }
  // Volume 132 gives the final volume of volume 4: 132 x 64 x 128 / 16 kept
  // to a word (sample mode).
  ItModule m = OneSampleSong({Note(0, 60, 1, 85 + 7)});
  m.samples[0].volume = 125;
  Song song = Play(m);
  song.Ticks(2);
  EXPECT_EQ(song.Voice(0).finalVolume, (4 * 64 * 128) >> 4);
}

// The volume column's fine slide up sums as its per-tick slide does: from a
// default volume of 126, five up is 131 (heard as volume 3 once the final
// volume wraps), not 64.
TEST(OutOfRange, VolumeColumnFineUpFromAboveTheRange) {
  struct Case {
    const char* name;
    uint8_t sampleVolume;
    int step;                      // fine volume up 0..9
    std::vector<int32_t> volumes;  // after ticks 1, 2
  };
  const Case cases[] = {
      {"in range: 60 + 3", 60, 3, {63, 63}},
      {"above 64, the sum below 128: held at 64", 100, 7, {64, 64}},
      {"the sum past 127 is negative as a byte: kept", 126, 5, {131, 131}},
      {"the byte wraps past 255", 250, 9, {3, 3}},
  };
  for (const Case& c : cases) {
    ExpectVolumesAfterTicks(Note(0, 60, 1, 65 + c.step), c.sampleVolume, c.volumes, c.name);
  }
}

// D (and K, L) slide in a byte whose sum is tested as signed, like the
// volume column: from above the range a sum past 127 drops to 0 and stops.
TEST(OutOfRange, VolumeSlideEffectFromAboveTheRange) {
  struct Case {
    const char* name;
    uint8_t sampleVolume;
    int parameter;                 // Dxy
    std::vector<int32_t> volumes;  // after ticks 1, 2, 3
  };
  const Case cases[] = {
      {"in range: slides down", 60, 0x04, {56, 52, 48}},
      {"above 64, the sum below 128: held at 64", 100, 0x70, {64, 64, 64}},
      {"the sum past 127 is negative as a byte: 0, and the slide stops", 125, 0x40, {0, 0, 0}},
      {"a slide of 0 from 131: negative as a byte, 0", 131, 0x00, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    ExpectVolumesAfterTicks(NoteFx(0, 60, 'D', c.parameter), c.sampleVolume, c.volumes, c.name);
  }
}

// One note of an instrument whose volume envelope stores node i as value i
// at tick i (node 0 as `firstNode`), with the count and loop given; speed 64
// so no new row comes.
ItModule StairEnvelopeSong(int count, uint8_t flags, uint8_t loopBegin, uint8_t loopEnd,
                           int8_t firstNode = 0, uint16_t fadeOut = 0) {
  ItInstrument ins;
  ins.fadeOut = fadeOut;
  ins.volumeEnvelope.flags = flags;
  ins.volumeEnvelope.loopBegin = loopBegin;
  ins.volumeEnvelope.loopEnd = loopEnd;
  for (int i = 0; i < 25; ++i) {
    ins.volumeEnvelope.nodes.push_back({static_cast<int8_t>(i == 0 ? firstNode : i), static_cast<uint16_t>(i)});
  }
  ins.volumeEnvelope.nodeCountOverride = count;
  ItModule m = OneSampleSong({Note(0, 60)});
  m.instruments.push_back(ins);
  m.useInstruments = true;
  m.speed = 64;
  return m;
}

// IT would index past its tables here; the engine reads within them.
TEST(OutOfRange, TablesAreReadWithinBounds) {
  // An auto-vibrato waveform above 3 plays as the sine.
  auto vibratoFrequency = [](uint8_t type) {
    ItModule m = OneSampleSong({Note(0, 60)});
    m.samples[0].vibratoSpeed = 64;
    m.samples[0].vibratoDepth = 16;
    m.samples[0].vibratoRate = 255;
    m.samples[0].vibratoType = type;
    Song song = Play(m);
    song.Ticks(3);
    return song.Voice(0).frequency;
  };
  EXPECT_EQ(vibratoFrequency(7), vibratoFrequency(0));
  EXPECT_EQ(vibratoFrequency(200), vibratoFrequency(0));


  // A node count past the 25 nodes reads the 25; loop points past the
  // count turn the loop off.
  struct Case {
    const char* name;
    int count;
    uint8_t flags, loopBegin, loopEnd;
    int valueAfter30Ticks;
  };
  const Case cases[] = {
      {"count 200 runs through the 25 nodes and holds the last", 200, 1, 0, 0, 24},
      {"loop end past the count: no loop", 25, 3, 2, 40, 24},
      {"loop begin past the end: no loop", 25, 3, 30, 4, 24},
  };
  for (const Case& c : cases) {
    Song song = Play(StairEnvelopeSong(c.count, c.flags, c.loopBegin, c.loopEnd));
    song.Ticks(30);
    EXPECT_EQ(song.Voice(0).volumeEnvelope.value >> 16, c.valueAfter30Ticks) << c.name;
  }
}

// The replayer reads nodes from the stored array, whatever the count says.
TEST(OutOfRange, EnvelopesReadTheStoredNodes) {
  struct Case {
    const char* name;
    int count;
    uint8_t flags, loopBegin, loopEnd;
    int8_t firstNode;
    bool on;              // after 10 ticks
    int value, fadeout;   // of the volume envelope (node units) and the fade counter
  };
  const Case cases[] = {
      {"no nodes, node 0 stored as 0: the note stops", 0, 1, 0, 0, 0, false, 0, 0},
      {"no nodes, node 0 stored as 40: held, fading", 0, 1, 0, 0, 40, true, 40, 1024 - 10 * 8},
      {"loop begin after its end: the begin node is held", 6, 3, 4, 1, 40, true, 4, 1024},
      {"loop begin past the count, inside the array: that node is held", 6, 3, 9, 1, 40, true, 9, 1024},
  };
  for (const Case& c : cases) {
    Song song = Play(StairEnvelopeSong(c.count, c.flags, c.loopBegin, c.loopEnd, c.firstNode, 8));
    song.Ticks(10);
    const audio::Voice& v = song.Voice(0);
    EXPECT_EQ(v.on, c.on) << c.name;
    if (!c.on) continue;
    EXPECT_EQ(v.volumeEnvelope.value >> 16, c.value) << c.name;
    EXPECT_EQ(v.fadeout, c.fadeout) << c.name;
  }
}

// A note's frequency keeps the low 32 bits of its product, as IT's does;
// the mixer then cuts any note whose signed 16.16 step would overflow.
TEST(OutOfRange, NoteFrequenciesWrapAndTooHighStepsAreCut) {
  EXPECT_EQ(audio::NoteFrequency(0xA0000000u, 60), 0xA0000000u);
  EXPECT_EQ(audio::NoteFrequency(0xA0000000u, 72), 0x40000000u) << "twice 0xA0000000, kept to 32 bits";
  struct Case {
    const char* name;
    uint32_t c5Speed;
    int note;
    bool audible;
  };
  const Case cases[] = {
      {"a step just under 16384 frames plays", 16384u * 44100u - 44100u, 60, true},
      {"a step of 16384 frames is cut", 16384u * 44100u, 60, false},
      {"a step of 31343 frames, under IT2's own limit, is cut too", 1382232979u, 60, false},
      {"a wrapped product that lands low plays", 0x80000000u + 0x10000u, 72, true},
  };
  for (const Case& c : cases) {
    ItModule m = OneSampleSong({Note(0, c.note)});
    m.samples[0].c5Speed = c.c5Speed;
    audio::Renderer renderer(LoadIt(m), 44100);
    std::vector<float> out(8192 * 2);
    renderer.Render(out.data(), 8192);
    const bool sounds = std::any_of(out.begin(), out.end(), [](float x) { return x != 0.0f; });
    EXPECT_EQ(sounds, c.audible) << c.name;
  }
}

// --- Generated files with fields at their extremes --------------------------

using Random = std::mt19937;

int Pick(Random& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

// Mostly the ends of a byte's range, sometimes anything.
uint8_t ExtremeByte(Random& random) {
  static constexpr uint8_t kEnds[] = {0, 1, 63, 64, 65, 100, 127, 128, 129, 200, 254, 255};
  return Pick(random, 0, 3) == 0 ? static_cast<uint8_t>(Pick(random, 0, 255))
                                 : kEnds[Pick(random, 0, static_cast<int>(std::size(kEnds)) - 1)];
}

std::vector<uint8_t> Noise(Random& random, int length) {
  std::vector<uint8_t> bytes(static_cast<std::size_t>(length));
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(Pick(random, 0, 255));
  return bytes;
}

fixtures::j2b::EnvelopeDesc ExtremeEnvelope(Random& random) {
  fixtures::j2b::EnvelopeDesc e;
  e.flags = static_cast<uint16_t>(Pick(random, 0, 0xFFFF));
  const int nodes = Pick(random, 1, 10);
  e.count = static_cast<uint8_t>(Pick(random, 0, 3) == 0 ? ExtremeByte(random) : nodes);
  e.sustain = ExtremeByte(random) % 12;
  e.loopStart = ExtremeByte(random) % 12;
  e.loopEnd = ExtremeByte(random) % 12;
  uint16_t tick = 0;
  for (int i = 0; i < nodes; ++i) {
    e.nodes.push_back({tick, static_cast<uint16_t>(ExtremeByte(random) | (ExtremeByte(random) << 8))});
    tick = static_cast<uint16_t>(tick + Pick(random, 0, 40));
  }
  return e;
}

std::vector<uint8_t> ExtremeJ2b(Random& random) {
  using namespace fixtures::j2b;
  const Variant variant = Pick(random, 0, 1) ? Variant::kAm : Variant::kAmff;
  SongDesc song;
  song.channels = static_cast<uint8_t>(Pick(random, 1, 32));
  song.speed = static_cast<uint8_t>(Pick(random, 1, 8));
  song.tempo = static_cast<uint8_t>(Pick(random, 60, 255));
  song.globalVolume = ExtremeByte(random);
  for (int ch = 0; ch < song.channels; ++ch) song.pans.push_back(ExtremeByte(random));
  BodyBuilder builder(variant);
  builder.VariantTag(variant).Song(song).Orders({0});
  const int instruments = Pick(random, 1, 4);
  for (int i = 0; i < instruments; ++i) {
    InstrumentDesc ins;
    ins.index = static_cast<uint8_t>(i);
    ins.vibratoType = ExtremeByte(random);
    ins.vibratoRate = static_cast<uint16_t>(ExtremeByte(random) | (Pick(random, 0, 1) << 8));
    ins.vibratoDepth = static_cast<uint16_t>(ExtremeByte(random) | (Pick(random, 0, 1) << 8));
    ins.vibratoSpeed = static_cast<uint16_t>(ExtremeByte(random) | (Pick(random, 0, 1) << 8));
    ins.fadeOut = static_cast<uint16_t>(Pick(random, 0, 0xFFFF));
    ins.volume = ExtremeEnvelope(random);
    ins.panning = ExtremeEnvelope(random);
    ins.pitch = ExtremeEnvelope(random);
    SampleDesc sample;
    sample.pan = ExtremeByte(random);
    sample.volume = ExtremeByte(random);
    sample.flags = static_cast<uint32_t>(Pick(random, 0, 63));
    sample.data = Noise(random, Pick(random, 2, 600) * 2);
    sample.loopStart = static_cast<uint32_t>(Pick(random, 0, 300));
    sample.loopEnd = static_cast<uint32_t>(Pick(random, 0, 700));
    sample.c5Speed = Pick(random, 0, 4) == 0 ? static_cast<uint32_t>(random()) : 8363u << Pick(random, 0, 3);
    ins.sample = sample;
    builder.Instrument(ins);
  }
  std::vector<Row> rows(16);
  for (Row& row : rows) {
    for (int n = Pick(random, 0, 4); n > 0; --n) {
      Event e;
      e.channel = static_cast<uint8_t>(Pick(random, 0, song.channels - 1));
      if (Pick(random, 0, 1)) {
        e.note = static_cast<uint8_t>(Pick(random, 0, 130));
        e.instrument = static_cast<uint8_t>(Pick(random, 0, instruments + 1));
      }
      if (Pick(random, 0, 1)) e.volume = ExtremeByte(random);
      if (Pick(random, 0, 2) == 0) {
        e.effect = static_cast<uint8_t>(Pick(random, 0, 40));
        e.param = ExtremeByte(random);
      }
      row.push_back(e);
    }
  }
  builder.Pattern(0, static_cast<uint8_t>(rows.size() - 1), PackRows(rows));
  return WrapJ2b(builder.Build());
}

std::vector<uint8_t> ExtremePsm(Random& random) {
  fixtures::PsmSong song;
  song.channelCount = static_cast<uint8_t>(Pick(random, 1, 32));
  for (int ch = 0; ch < song.channelCount; ++ch) song.pans.push_back(static_cast<int8_t>(ExtremeByte(random)));
  song.speed = static_cast<uint8_t>(Pick(random, 1, 8));
  song.tempo = static_cast<uint8_t>(Pick(random, 60, 255));
  const int samples = Pick(random, 1, 4);
  for (int i = 0; i < samples; ++i) {
    fixtures::PsmSample s;
    s.flags = Pick(random, 0, 1) ? 0x80 : 0;
    s.volume = ExtremeByte(random);
    s.c5Speed = Pick(random, 0, 4) == 0 ? static_cast<uint32_t>(random()) : 8363u << Pick(random, 0, 3);
    s.values = Noise(random, Pick(random, 2, 600));
    s.loopStart = static_cast<uint32_t>(Pick(random, 0, 300));
    s.loopEnd = static_cast<uint32_t>(Pick(random, 0, 700));
    song.samples.push_back(s);
  }
  fixtures::PsmPattern pattern;
  for (int r = 0; r < 16; ++r) {
    fixtures::PsmRow row;
    for (int n = Pick(random, 0, 4); n > 0; --n) {
      fixtures::PsmEvent e;
      e.flag = static_cast<uint8_t>(Pick(random, 0, 15) << 4);
      e.channel = static_cast<uint8_t>(Pick(random, 0, song.channelCount - 1));
      e.note = ExtremeByte(random);
      e.instrument = static_cast<uint8_t>(Pick(random, 0, samples));
      e.volume = ExtremeByte(random);
      e.effect = ExtremeByte(random);
      e.param = ExtremeByte(random);
      row.events.push_back(e);
    }
    pattern.rowList.push_back(row);
  }
  song.patterns = {pattern};
  song.orders = {pattern.id};
  return fixtures::BuildPsm(song);
}

// Converts through the product's converters, from a file as a user has it.
std::shared_ptr<const audio::Module> Convert(const std::vector<uint8_t>& bytes, bool j2b) {
  static auto psm = std::make_unique<psm2itConvertor>();
  static auto j2bConvertor = std::make_unique<j2b2itConvertor>();
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("orvane_out_of_range_" + std::to_string(::getpid()) + (j2b ? ".j2b" : ".psm")))
                               .string();
  if (!fixtures::j2b::WriteFile(path, bytes)) return nullptr;
  const uint8_t result = j2b ? j2bConvertor->LoadFile(path.c_str()) : psm->LoadFile(path.c_str());
  std::remove(path.c_str());
  if (result != 0) return nullptr;
  const uint8_t* image = j2b ? j2bConvertor->GetImage() : psm->GetImage();
  const uint32_t size = j2b ? j2bConvertor->GetImageSize() : psm->GetImageSize();
  audio::LoadResult loaded = audio::LoadModule(image, size);
  return loaded ? loaded.module : nullptr;
}

// The widest gain a voice can have: a final volume under 65536 (twice full
// scale), times a pan factor of at most 255/64 from a final pan byte out of
// range, times the song's mix gain.
float GainBound(const audio::Module& module) {
  return audio::SongMixGain(module) * (65535.0f / 32768.0f) * (255.0f / 64.0f);
}

TEST(OutOfRange, GeneratedFilesStayWithinTheGainBoundAndFinite) {
  struct Kind {
    const char* name;
    bool j2b;
    uint32_t seed;
  };
  constexpr int kFilesPerKind = 150;
  constexpr int kTicks = 200;
  constexpr std::size_t kRenderFrames = 16384;
  for (const Kind& kind : {Kind{"J2B", true, 4040}, Kind{"PSM", false, 2027}}) {
    Random random(kind.seed);
    int played = 0;
    for (int file = 0; file < kFilesPerKind; ++file) {
      SCOPED_TRACE(std::string(kind.name) + " file " + std::to_string(file));
      const auto module = Convert(kind.j2b ? ExtremeJ2b(random) : ExtremePsm(random), kind.j2b);
      if (module == nullptr) continue;
      ++played;
      const float bound = GainBound(*module);
      audio::Sequencer sequencer(*module);
      float widest = 0.0f;
      for (int tick = 0; tick < kTicks; ++tick) {
        sequencer.Tick();
        for (const audio::Voice& v : sequencer.Voices()) {
          if (!v.on) continue;
          ASSERT_GE(v.finalVolume, 0);
          ASSERT_LE(v.finalVolume, 65535);
          const audio::StereoGains g = audio::PanGains(static_cast<uint32_t>(v.finalVolume),
                                                       static_cast<uint8_t>(v.finalPan),
                                                       audio::SongMixGain(*module), module->Stereo());
          widest = std::max({widest, std::fabs(g.left), std::fabs(g.right)});
        }
      }
      EXPECT_LE(widest, bound);

      audio::Renderer renderer(module, 44100);
      std::vector<float> out(kRenderFrames * 2);
      renderer.Render(out.data(), kRenderFrames);
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float x) { return std::isfinite(x); }));
    }
    EXPECT_GT(played, kFilesPerKind / 2) << kind.name << ": most generated files convert";
  }
}

}  // namespace
