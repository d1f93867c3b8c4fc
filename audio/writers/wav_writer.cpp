/*
 * A 16-bit stereo WAV writer with a fixed 44-byte header. Open writes that header with a zero data
 * size, and Write converts samples through FloatToPcm16 in chunks of a fixed stack buffer. Close
 * rewrites the header at offset 0 with the real sizes and then closes the file. Open must succeed
 * before Write or Close do anything.
 */
#include "wav_writer.h"

#include <algorithm>
#include <cmath>

namespace audio {
namespace {

// The header is 12 bytes of RIFF/WAVE, 24 of fmt chunk and 8 of data chunk header.
constexpr uint32_t kHeaderBytes = 44;
constexpr uint16_t kChannels = 2;
constexpr uint16_t kBytesPerSample = 2;

void PutLe16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void FillHeader(uint8_t* h, uint32_t sampleRate, uint32_t dataBytes) {
  const uint32_t blockAlign = kChannels * kBytesPerSample;
  std::copy_n("RIFF", 4, h);
  // The RIFF size of 36 + dataBytes counts everything after the first 8 bytes.
  PutLe32(h + 4, 36 + dataBytes);
  std::copy_n("WAVE", 4, h + 8);
  std::copy_n("fmt ", 4, h + 12);
  PutLe32(h + 16, 16);
  PutLe16(h + 20, 1);  // PCM
  PutLe16(h + 22, kChannels);
  PutLe32(h + 24, sampleRate);
  PutLe32(h + 28, sampleRate * blockAlign);
  PutLe16(h + 32, static_cast<uint16_t>(blockAlign));
  PutLe16(h + 34, 16);
  std::copy_n("data", 4, h + 36);
  PutLe32(h + 40, dataBytes);
}

}  // namespace

int16_t FloatToPcm16(float value) {
  // −1.0 maps to −32767, not −32768, so positive and negative full scale match. In the middle, 0.5
  // × 32767 = 16383.5 rounds away from zero to 16384.
  if (!(value > -1.0f)) return -32767;  // also catches NaN
  if (value >= 1.0f) return 32767;
  return static_cast<int16_t>(std::lround(value * 32767.0f));
}

WavWriter::~WavWriter() {
  if (file_ != nullptr) std::fclose(file_);
}

bool WavWriter::Open(const char* fileName, uint32_t sampleRate) {
  file_ = std::fopen(fileName, "wb");
  if (file_ == nullptr) return false;
  sampleRate_ = sampleRate;
  frames_ = 0;
  failed_ = false;
  uint8_t header[kHeaderBytes] = {};
  FillHeader(header, sampleRate_, 0);
  failed_ = std::fwrite(header, 1, sizeof header, file_) != sizeof header;
  return !failed_;
}

bool WavWriter::Write(const float* frames, std::size_t count) {
  if (file_ == nullptr || failed_) return false;
  // 4096 bytes hold 2048 samples, which is 1024 stereo frames per fwrite.
  uint8_t buffer[4096];
  std::size_t done = 0;
  const std::size_t total = count * kChannels;
  while (done < total) {
    const std::size_t n = std::min<std::size_t>(sizeof buffer / 2, total - done);
    for (std::size_t i = 0; i < n; ++i) {
      PutLe16(buffer + 2 * i, static_cast<uint16_t>(FloatToPcm16(frames[done + i])));
    }
    if (std::fwrite(buffer, 2, n, file_) != n) {
      failed_ = true;
      return false;
    }
    done += n;
  }
  // Frames are counted only once every chunk of the call has been written.
  frames_ += count;
  return true;
}

bool WavWriter::Close() {
  if (file_ == nullptr) return false;
  const uint64_t dataBytes = frames_ * kChannels * kBytesPerSample;
  // A RIFF size field is 32 bits; longer renders are refused rather than mislabelled.
  if (dataBytes > 0xFFFFFFFFull - 36) failed_ = true;
  if (!failed_) {
    uint8_t header[kHeaderBytes] = {};
    FillHeader(header, sampleRate_, static_cast<uint32_t>(dataBytes));
    failed_ = std::fseek(file_, 0, SEEK_SET) != 0 ||
              std::fwrite(header, 1, sizeof header, file_) != sizeof header;
  }
  // fclose runs whatever happened before, and a failure at any step makes Close return false.
  failed_ = (std::fclose(file_) != 0) || failed_;
  file_ = nullptr;
  return !failed_;
}

}  // namespace audio
