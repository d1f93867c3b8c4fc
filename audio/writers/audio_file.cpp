#include "audio_file.h"

#include <sndfile.h>

#include <cmath>

#include "pcm_block.h"

namespace audio {
namespace {

constexpr int kChannels = 2;

int SndfileFormat(const SoundFileSettings& settings) {
  const int pcm = settings.samples == SampleFormat::kPcm24 ? SF_FORMAT_PCM_24 : SF_FORMAT_PCM_16;
  switch (settings.format) {
    case SoundFormat::kWav:
      return (WavMayNeedRf64(settings.samples, settings.mostFrames) ? SF_FORMAT_RF64
                                                                     : SF_FORMAT_WAV) |
             (settings.samples == SampleFormat::kFloat32 ? SF_FORMAT_FLOAT : pcm);
    case SoundFormat::kFlac:
      return SF_FORMAT_FLAC | pcm;
    case SoundFormat::kOgg:
      return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    case SoundFormat::kOpus:
      return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    case SoundFormat::kMp3:
      return SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
  }
  return 0;
}

// libsndfile sets every lossy encoder by one "compression level", 0 the
// best and 1 the smallest; these turn each format's own scale into it.
// Opus spans 512 down to 6 kb/s; MP3 at a constant rate spans 320 down to
// 32 kb/s and lands on the standard rates (192 kb/s at 4/9).
bool SetQuality(SNDFILE* file, SoundFormat format, double quality) {
  double level = 0;
  switch (format) {
    case SoundFormat::kOgg:
      level = 1.0 - quality / 10.0;
      break;
    case SoundFormat::kOpus:
      level = (512.0 - quality) / (512.0 - 6.0);
      break;
    case SoundFormat::kMp3: {
      int mode = SF_BITRATE_MODE_CONSTANT;
      // libsndfile 1.2 answers this one with 0 even when it takes it.
      sf_command(file, SFC_SET_BITRATE_MODE, &mode, sizeof mode);
      level = (320.0 - quality) / (320.0 - 32.0);
      break;
    }
    default:
      return true;
  }
  return sf_command(file, SFC_SET_COMPRESSION_LEVEL, &level, sizeof level) == SF_TRUE;
}

}  // namespace

AudioFileWriter::~AudioFileWriter() {
  if (file_ != nullptr) sf_close(file_);
}

bool AudioFileWriter::Open(const std::string& path, const SoundFileSettings& settings) {
  SF_INFO info{};
  info.samplerate = static_cast<int>(settings.sampleRate);
  info.channels = kChannels;
  info.format = SndfileFormat(settings);
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file_ == nullptr) {
    error_ = sf_strerror(nullptr);
    return false;
  }
  lossy_ = InfoOf(settings.format).lossy;
  bits_ = lossy_ || settings.samples == SampleFormat::kFloat32 ? 0
          : settings.samples == SampleFormat::kPcm24          ? 24
                                                              : 16;
  // An RF64 file that ends under 4 GiB after all gets a WAV header.
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 &&
      sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE) != SF_TRUE) {
    return Fail();
  }
  if (lossy_ && !SetQuality(file_, settings.format, settings.quality)) return Fail();
  // Tags go in before the first frame: the lossy formats and FLAC write
  // them at the start.
  if (!settings.title.empty() && sf_set_string(file_, SF_STR_TITLE, settings.title.c_str()) != 0) {
    return Fail();
  }
  // MP3's tag has no software field; the encoder's own tag names LAME.
  if (!settings.software.empty() && settings.format != SoundFormat::kMp3 &&
      sf_set_string(file_, SF_STR_SOFTWARE, settings.software.c_str()) != 0) {
    return Fail();
  }
  return true;
}

bool AudioFileWriter::Write(const float* frames, std::size_t count) {
  if (file_ == nullptr || failed_) return false;
  const std::size_t samples = count * kChannels;
  const auto wanted = static_cast<sf_count_t>(count);
  if (bits_ == 0) {
    // Float WAV keeps everything; a lossy file keeps it too, but its
    // decoder will clip what lies beyond full scale.
    if (lossy_) {
      for (std::size_t i = 0; i < samples; ++i) {
        if (!(std::fabs(frames[i]) <= 1.0f)) ++clipped_;
      }
    }
    if (sf_writef_float(file_, frames, wanted) != wanted) return Fail();
    return true;
  }
  if (bits_ == 16) {
    pcm16_.resize(samples);
    clipped_ += FloatBlockToPcm16(frames, samples, pcm16_.data());
    if (sf_writef_short(file_, pcm16_.data(), wanted) != wanted) return Fail();
    return true;
  }
  pcm_.resize(samples);
  clipped_ += FloatBlockToPcm(frames, samples, bits_, pcm_.data());
  if (sf_writef_int(file_, pcm_.data(), wanted) != wanted) return Fail();
  return true;
}

bool AudioFileWriter::Close() {
  if (file_ == nullptr) return false;
  const int status = sf_close(file_);
  file_ = nullptr;
  if (status != 0 && error_.empty()) error_ = sf_error_number(status);
  return status == 0 && !failed_;
}

bool AudioFileWriter::Fail() {
  if (error_.empty()) error_ = sf_strerror(file_);
  failed_ = true;
  return false;
}

}  // namespace audio
