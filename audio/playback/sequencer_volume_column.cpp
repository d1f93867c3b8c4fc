// The volume column's commands beyond set volume and set pan: fine and
// per-tick volume slides (memory VC), pitch slides (write EFG), portamento
// (writes the G memory) and vibrato (writes the vibrato depth).

#include <algorithm>

#include "sequencer.h"

namespace audio {

namespace {

enum VolumeCommand : uint8_t {
  kNone = 0,
  kFineUp,
  kFineDown,
  kSlideUp,
  kSlideDown,
  kPitchDown,
  kPitchUp,
  kPortamento,
  kVibrato,
};

struct Decoded {
  VolumeCommand command = kNone;
  uint8_t value = 0;
};

Decoded Decode(uint8_t byte) {
  if (byte >= 65 && byte <= 74) return {kFineUp, static_cast<uint8_t>(byte - 65)};
  if (byte >= 75 && byte <= 84) return {kFineDown, static_cast<uint8_t>(byte - 75)};
  if (byte >= 85 && byte <= 94) return {kSlideUp, static_cast<uint8_t>(byte - 85)};
  if (byte >= 95 && byte <= 104) return {kSlideDown, static_cast<uint8_t>(byte - 95)};
  if (byte >= 105 && byte <= 114) return {kPitchDown, static_cast<uint8_t>(byte - 105)};
  if (byte >= 115 && byte <= 124) return {kPitchUp, static_cast<uint8_t>(byte - 115)};
  if (byte >= 193 && byte <= 202) return {kPortamento, static_cast<uint8_t>(byte - 193)};
  // 125..127 are not written by the tracker but play as a portamento.
  if (byte >= 125 && byte <= 127) return {kPortamento, static_cast<uint8_t>(byte - 125)};
  if (byte >= 203 && byte <= 212) return {kVibrato, static_cast<uint8_t>(byte - 203)};
  return {};  // set volume / set pan (handled with the note), or unused bytes
}

constexpr uint8_t kPortamentoSpeeds[10] = {0, 1, 4, 8, 16, 32, 64, 96, 128, 255};

// The volume column's slides up, fine and per tick, add in a byte and test
// the sum as signed: a volume already out of range (a sample's default
// volume above 64) that passes 127 is not held at 64 but goes on, and wraps
// in the final volume. Returns false when the sum was held at 64.
bool VolumeUp(int32_t setVolume, uint8_t amount, int32_t& volume) {
  const uint8_t sum = static_cast<uint8_t>(setVolume + amount);
  if (static_cast<int8_t>(sum) > 64) {
    volume = 64;
    return false;
  }
  volume = sum;
  return true;
}

}  // namespace

void Sequencer::VolumeColumnRow(int ch, const Cell& cell) {
  if (!cell.HasVolume()) return;
  const Decoded d = Decode(cell.volume);
  if (d.command == kNone) return;
  Channel& c = channels_[ch];
  if (d.value != 0) {
    switch (d.command) {
      case kFineUp: case kFineDown: case kSlideUp: case kSlideDown:
        c.memVC = d.value;
        break;
      case kPitchDown: case kPitchUp:
        c.memEFG = static_cast<uint8_t>(4 * d.value);
        break;
      case kPortamento:
        PortamentoMemory(c) = kPortamentoSpeeds[d.value];
        break;
      case kVibrato:
        c.vibratoDepth = static_cast<uint8_t>(4 * d.value);
        break;
      default:
        break;
    }
  }
  Voice* v = CurrentVoice(c);
  if (v == nullptr) return;
  c.volumeCommand = d.command;
  switch (d.command) {
    case kFineUp: {
      int32_t volume = 0;
      VolumeUp(v->setVolume, c.memVC, volume);
      SetVoiceVolume(c, volume);
      break;
    }
    case kFineDown:
      SetVoiceVolume(c, std::max(0, v->setVolume - c.memVC));
      break;
    case kSlideUp: case kSlideDown: case kPitchDown: case kPitchUp:
      c.volumeArmed = true;
      break;
    case kPortamento:
      c.volumeArmed = true;
      PortamentoNoteHandler(ch, cell);
      break;
    case kVibrato:
      c.volumeArmed = true;
      VibratoStep(c, true);
      break;
    default:
      break;
  }
}

void Sequencer::VolumeColumnTick(int ch) {
  Channel& c = channels_[ch];
  Voice* v = CurrentVoice(c);
  if (v == nullptr) return;
  switch (c.volumeCommand) {
    case kSlideUp: {
      int32_t volume = 0;
      if (!VolumeUp(v->setVolume, c.memVC, volume)) c.volumeArmed = false;
      SetVoiceVolume(c, volume);
      break;
    }
    case kSlideDown: {
      const int32_t volume = v->setVolume - c.memVC;
      if (volume < 0) c.volumeArmed = false;
      SetVoiceVolume(c, std::max(volume, 0));
      break;
    }
    case kPitchDown:
      SlideSetFrequency(ch, -4 * c.memEFG);
      break;
    case kPitchUp:
      SlideSetFrequency(ch, 4 * c.memEFG);
      break;
    case kPortamento:
      PortamentoTick(ch, true);
      break;
    case kVibrato:
      VibratoStep(c, false);
      break;
    default:
      break;
  }
}

}  // namespace audio
