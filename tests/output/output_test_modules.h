#pragma once

// The module the output tests play: loud (a full-scale square wave on the
// left and right at once), fast (a row every few milliseconds) and short (one
// order), so positions, levels and looping show within moments.

#include <cstdint>
#include <vector>

namespace audio {

constexpr uint8_t kLoudModuleSpeed = 1;    // ticks per row
constexpr uint8_t kLoudModuleTempo = 255;  // BPM: a row every ~10 ms
constexpr uint16_t kLoudModuleRows = 32;

std::vector<uint8_t> LoudModuleImage();

}  // namespace audio
