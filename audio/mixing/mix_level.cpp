#include "mix_level.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "module.h"

namespace audio {
namespace {

// Pre-amp divisors by (highest used channel / 2); the gain is 64 / divisor.
constexpr std::array<uint8_t, 16> kPreampDivisors = {0x60, 0x60, 0x60, 0x70, 0x80, 0x88, 0x90, 0x98,
                                                     0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC};

bool HasModPlugSignature(const Module& song) {
  return (song.createdWith == 0x0217 && song.compatibleWith == 0x0200) ||
         (song.createdWith == 0x0214 && song.compatibleWith == 0x0202);
}

}  // namespace

float SongMixGain(const Module& song) {
  float gain = static_cast<float>(song.mixVolume) / 128.0f;
  if (HasModPlugSignature(song)) {
    const std::size_t highest = std::min<std::size_t>(song.channelCount - 1, 31);
    gain *= 64.0f / static_cast<float>(kPreampDivisors[highest / 2]);
  }
  return gain;
}

StereoGains PanGains(uint32_t finalVolume, uint8_t finalPan, float songGain, bool stereo) {
  const float k = songGain * static_cast<float>(finalVolume) / 32768.0f;
  if (!stereo) return {k, k};
  if (finalPan == kPanSurround) return {0.5f * k, -0.5f * k};
  // IT's mixer takes a final pan outside 0..64 as it stands: one side's
  // factor turns negative, the other's grows past one.
  const float pan = static_cast<float>(finalPan);
  return {(64.0f - pan) / 64.0f * k, pan / 64.0f * k};
}

}  // namespace audio
