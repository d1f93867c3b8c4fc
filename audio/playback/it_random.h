#pragma once

// The replayer's 16-bit random generator (two state words). Kept exact so
// random waveforms and instrument variation repeat from render to render.

#include <cstdint>

namespace audio {

class ItRandom {
 public:
  void Seed() {
    s1_ = 0x1234;
    s2_ = 0x5678;
  }
  // Returns the low byte of the new state.
  uint8_t Next() {
    uint16_t a = static_cast<uint16_t>(s1_ + s2_);
    const unsigned r = s2_ & 15u;
    a = static_cast<uint16_t>((a << r) | (a >> ((16 - r) & 15u)));
    a ^= s2_;
    const uint16_t swapped = static_cast<uint16_t>((s2_ << 8) | (s2_ >> 8));
    const uint16_t b = static_cast<uint16_t>(s2_ + swapped);
    s2_ = static_cast<uint16_t>(s2_ + b);
    a = static_cast<uint16_t>(a - (s2_ + (b & 1u)));
    s1_ = a;
    return static_cast<uint8_t>(a);
  }

 private:
  uint16_t s1_ = 0x1234;
  uint16_t s2_ = 0x5678;
};

}  // namespace audio
