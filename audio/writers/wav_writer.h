#pragma once

// Writes 16-bit stereo PCM WAV files from float frames (1.0 full scale,
// clipped). The sizes in the header are filled in by Close.

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace audio {

class WavWriter {
 public:
  WavWriter() = default;
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool Open(const char* fileName, uint32_t sampleRate);
  // `frames` interleaved stereo float frames.
  bool Write(const float* frames, std::size_t count);
  // Completes the header and closes the file; false if anything failed.
  bool Close();
  uint64_t FramesWritten() const { return frames_; }

 private:
  std::FILE* file_ = nullptr;
  uint32_t sampleRate_ = 44100;
  uint64_t frames_ = 0;
  bool failed_ = false;
};

// The 16-bit value of a float sample: clipped to full scale, rounded.
int16_t FloatToPcm16(float value);

}  // namespace audio
