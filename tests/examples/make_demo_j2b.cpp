// Writes the two demo J2B modules (one per body variant) from the fixture
// writer: about 31 seconds of music in A minor with a 16-bit looped lead, a
// looped bass and two drums, every instrument with a volume envelope.
//
//   make_demo_j2b OUTDIR           writes OUTDIR/demo_amff.j2b and demo_am.j2b
//   make_demo_j2b --check DIR      exits 1 unless DIR holds exactly those bytes

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "j2b_writer.h"

namespace {

using fixtures::j2b::BodyBuilder;
using fixtures::j2b::Bytes;
using fixtures::j2b::EnvelopeDesc;
using fixtures::j2b::Event;
using fixtures::j2b::InstrumentDesc;
using fixtures::j2b::Row;
using fixtures::j2b::SampleDesc;
using fixtures::j2b::SongDesc;
using fixtures::j2b::Variant;

constexpr double kPi = 3.14159265358979323846;
constexpr int kRows = 64;
constexpr uint32_t kCycle = 32;          // points per wave cycle in the tonal samples
constexpr uint32_t kToneC5Speed = 8372;  // 8372 / 32 points = C-5 at 261.6 Hz

enum Instrument : uint8_t { kLead = 1, kBass = 2, kKick = 3, kSnare = 4 };  // IT instrument numbers

// A J2B note byte for an IT note number (C-5 is 60).
uint8_t Note(int itNote) { return static_cast<uint8_t>(itNote + 1); }

// Deterministic noise, so the files never change between runs.
uint32_t NextNoise(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 16;
}

SampleDesc LeadSample() {
  // A soft sawtooth from its first four harmonics, 16-bit, looped.
  SampleDesc sample;
  sample.name = "Lead saw";
  sample.flags = 4 | 8;
  const uint32_t points = kCycle * 16;
  for (uint32_t i = 0; i < points; ++i) {
    const double phase = 2 * kPi * static_cast<double>(i % kCycle) / kCycle;
    double value = 0;
    for (int h = 1; h <= 4; ++h) value += std::sin(h * phase) / h;
    const auto point = static_cast<int16_t>(std::lround(value * 9000));
    sample.data.push_back(static_cast<uint8_t>(point));
    sample.data.push_back(static_cast<uint8_t>(static_cast<uint16_t>(point) >> 8));
  }
  sample.loopStart = 0;
  sample.loopEnd = points;
  sample.c5Speed = kToneC5Speed;
  sample.volume = 112;
  return sample;
}

SampleDesc BassSample() {
  // A triangle, 8-bit, looped.
  SampleDesc sample;
  sample.name = "Bass triangle";
  sample.flags = 8;
  const uint32_t points = kCycle * 16;
  for (uint32_t i = 0; i < points; ++i) {
    const int step = static_cast<int>(i % kCycle);
    const int value = step < 16 ? -112 + step * 14 : 112 - (step - 16) * 14;
    sample.data.push_back(static_cast<uint8_t>(static_cast<int8_t>(value)));
  }
  sample.loopEnd = points;
  sample.c5Speed = kToneC5Speed;
  sample.volume = 128;
  return sample;
}

SampleDesc KickSample() {
  // A sine whose pitch falls from 150 Hz to 45 Hz, fading out.
  SampleDesc sample;
  sample.name = "Kick";
  const uint32_t points = 6000;
  sample.c5Speed = 22050;
  double phase = 0;
  for (uint32_t i = 0; i < points; ++i) {
    const double t = static_cast<double>(i) / points;
    phase += 2 * kPi * (45 + 105 * (1 - t) * (1 - t)) / sample.c5Speed;
    const double value = std::sin(phase) * (1 - t) * 120;
    sample.data.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(value))));
  }
  sample.volume = 128;
  return sample;
}

SampleDesc SnareSample() {
  // Noise with a short body tone, fading out, panned a little right.
  SampleDesc sample;
  sample.name = "Snare";
  const uint32_t points = 5000;
  sample.c5Speed = 22050;
  uint32_t noise = 12345;
  for (uint32_t i = 0; i < points; ++i) {
    const double t = static_cast<double>(i) / points;
    const double tone = std::sin(2 * kPi * 190 * i / sample.c5Speed) * 0.3;
    const double hiss = (static_cast<double>(NextNoise(noise) % 2001) / 1000.0 - 1.0) * 0.7;
    const double value = (tone + hiss) * (1 - t) * (1 - t) * 110;
    sample.data.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(value))));
  }
  sample.volume = 100;
  sample.pan = 160;
  sample.flags = 32;
  return sample;
}

// Volume envelope nodes as (IT tick, IT volume 0..64); the file stores
// ticks 16 times finer, and the AM layout stores volumes scaled by 512.
EnvelopeDesc VolumeEnvelope(Variant variant, const std::vector<std::pair<int, int>>& nodes) {
  EnvelopeDesc envelope;
  envelope.flags = 1;  // on
  const auto count = static_cast<uint8_t>(nodes.size());
  envelope.count = variant == Variant::kAmff ? count : static_cast<uint8_t>(count - 1);
  for (const auto& [tick, volume] : nodes) {
    const uint16_t value =
        variant == Variant::kAmff ? static_cast<uint16_t>(volume) : static_cast<uint16_t>(volume * 512);
    envelope.nodes.push_back({static_cast<uint16_t>(tick * 16), value});
  }
  return envelope;
}

