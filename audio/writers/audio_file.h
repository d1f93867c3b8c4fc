#pragma once

// The sound files renders are written to, all through libsndfile: WAV (16-
// or 24-bit PCM, or 32-bit float; RF64 once it grows past 4 GiB), FLAC (16
// or 24-bit), Ogg Vorbis, Opus and MP3. Frames come in as interleaved
// stereo floats with 1.0 full scale; PCM output is clipped there and the
// clipped samples are counted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sound_format.h"

typedef struct sf_private_tag SNDFILE;

namespace audio {

struct SoundFileSettings {
  SoundFormat format = SoundFormat::kWav;
  SampleFormat samples = SampleFormat::kPcm16;  // WAV and FLAC; lossy formats encode floats
  uint32_t sampleRate = 44100;                  // Hz
  double quality = 0;       // lossy formats, on the format's own scale (SoundFormatInfo)
  uint64_t mostFrames = 0;  // the most frames the file may get: WAV past 4 GiB is RF64
  std::string title;        // a tag where the format has tags
  std::string software;     // "orvane 1.2.3", where the format has a field for it
};

class AudioFileWriter {
 public:
  AudioFileWriter() = default;
  ~AudioFileWriter();
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  // Creates (or truncates) the file at `path`. False with Error() set when
  // the file cannot be made with these settings.
  bool Open(const std::string& path, const SoundFileSettings& settings);
  bool Write(const float* frames, std::size_t count);
  // Completes the file; false if anything failed on the way.
  bool Close();

  // Samples that reached full scale: PCM clips them; a lossy file holds
  // them but its decoder clips them.
  uint64_t Clipped() const { return clipped_; }
  // What went wrong, in libsndfile's words; empty when nothing did.
  const std::string& Error() const { return error_; }

 private:
  bool Fail();

  SNDFILE* file_ = nullptr;
  int bits_ = 0;  // 16 or 24: converted here; 0: floats go to libsndfile as they are
  bool lossy_ = false;
  bool failed_ = false;
  uint64_t clipped_ = 0;
  std::string error_;
  std::vector<int16_t> pcm16_;
  std::vector<int32_t> pcm_;  // 24-bit, at the top of 32 bits
};

}  // namespace audio
