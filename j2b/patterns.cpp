// PATT data: J2B packed events rewritten as IT packed pattern data, with
// notes, volumes and effects translated.

#include "cvtj2b2it.h"

namespace {

// The packed length is 16 bits and counts one closing zero byte.
constexpr uint32_t kMaxConvertedBytes = 0xFFFF - 1;

}  // namespace

uint8_t j2b2itConvertor::ConvertNote(uint8_t note) {
  if (note >= 1 && note <= 120) return static_cast<uint8_t>(note - 1);
  if (note == 128) return 255;  // note off
  return 128;
}

void j2b2itConvertor::ConvertEffect(uint8_t effect, uint8_t param, uint8_t* command,
                                    uint8_t* parameter) {
  uint8_t cmd = effect;
  uint8_t par = param;
  const uint8_t x = param & 0x0F;
  switch (effect) {
    case 1: cmd = 6; break;    // F, pitch slide up
    case 2: cmd = 5; break;    // E, pitch slide down
    case 3: cmd = 7; break;    // G, portamento to note
    case 4: cmd = 8; break;    // H, vibrato
    case 5: cmd = 12; break;   // L, portamento + volume slide
    case 6: cmd = 11; break;   // K, vibrato + volume slide
    case 7: cmd = 18; break;   // R, tremolo
    case 8: cmd = 24; par = static_cast<uint8_t>(param * 2); break;  // X, 0..127 -> 0..254
    case 9: cmd = 15; break;   // O, sample offset
    case 10: cmd = 4; break;   // D, volume slide
    case 11: cmd = 2; break;   // B, jump to order
    case 13: cmd = 3; break;   // C, break to row
    case 15: cmd = param <= 32 ? 1 : 20; break;  // A speed, or T tempo
    case 20: cmd = 20; break;  // T, tempo
    case 14:
      switch (param >> 4) {
        case 3: cmd = 19; par = static_cast<uint8_t>(0x10 + x); break;
        case 4: cmd = 19; par = static_cast<uint8_t>(0x30 + x); break;
        case 6: cmd = 19; par = static_cast<uint8_t>(0xB0 + x); break;
        case 7: cmd = 19; par = static_cast<uint8_t>(0x40 + x); break;
        case 8: cmd = 19; par = static_cast<uint8_t>(0x80 + x); break;
        case 9: cmd = 17; par = x; break;
        case 10: cmd = 4; par = static_cast<uint8_t>(x * 16 + 15); break;  // fine slide up
        case 11: cmd = 4; par = static_cast<uint8_t>(0xF0 + x); break;     // fine slide down
        case 12: cmd = 19; par = static_cast<uint8_t>(0xC0 + x); break;
        case 13: cmd = 19; par = static_cast<uint8_t>(0xD0 + x); break;
        case 14: cmd = 19; par = static_cast<uint8_t>(0xE0 + x); break;
        default: break;
      }
      break;
    default: break;
  }
  *command = cmd;
  *parameter = par;
}

bool j2b2itConvertor::ConvertPattern(const j2b::PatternCapture& capture,
                                     itimage::PatternSlot& slot) {
  const uint8_t* in = capture.data;
  const uint32_t size = capture.packedLength;
  uint8_t* out = slot.data;
  uint32_t n = 0;
  uint32_t i = 0;
  while (i < size) {
    const uint8_t flag = in[i++];
    const bool hasEffect = flag & 0x80;
    const bool hasNote = flag & 0x40;
    const bool hasVolume = flag & 0x20;
    if (!hasEffect && !hasNote && !hasVolume) {
      if (n + 1 > kMaxConvertedBytes) return false;
      out[n++] = 0;
      continue;
    }
    const uint32_t need = (hasEffect ? 2 : 0) + (hasNote ? 2 : 0) + (hasVolume ? 1 : 0);
    if (need > size - i) break;  // the event runs past the data: dropped
    uint8_t command = 0, parameter = 0, instrument = 0, note = 0, volume = 0;
    if (hasEffect) {
      ConvertEffect(in[i + 1], in[i], &command, &parameter);
      i += 2;
    }
    if (hasNote) {
      instrument = in[i];
      note = ConvertNote(in[i + 1]);
      i += 2;
    }
    if (hasVolume) volume = static_cast<uint8_t>(in[i++] >> 1);

    if (n + 2 + need > kMaxConvertedBytes) return false;
    out[n++] = static_cast<uint8_t>(((flag & 0x1F) + 1) | 0x80);
    out[n++] = static_cast<uint8_t>((hasNote ? 0x03 : 0) | (hasVolume ? 0x04 : 0) |
                                    (hasEffect ? 0x08 : 0));
    if (hasNote) {
      out[n++] = note;
      out[n++] = instrument;
    }
    if (hasVolume) out[n++] = volume;
    if (hasEffect) {
      out[n++] = command;
      out[n++] = parameter;
    }
  }
  out[n] = 0;
  slot.packedLength = static_cast<uint16_t>(n + 1);
  slot.rows = static_cast<uint16_t>(capture.rowByte + 1);
  return true;
}
