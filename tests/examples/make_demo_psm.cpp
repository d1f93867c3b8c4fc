// Writes the demo PSM module from the fixture writer: about 30 seconds in
// A minor over Am-F-C-G, with a square lead (vibrato on held notes), a saw
// bass, a sine arpeggio, a kick and snare and a noise hi-hat, a speed change
// in the second pattern and a slower, fading last pattern.
//
//   make_demo_psm OUTPUT.psm          writes the module
//   make_demo_psm --check FILE.psm    exits 1 unless FILE holds exactly those bytes

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "psm_writer.h"

namespace {

using fixtures::Bytes;
using fixtures::PsmEvent;
using fixtures::PsmPattern;
using fixtures::PsmRow;
using fixtures::PsmSample;
using fixtures::PsmSong;

constexpr double kPi = 3.14159265358979323846;
constexpr int kRows = 64;
constexpr uint32_t kCycle = 32;           // points per cycle of the tonal samples
constexpr uint32_t kToneC5Speed = 16744;  // 16744 / 32 points: C-5 sounds at 523 Hz
constexpr uint32_t kDrumRate = 22050;

enum Sample : uint8_t { kSquare, kSaw, kSine, kKick, kNoise };
enum Channel : uint8_t { kLeadCh, kBassCh, kArpCh, kDrumCh, kHatCh, kChannels };

// PSM effect codes used here.
constexpr uint8_t kVolumeSlideDown = 4;
constexpr uint8_t kVibrato = 21;
constexpr uint8_t kArpeggio = 71;
constexpr uint8_t kSetSpeed = 61;
constexpr uint8_t kSetTempo = 62;

// A PSM note byte for an IT note number (C-5 is 60): octave in the high
// nibble, one octave lower than IT counts.
uint8_t Note(int itNote) { return static_cast<uint8_t>(((itNote / 12 - 1) << 4) | (itNote % 12)); }

uint8_t Signed(long value) { return static_cast<uint8_t>(static_cast<int8_t>(value)); }

uint32_t NextNoise(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 16;
}

PsmSample Tone(const char* name, double (*wave)(double)) {
  PsmSample s;
  s.fileName = name;
  s.name = name;
  s.flags = 0x80;  // loops
  s.volume = 127;
  s.c5Speed = kToneC5Speed;
  for (uint32_t i = 0; i < kCycle; ++i) {
    s.values.push_back(Signed(std::lround(wave(static_cast<double>(i) / kCycle) * 90)));
  }
  s.loopStart = 0;
  s.loopEnd = kCycle;
  return s;
}

PsmSample Kick() {
  PsmSample s;
  s.fileName = "KICK";
  s.name = "Kick";
  s.volume = 127;
  s.c5Speed = kDrumRate;
  double phase = 0;
  for (uint32_t i = 0; i < 4000; ++i) {
    const double t = static_cast<double>(i) / kDrumRate;
    phase += 2 * kPi * (45 + 110 * std::exp(-t * 30)) / kDrumRate;  // falling pitch
    s.values.push_back(Signed(std::lround(std::sin(phase) * 120 * std::exp(-t * 12))));
  }
  return s;
}

PsmSample Noise() {
  PsmSample s;
  s.fileName = "NOISE";
  s.name = "Noise drum";
  s.volume = 110;
  s.c5Speed = kDrumRate;
  uint32_t state = 12345;
  for (uint32_t i = 0; i < 3000; ++i) {
    const double envelope = std::exp(-static_cast<double>(i) / 600);
    const long noise = static_cast<long>(NextNoise(state) % 201) - 100;
    s.values.push_back(Signed(std::lround(noise * envelope)));
  }
  return s;
}

PsmEvent NoteOn(uint8_t channel, int itNote, uint8_t sample, uint8_t volume) {
  PsmEvent e;
  e.flag = 0xE0;
  e.channel = channel;
  e.note = Note(itNote);
  e.instrument = sample;
  e.volume = volume;
  return e;
}

PsmEvent WithEffect(PsmEvent e, uint8_t effect, uint8_t param) {
  e.flag = static_cast<uint8_t>(e.flag | 0x10);
  e.effect = effect;
  e.param = param;
  return e;
}

PsmEvent EffectOnly(uint8_t channel, uint8_t effect, uint8_t param) {
  PsmEvent e;
  e.flag = 0x10;
  e.channel = channel;
  e.effect = effect;
  e.param = param;
  return e;
}

// Chords of the four bars: root (IT note) and whether minor.
struct Chord {
  int root;
  bool minor;
};
constexpr Chord kChords[4] = {{57, true}, {53, false}, {48, false}, {55, false}};  // A F C G

// Melody: one IT note (0 = rest) per two rows, 32 per pattern.
using Melody = std::vector<int>;
const Melody kMelodyA = {69, 0, 72, 0, 76, 0, 74, 72, 69, 0, 0, 0, 72, 0, 69, 67,
                         67, 0, 64, 0, 67, 0, 72, 0, 71, 0, 74, 0, 71, 0, 67, 0};
const Melody kMelodyB = {76, 0, 0, 0, 74, 72, 74, 76, 77, 0, 0, 0, 76, 74, 72, 0,
                         79, 0, 76, 0, 72, 0, 76, 79, 74, 0, 0, 0, 0, 0, 71, 0};
const Melody kMelodyC = {69, 0, 0, 0, 0, 0, 0, 0, 65, 0, 0, 0, 0, 0, 0, 0,
                         64, 0, 0, 0, 67, 0, 0, 0, 69, 0, 0, 0, 0, 0, 0, 0};

struct PatternPlan {
  const char* id;
  const Melody* melody;
  uint8_t speed;   // set on row 0
  uint8_t tempo;   // set on row 1 (0: unchanged)
  bool fadeOut;    // volume slides down over the last bar
};

PsmPattern MakePattern(const PatternPlan& plan) {
  PsmPattern pattern;
  pattern.id = plan.id;
  pattern.rowList.resize(kRows);
  for (int row = 0; row < kRows; ++row) {
    std::vector<PsmEvent>& events = pattern.rowList[row].events;
    const Chord chord = kChords[row / 16];
    const int inBar = row % 16;
    const bool lastBar = row >= 48;

    // Lead: held notes (followed by a rest) get vibrato on the next row.
    if (row % 2 == 0) {
      const int note = (*plan.melody)[row / 2];
      if (note != 0) events.push_back(NoteOn(kLeadCh, note, kSquare, 96));
    } else {
      const int next = row / 2 + 1 < 32 ? (*plan.melody)[row / 2 + 1] : 0;
      if ((*plan.melody)[row / 2] != 0 && next == 0) {
        events.push_back(EffectOnly(kLeadCh, kVibrato, 0x46));
      } else if (plan.fadeOut && lastBar) {
        events.push_back(EffectOnly(kLeadCh, kVolumeSlideDown, 0x02));
      }
    }

    // Bass: root on the beat, octave above in between.
    if (inBar % 4 == 0) events.push_back(NoteOn(kBassCh, chord.root - 24, kSaw, 120));
    if (inBar % 4 == 2) events.push_back(NoteOn(kBassCh, chord.root - 12, kSaw, 90));

    // Arpeggio: a chord struck each bar and held with J on every row.
    const uint8_t arp = chord.minor ? 0x37 : 0x47;
    if (inBar == 0) {
      events.push_back(WithEffect(NoteOn(kArpCh, chord.root, kSine, 70), kArpeggio, arp));
    } else if (plan.fadeOut && lastBar) {
      events.push_back(EffectOnly(kArpCh, kVolumeSlideDown, 0x03));
    } else {
      events.push_back(EffectOnly(kArpCh, kArpeggio, arp));
    }

    // Drums: kick on beats 1 and 3, snare on 2 and 4, hats in between.
    if (!(plan.fadeOut && row >= 56)) {
      if (inBar == 0 || inBar == 8) events.push_back(NoteOn(kDrumCh, 60, kKick, 128));
      if (inBar == 4 || inBar == 12) events.push_back(NoteOn(kDrumCh, 60, kNoise, 110));
    }
    if (row == 0) {
      events.push_back(EffectOnly(kHatCh, kSetSpeed, plan.speed));
    } else if (row == 1 && plan.tempo != 0) {
      events.push_back(EffectOnly(kHatCh, kSetTempo, plan.tempo));
    } else if (inBar % 2 == 0 && !(plan.fadeOut && lastBar)) {
      events.push_back(NoteOn(kHatCh, 72, kNoise, inBar % 4 == 2 ? 60 : 36));
    }
  }
  return pattern;
}

Bytes BuildDemo() {
  PsmSong song;
  song.title = "Orvane demo: Rain on Vane";
  song.date = "2024-01-01";
  song.channelCount = kChannels;
  song.pans = {-20, -64, 60, 0, 40};
  song.speed = 6;
  song.tempo = 125;
  song.samples = {Tone("SQUARE", [](double x) { return x < 0.5 ? 0.7 : -0.7; }),
                  Tone("SAW", [](double x) { return 2 * x - 1; }),
                  Tone("SINE", [](double x) { return std::sin(2 * kPi * x); }), Kick(), Noise()};
  song.patterns = {MakePattern({"PA", &kMelodyA, 6, 125, false}),
                   MakePattern({"PB", &kMelodyB, 5, 0, false}),
                   MakePattern({"PC", &kMelodyC, 6, 110, true})};
  song.orders = {"PA", "PB", "PA", "PC"};
  return fixtures::BuildPsm(song);
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fputs("usage: make_demo_psm OUTPUT.psm | make_demo_psm --check FILE.psm\n", stderr);
    return 2;
  }
  const Bytes demo = BuildDemo();
  const char* path = check ? argv[2] : argv[1];
  if (check) {
    std::ifstream in(path, std::ios::binary);
    const Bytes committed{std::istreambuf_iterator<char>(in), {}};
    if (committed != demo) {
      std::fprintf(stderr, "%s differs from what make_demo_psm writes\n", path);
      return 1;
    }
    return 0;
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(demo.data()), static_cast<std::streamsize>(demo.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path);
    return 1;
  }
  return 0;
}
