/*
 * Reads a RIFF or RF64 WAVE file by walking its chunks: it takes the format fields from "fmt ",
 * notes any "fact" chunk and copies the "data" bytes. Le decodes the little-endian fields, and
 * Rms16 measures the level of 16-bit data. A file that is too short, lacks WAVE or has another
 * first tag yields an empty Wav.
 */
#include "wav_reader.h"

#include <cmath>

namespace clitest {

uint32_t Le(const std::string& bytes, std::size_t at, int count) {
  uint32_t v = 0;
  // Works from the last byte down, so 0x64 0x00 gives 100.
  for (int i = count - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return v;
}

Wav ParseWav(const std::string& file) {
  Wav wav;
  if (file.size() < 12 || file.substr(8, 4) != "WAVE") return wav;
  wav.riff = file.substr(0, 4);
  if (wav.riff != "RIFF" && wav.riff != "RF64") return Wav{};
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::string id = file.substr(at, 4);
    const uint32_t size = Le(file, at + 4, 4);
    if (id == "fmt ") {
      wav.format = static_cast<uint16_t>(Le(file, at + 8, 2));
      wav.channels = static_cast<uint16_t>(Le(file, at + 10, 2));
      wav.rate = Le(file, at + 12, 4);
      wav.bits = static_cast<uint16_t>(Le(file, at + 22, 2));
    } else if (id == "fact") {
      wav.fact = true;
    } else if (id == "data") {
      // RF64 and streamed files may leave the size at its maximum.
      wav.data = file.substr(at + 8, std::min<std::size_t>(size, file.size() - at - 8));
    }
    // A chunk of odd size is followed by one pad byte.
    at += 8 + static_cast<std::size_t>(size) + (size & 1);
  }
  return wav;
}

double Rms16(const std::string& data) {
  double sum = 0;
  const std::size_t count = data.size() / 2;
  for (std::size_t i = 0; i < count; ++i) {
    const double v = static_cast<int16_t>(Le(data, 2 * i, 2)) / 32768.0;
    sum += v * v;
  }
  // Empty data, or a single stray byte, gives 0 rather than dividing by zero.
  return count == 0 ? 0 : std::sqrt(sum / static_cast<double>(count));
}

}  // namespace clitest
