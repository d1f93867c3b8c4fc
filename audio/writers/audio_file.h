#pragma once

// The sound files renders are written to: WAV (16- or 24-bit PCM, or 32-bit
// float) and FLAC (16- or 24-bit). Frames come in as interleaved stereo
// floats with 1.0 full scale; PCM output is clipped there.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace audio {

enum class SampleFormat { kPcm16, kPcm24, kFloat32 };

class AudioFileWriter {
 public:
  virtual ~AudioFileWriter() = default;
  // `title` goes into the file's tags where the format has them.
  virtual bool Open(const std::string& path, uint32_t sampleRate, SampleFormat format,
                    const std::string& title) = 0;
  virtual bool Write(const float* frames, std::size_t count) = 0;
  // Completes the file; false if anything failed on the way.
  virtual bool Close() = 0;
};

std::unique_ptr<AudioFileWriter> MakeWavWriter();
std::unique_ptr<AudioFileWriter> MakeFlacWriter();

// The PCM value of a float sample at the given bit depth: clipped to full
// scale (NaN as the negative limit), rounded.
int32_t FloatToPcm(float value, int bits);

}  // namespace audio
