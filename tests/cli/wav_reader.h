#pragma once

// Reads what the tests need from a RIFF WAVE file written by orvane or by
// an independent decoder: the format chunk and the sample bytes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace clitest {

struct Wav {
  std::string riff;  // "RIFF" or "RF64"; empty when the file is no WAV
  uint16_t format = 0, channels = 0, bits = 0;  // format 1 PCM, 3 float, 0xFFFE extensible
  uint32_t rate = 0;
  bool fact = false;
  std::string data;
};

Wav ParseWav(const std::string& file);

// The little-endian unsigned value of `bytes` bytes at `at`.
uint32_t Le(const std::string& bytes, std::size_t at, int count);

// The root mean square of 16-bit samples, 1.0 full scale.
double Rms16(const std::string& data);

}  // namespace clitest