InstrumentDesc MakeInstrument(Variant variant, Instrument number, const std::string& name,
                              const SampleDesc& sample, const std::vector<std::pair<int, int>>& volume,
                              uint16_t fadeOut) {
  InstrumentDesc instrument;
  instrument.index = static_cast<uint8_t>(number - 1);
  instrument.name = name;
  instrument.fadeOut = fadeOut;
  instrument.volume = VolumeEnvelope(variant, volume);
  if (variant == Variant::kAm) {
    // Centre values for the unused AM panning and pitch envelopes.
    instrument.panning.nodes.assign(10, {0, 0});
    instrument.pitch.nodes.assign(10, {0, 32767});
  }
  instrument.sample = sample;
  return instrument;
}

// The chords, two per pattern, as IT note numbers of their root (octave 3)
// and the arpeggio the lead plays over each.
struct Chord {
  int root;
  int third;
  int fifth;
};
constexpr Chord kAm{45, 48, 52}, kF{41, 45, 48}, kC{48, 52, 55}, kG{43, 47, 50}, kE{40, 44, 47};

Event NoteEvent(uint8_t channel, int itNote, Instrument instrument, uint8_t volume) {
  Event event;
  event.channel = channel;
  event.note = Note(itNote);
  event.instrument = instrument;
  event.volume = volume;
  return event;
}

// Lead line: chord tones two octaves up, stepping through a shape that
// changes with the variation number.
int LeadNote(const Chord& chord, int step, int variation) {
  static const int kShapes[3][8] = {
      {0, 2, 1, 2, 0, 1, 2, 4},
      {2, 1, 0, 1, 2, 3, 2, 1},
      {4, 2, 1, 0, 1, 2, 0, 3},
  };
  const int tones[5] = {chord.root, chord.third, chord.fifth, chord.root + 12, chord.third + 12};
  return tones[kShapes[variation][step % 8]] + 24;
}

Bytes PatternOf(const Chord& first, const Chord& second, int variation, bool opening) {
  std::vector<Row> rows(kRows);
  for (int row = 0; row < kRows; ++row) {
    const Chord& chord = row < 32 ? first : second;
    const int inChord = row % 32;
    Row& out = rows[row];
    if (row % 4 == 0) {
      const int step = inChord / 4;
      Event lead = NoteEvent(0, LeadNote(chord, step, variation), kLead, 112);
      if (step == 7) {  // a held note with vibrato at the end of each chord
        lead.effect = 4;
        lead.param = 0x44;
      }
      out.push_back(lead);
    }
    if (inChord % 8 == 0) out.push_back(NoteEvent(1, chord.root - 12, kBass, 128));
    if (inChord % 8 == 6) out.push_back(NoteEvent(1, chord.root, kBass, 96));
    if (row % 8 == 0) out.push_back(NoteEvent(2, 60, kKick, 128));
    if (row % 8 == 4) out.push_back(NoteEvent(3, 60, kSnare, 112));
    if (row % 8 == 7 && variation == 2) out.push_back(NoteEvent(3, 60, kSnare, 48));
  }
  if (opening) {
    Event speed;
    speed.channel = 0;
    speed.effect = 15;
    speed.param = 6;
    rows[0].insert(rows[0].begin(), speed);
  }
  return fixtures::j2b::PackRows(rows);
}

Bytes MakeBody(Variant variant) {
  SongDesc song;
  song.name = variant == Variant::kAmff ? "Orvane demo (AMFF)" : "Orvane demo (AM)";
  song.channels = 4;
  song.pans = {64, 56, 64, 80};
  song.speed = 6;
  song.tempo = 125;
  song.globalVolume = 128;

  BodyBuilder builder(variant);
  builder.VariantTag(variant).Song(song).Orders({0, 1, 2, 3});
  builder.Instrument(MakeInstrument(variant, kLead, "Lead", LeadSample(),
                                    {{0, 0}, {2, 64}, {12, 50}, {40, 36}, {90, 20}, {160, 0}}, 0x0010));
  builder.Instrument(MakeInstrument(variant, kBass, "Bass", BassSample(),
                                    {{0, 64}, {10, 48}, {30, 30}, {60, 0}}, 0x0020));
  builder.Instrument(MakeInstrument(variant, kKick, "Kick", KickSample(), {{0, 64}, {20, 40}, {40, 0}}, 0));
  builder.Instrument(MakeInstrument(variant, kSnare, "Snare", SnareSample(), {{0, 64}, {8, 30}, {24, 0}}, 0));
  builder.Pattern(0, kRows - 1, PatternOf(kAm, kF, 0, true));
  builder.Pattern(1, kRows - 1, PatternOf(kC, kG, 1, false));
  builder.Pattern(2, kRows - 1, PatternOf(kAm, kF, 2, false));
  builder.Pattern(3, kRows - 1, PatternOf(kC, kE, 1, false));
  return builder.Build();
}

Bytes MakeFile(Variant variant) {
  fixtures::j2b::ContainerDesc container;
  container.second = variant == Variant::kAmff ? 0xAFBEADDE : 0xBEBAADDE;
  container.level = 9;
  return fixtures::j2b::WrapJ2b(MakeBody(variant), container);
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fputs("usage: make_demo_j2b OUTDIR | make_demo_j2b --check DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[argc - 1];
  const struct {
    const char* name;
    Variant variant;
  } demos[] = {{"demo_amff.j2b", Variant::kAmff}, {"demo_am.j2b", Variant::kAm}};
  int status = 0;
  for (const auto& demo : demos) {
    const std::string path = dir + "/" + demo.name;
    const Bytes bytes = MakeFile(demo.variant);
    if (check) {
      if (ReadFile(path) != bytes) {
        std::fprintf(stderr, "%s differs from what make_demo_j2b writes\n", path.c_str());
        status = 1;
      }
    } else if (!fixtures::j2b::WriteFile(path, bytes)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      status = 1;
    }
  }
  return status;
}
