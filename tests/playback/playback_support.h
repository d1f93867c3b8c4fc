#pragma once

// Small helpers for the playback suites: an IT description in, a loaded
// module and a sequencer out, and ways to step it tick by tick.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "it_writer.h"
#include "module.h"
#include "sequencer.h"

namespace playback_test {

struct Song {
  std::shared_ptr<const audio::Module> module;
  std::unique_ptr<audio::Sequencer> sequencer;

  audio::Sequencer& operator*() { return *sequencer; }
  audio::Sequencer* operator->() { return sequencer.get(); }
  const audio::Voice& Voice(int index) { return sequencer->Voices()[index]; }
  const audio::Channel& Channel(int index) { return sequencer->ChannelState(index); }
  // Runs n ticks; returns false if the song ended on one of them.
  bool Ticks(int n) {
    bool goesOn = true;
    for (int i = 0; i < n; ++i) goesOn = sequencer->Tick() && goesOn;
    return goesOn;
  }
};

inline std::shared_ptr<const audio::Module> LoadIt(const fixtures::ItModule& description) {
  const std::vector<uint8_t> bytes = fixtures::WriteIt(description);
  audio::LoadResult loaded = audio::LoadModule(bytes.data(), bytes.size());
  EXPECT_TRUE(loaded) << loaded.detail;
  return loaded.module;
}

inline Song Play(const fixtures::ItModule& description) {
  Song song;
  song.module = LoadIt(description);
  song.sequencer = std::make_unique<audio::Sequencer>(*song.module);
  return song;
}

// A module with one looped constant sample (8-bit value 64) and the given
// events in pattern 0; linear slides, stereo.
inline fixtures::ItModule OneSampleSong(std::vector<fixtures::ItEvent> events, uint16_t rows = 64) {
  fixtures::ItModule m;
  m.samples.push_back(fixtures::ItSample::Constant(64, 256));
  m.patterns[0].rows = rows;
  m.patterns[0].events = std::move(events);
  return m;
}

// Event shorthands.
inline fixtures::ItEvent Note(uint16_t row, int note, int instrument = 1, int volume = -1) {
  fixtures::ItEvent e;
  e.row = row;
  e.note = note;
  e.instrument = instrument;
  e.volume = volume;
  return e;
}

inline fixtures::ItEvent Fx(uint16_t row, char letter, int parameter, uint8_t channel = 0) {
  fixtures::ItEvent e;
  e.row = row;
  e.channel = channel;
  e.command = letter - 'A' + 1;
  e.parameter = parameter;
  return e;
}

inline fixtures::ItEvent NoteFx(uint16_t row, int note, char letter, int parameter,
                                int instrument = 1) {
  fixtures::ItEvent e = Note(row, note, instrument);
  e.command = letter - 'A' + 1;
  e.parameter = parameter;
  return e;
}

}  // namespace playback_test
