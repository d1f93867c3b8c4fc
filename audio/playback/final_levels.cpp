#include "final_levels.h"

#include <cstdlib>

#include "module.h"

namespace audio {
namespace {

// Every step of IT's volume arithmetic keeps only its low 16 bits.
uint32_t Word(uint64_t x) { return static_cast<uint32_t>(x & 0xFFFF); }

}  // namespace

int32_t FinalInstrumentVolume(int32_t volume, int32_t channelVolume, int32_t fadeout,
                              uint8_t sampleVolume, int32_t envelope, int32_t globalVolume) {
  // The envelope factor is the low word of the 16.16 value shifted by 8.
  const uint32_t envelopeFactor = Word(static_cast<uint32_t>(envelope) >> 8);
  uint32_t f = Word((uint64_t{static_cast<uint32_t>(volume)} * static_cast<uint32_t>(channelVolume) *
                     static_cast<uint32_t>(fadeout)) >> 7);
  f = Word((uint64_t{f} * sampleVolume) >> 7);
  f = Word((uint64_t{f} * envelopeFactor) >> 14);
  return static_cast<int32_t>(Word((uint64_t{f} * static_cast<uint32_t>(globalVolume)) >> 7));
}

int32_t FinalSampleVolume(int32_t volume, int32_t channelVolume, uint8_t sampleVolume,
                          int32_t globalVolume) {
  const uint32_t f = Word((uint64_t{static_cast<uint32_t>(volume)} *
                           static_cast<uint32_t>(channelVolume) * sampleVolume) >> 4);
  return static_cast<int32_t>(Word((uint64_t{f} * static_cast<uint32_t>(globalVolume)) >> 7));
}

int32_t FinalPan(int32_t pan, int32_t envelope, int32_t separation) {
  if (pan == kPanSurround) return kPanSurround;
  // The envelope swings within the distance to the nearer side.
  int32_t p = static_cast<int8_t>(pan);
  const int32_t e = static_cast<int8_t>(envelope);
  const int32_t d = static_cast<int8_t>(32 - std::abs(32 - p));
  p = static_cast<int8_t>(p + static_cast<int8_t>((d * e) >> 5));
  const int32_t spread = static_cast<int8_t>(((p - 32) * (separation >> 1)) >> 6);
  return static_cast<uint8_t>(spread + 32);
}

}  // namespace audio
