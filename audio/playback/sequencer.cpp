// Song flow of the replayer: ticks, rows, orders, pattern delay, jumps and
// the song-end watch.

#include "sequencer.h"

#include <algorithm>

namespace audio {

Sequencer::Sequencer(const Module& song) : song_(song) {
  instruments_ = song.UsesInstruments();
  linear_ = song.LinearSlides();
  oldEffects_ = song.OldEffects();
  compatibleGxx_ = song.CompatibleGxx();
  // IT plays only the first OrdNum - 1 bytes; the last is the terminator.
  orders_.fill(255);
  const std::size_t played = song.orders.empty() ? 0 : song.orders.size() - 1;
  std::copy_n(song.orders.begin(), std::min<std::size_t>(played, orders_.size()),
              orders_.begin());
  Restart();
}

void Sequencer::Restart() {
  for (int ch = 0; ch < static_cast<int>(kMaxChannels); ++ch) {
    Channel& c = channels_[ch];
    c = Channel{};
    // The header's volumes are taken as they stand, even out of range: IT
    // does not check them, and the final volume's word arithmetic wraps them.
    c.volume = song_.channelVolume[ch];
    c.pan = song_.channelPan[ch] & 0x7F;
    c.disabled = (song_.channelPan[ch] & kChannelDisabled) != 0;
    c.noteVolume = 0;
  }
  for (Voice& v : voices_) v = Voice{};
  cutThisTick_.fill(false);
  globalVolume_ = song_.globalVolume;
  // Speed 0 is kept: IT does not guard it, and its rows last 65536 ticks.
  speed_ = song_.initialSpeed;
  tempo_ = std::max<uint32_t>(song_.initialTempo, 31);
  rowRepeat_ = 1;
  patternDelayActive_ = false;
  patternLoopJumped_ = false;
  breakRow_ = 0;
  tickCounter_ = 1;
  processOrder_ = 0xFFFF;
  processRow_ = 0xFFFE;
  currentOrder_ = 0;
  currentRow_ = 0;
  currentPattern_ = -1;
  decodedPattern_ = -1;
  decodedRow_ = -1;
  patternRows_ = static_cast<uint16_t>(kEmptyPatternRows);
  random_.Seed();
  macroState_ = 0;
  macroParameter_ = 0;
  // The song's start string runs as playback starts; the default one (FF)
  // resets every channel's filter to open.
  RunMacroText(0, song_.midiConfig.global[0], 0);
  frameAccumulator_ = 0;
  visited_.reset();
  ended_ = false;
  endThisTick_ = false;
  // A list whose walk from order 0 finds no pattern is a song of no length.
  empty_ = true;
  for (uint8_t entry : orders_) {
    if (entry == 254) continue;
    empty_ = entry >= 200;
    break;
  }
}

uint32_t Sequencer::TickFrames(uint32_t sampleRate) {
  // The tick lasts 2.5 / tempo seconds. Its length is kept in fixed point
  // with 31 fraction bits, rounded to the nearest step, and the fraction
  // left over carries into the next tick, also across tempo changes
  // (deviation 1 in sequencer.h).
  constexpr int kFractionBits = 31;
  const uint64_t divisor = uint64_t{2} * tempo_;
  const uint64_t length = ((uint64_t{5} * sampleRate << kFractionBits) + divisor / 2) / divisor;
  frameAccumulator_ += length;
  const uint64_t frames = frameAccumulator_ >> kFractionBits;
  frameAccumulator_ &= (uint64_t{1} << kFractionBits) - 1;
  return static_cast<uint32_t>(frames);
}

void Sequencer::StopVoice(int index) {
  Voice& v = voices_[index];
  v.on = false;
  if (v.owned) {
    Channel& c = channels_[v.host];
    if (c.voice == index) c.on = false;
  }
}

bool Sequencer::Tick() {
  endThisTick_ = false;
  if (empty_) {
    ended_ = true;
    return false;
  }
  for (int ch = 0; ch < static_cast<int>(kMaxChannels); ++ch) {
    Channel& c = channels_[ch];
    if (c.on && (c.voice < 0 || !voices_[c.voice].on || !voices_[c.voice].owned ||
                 voices_[c.voice].host != ch)) {
      c.on = false;
    }
  }
  // Vibrato, tremolo, tremor, arpeggio and envelopes only bend the working
  // values; slides change the set values, which every tick starts from.
  for (Voice& v : voices_) {
    if (!v.on) continue;
    v.volume = v.setVolume;
    v.frequency = v.setFrequency;
  }
  if (--tickCounter_ == 0) {
    ProcessRowTick();
  } else {
    ProcessEffectTicks();
  }
  PostProcessVoices();
  return !endThisTick_;
}

void Sequencer::ProcessRowTick() {
  tickCounter_ = static_cast<uint16_t>(speed_);
  if (--rowRepeat_ != 0) {
    // A pattern-delay repetition: only the commands run again.
    for (int ch = 0; ch < static_cast<int>(kMaxChannels); ++ch) {
      Channel& c = channels_[ch];
      if (!c.processed || !c.cell.HasCommand()) continue;
      Cell commandOnly;
      commandOnly.has = Cell::kHasCommand;
      commandOnly.command = c.cell.command;
      commandOnly.parameter = c.cell.parameter;
      RunRowEffect(ch, commandOnly);
    }
    return;
  }
  rowRepeat_ = 1;
  patternDelayActive_ = false;
  if (!AdvanceRow()) return;
  patternLoopJumped_ = false;
  for (Channel& c : channels_) {
    c.armedOn = c.armedAlways = c.volumeArmed = c.processed = false;
  }
  const Pattern* pattern = currentPattern_ >= 0 ? song_.PatternAt(currentPattern_) : nullptr;
  if (pattern == nullptr || !pattern->present) return;
  // Entries in the order the row lists them; a channel the row does not
  // mention gets no processing at all, one it lists twice is processed twice.
  for (const PatternEntry& entry : pattern->RowEntries(currentRow_)) {
    channels_[entry.channel].Remember(entry.cell);
    ProcessCell(entry.channel, entry.cell);
  }
}

bool Sequencer::AdvanceRow() {
  uint16_t newRow = static_cast<uint16_t>(processRow_ + 1);
  if (newRow >= patternRows_) {
    uint16_t newOrder = static_cast<uint16_t>(processOrder_ + 1);
    bool wrapped = false;
    for (;;) {
      if (newOrder >= 256) newOrder = 0;
      const uint8_t entry = orders_[newOrder];
      if (entry == 254) {
        ++newOrder;
        continue;
      }
      if (entry >= 200) {
        // The end of the list: IT goes on at order 0 and keeps everything.
        ended_ = endThisTick_ = true;
        if (wrapped) {
          // No playable entry from order 0 on: IT would spin here forever.
          empty_ = true;
          return false;
        }
        wrapped = true;
        newOrder = 0;
        continue;
      }
      currentPattern_ = entry;
      break;
    }
    processOrder_ = newOrder;
    newRow = breakRow_;
    breakRow_ = 0;
    const Pattern* pattern = song_.PatternAt(static_cast<std::size_t>(currentPattern_));
    patternRows_ = pattern != nullptr && pattern->present
                       ? pattern->rows
                       : static_cast<uint16_t>(kEmptyPatternRows);
  }
  currentRow_ = processRow_ = newRow;
  currentOrder_ = processOrder_;
  if (currentPattern_ != decodedPattern_ || newRow != decodedRow_ + 1) {
    if (newRow >= patternRows_) newRow = currentRow_ = processRow_ = 0;
    Rescan(newRow);
  }
  decodedPattern_ = currentPattern_;
  decodedRow_ = newRow;

  // Song end: a row played before, unless a pattern loop is under way.
  const std::size_t key = (static_cast<std::size_t>(currentOrder_ & 0xFF) << 8) | (newRow & 0xFFu);
  if (visited_.test(key)) {
    const bool looping = std::any_of(channels_.begin(), channels_.end(),
                                     [](const Channel& c) { return c.loopCount != 0; });
    if (!looping) ended_ = endThisTick_ = true;
  }
  if (endThisTick_) visited_.reset();
  visited_.set(key);
  return true;
}

void Sequencer::Rescan(uint16_t targetRow) {
  // After a jump IT decodes the skipped rows without playing them, so the
  // channels' last note, instrument, volume and command are as written.
  const Pattern* pattern = currentPattern_ >= 0 ? song_.PatternAt(currentPattern_) : nullptr;
  if (pattern == nullptr || !pattern->present) return;
  for (uint16_t row = 0; row < targetRow && row < pattern->rows; ++row) {
    for (const PatternEntry& entry : pattern->RowEntries(row)) channels_[entry.channel].Remember(entry.cell);
  }
}

void Sequencer::ProcessCell(int ch, const Cell& cell) {
  Channel& c = channels_[ch];
  c.cell = cell;
  if ((cell.HasNote() || cell.HasInstrument()) && !ResolveNote(c)) {
    // An instrument that maps this note to no sample: the whole cell,
    // effect included, is skipped.
    c.cell = Cell{};
    return;
  }
  RunRowEffect(ch, cell);
  c.processed = true;
  if (c.disabled && c.on) voices_[c.voice].muted = true;
}

void Sequencer::ProcessEffectTicks() {
  for (int ch = 0; ch < static_cast<int>(kMaxChannels); ++ch) {
    Channel& c = channels_[ch];
    if (c.on && c.volumeArmed) VolumeColumnTick(ch);
    if ((c.armedOn && c.on) || c.armedAlways) RunTickEffect(ch);
  }
}

}  // namespace audio
