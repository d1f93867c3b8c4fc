// WAV output. PCM files use the plain 16-byte format chunk; float files
// use WAVE_FORMAT_IEEE_FLOAT (3) with the fact chunk that format asks for.
// The sizes are patched in by Close.

#include <cstdio>
#include <cstring>
#include <vector>

#include "audio_file.h"

namespace audio {
namespace {

constexpr uint16_t kChannels = 2;
constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;

// Fields are little-endian, low byte first: Put32 of 0x12345678 emits 78 56 34 12.
void Put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Copies exactly four characters, so `tag` must have at least four.
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Open writes a header with zero sizes, and Write appends samples and counts frames. Close seeks
// to the start and writes the header again with the real sizes. The header's length depends only
// on the sample format, so the second write covers the first exactly.
class WavFile final : public AudioFileWriter {
 public:
  ~WavFile() override {
    if (file_ != nullptr) std::fclose(file_);
  }

  bool Open(const std::string& path, uint32_t sampleRate, SampleFormat format,
            const std::string& /*title*/) override {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    rate_ = sampleRate;
    format_ = format;
    // This gives 2, 3 or 4 bytes per sample for 16-bit, 24-bit and float.
    bytesPerSample_ = format == SampleFormat::kPcm16 ? 2 : format == SampleFormat::kPcm24 ? 3 : 4;
    return WriteHeader(0) && !failed_;
  }

  bool Write(const float* frames, std::size_t count) override {
    if (file_ == nullptr || failed_) return false;
    buffer_.clear();
    for (std::size_t i = 0; i < count * kChannels; ++i) {
      if (format_ == SampleFormat::kFloat32) {
        uint32_t bits = 0;
        // Copying the float's bit pattern writes IEEE little-endian bytes whatever the host order.
        // Float samples are not clipped.
        std::memcpy(&bits, &frames[i], sizeof bits);
        Put32(buffer_, bits);
        continue;
      }
      // A 24-bit sample keeps only the low three bytes of its two's-complement value, so −1 is
      // written as FF FF FF.
      const int32_t value = FloatToPcm(frames[i], bytesPerSample_ * 8);
      for (int b = 0; b < bytesPerSample_; ++b) {
        buffer_.push_back(static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * b)));
      }
    }
    if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_) != buffer_.size()) failed_ = true;
    frames_ += count;
    return !failed_;
  }

  bool Close() override {
    if (file_ == nullptr) return false;
    // For example, 1000 frames of 16-bit stereo make 4000 data bytes.
    const uint64_t dataBytes = frames_ * kChannels * bytesPerSample_;
    // A RIFF size is 32 bits: a longer render cannot be described.
    if (dataBytes > 0xFFFFFF00u) failed_ = true;
    if (!failed_ && (std::fseek(file_, 0, SEEK_SET) != 0 || !WriteHeader(dataBytes))) failed_ = true;
    // The file is closed even after a failure. file_ is then nulled, so the destructor does not
    // close it again and a second Close returns false.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
  }

 private:
  bool WriteHeader(uint64_t dataBytes) {
    const bool isFloat = format_ == SampleFormat::kFloat32;
    const uint16_t blockAlign = static_cast<uint16_t>(kChannels * bytesPerSample_);
    std::vector<uint8_t> h;
    const uint32_t fmtBytes = isFloat ? 18 : 16;
    const uint32_t factBytes = isFloat ? 12 : 0;
    PutTag(h, "RIFF");
    // The RIFF size counts everything after its own field: "WAVE" (4), the fmt chunk header and
    // body (8 + 16 or 18), the 12-byte fact chunk for float, and the data header (8). A PCM header
    // is therefore 36 + 8 = 44 bytes, and a float header is 58.
    Put32(h, static_cast<uint32_t>(4 + 8 + fmtBytes + factBytes + 8 + dataBytes));
    PutTag(h, "WAVE");
    PutTag(h, "fmt ");
    Put32(h, fmtBytes);
    Put16(h, isFloat ? kFormatFloat : kFormatPcm);
    Put16(h, kChannels);
    Put32(h, rate_);
    // The byte rate is frames per second times bytes per frame, e.g. 44100 × 4 = 176400 for 16-bit
    // stereo.
    Put32(h, rate_ * blockAlign);
    Put16(h, blockAlign);
    Put16(h, static_cast<uint16_t>(bytesPerSample_ * 8));
    if (isFloat) {
      Put16(h, 0);  // no extra format bytes
      PutTag(h, "fact");
      Put32(h, 4);
      // The fact chunk holds the frame count (samples per channel), truncated to 32 bits.
      Put32(h, static_cast<uint32_t>(frames_));
    }
    PutTag(h, "data");
    Put32(h, static_cast<uint32_t>(dataBytes));
    return std::fwrite(h.data(), 1, h.size(), file_) == h.size();
  }

  std::FILE* file_ = nullptr;
  uint32_t rate_ = 44100;
  SampleFormat format_ = SampleFormat::kPcm16;
  int bytesPerSample_ = 2;
  uint64_t frames_ = 0;
  bool failed_ = false;
  std::vector<uint8_t> buffer_;
};

}  // namespace

std::unique_ptr<AudioFileWriter> MakeWavWriter() { return std::make_unique<WavFile>(); }

}  // namespace audio
