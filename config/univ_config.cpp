/*
 * Reads and writes the settings file through one held stdio stream. Open writes or checks the
 * six-byte header, a dword then a word, and the Read and Write calls that follow move the record's
 * fields one at a time in whatever order the caller uses. The helpers at the top pack and unpack
 * little-endian values byte by byte, so the layout is the same on any host byte order.
 */
#include "univ_config.h"

namespace {

// Low byte first: the bytes 0x01, 0x01 give 0x0101.
uint16_t WordFromBytes(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t DwordFromBytes(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

void PutWord(uint8_t* bytes, uint16_t value) {
  bytes[0] = static_cast<uint8_t>(value & 0xFF);
  bytes[1] = static_cast<uint8_t>(value >> 8);
}

void PutDword(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

UnivConfig::UnivConfig() = default;

UnivConfig::~UnivConfig() { Close(); }

int32_t UnivConfig::Open(const char* path, bool forWriting) {
  // Closing first means a stream left open by an earlier Open is never leaked or written into.
  Close();
  if (forWriting) {
    stream_ = std::fopen(path, "wb");
    if (stream_ == nullptr) return 2;
    magic_ = kMagic;
    version_ = kVersion;
    uint8_t header[6];
    PutDword(header, magic_);
    PutWord(header + 4, version_);
    std::fwrite(header, 1, sizeof header, stream_);
    return 0;
  }

  stream_ = std::fopen(path, "rb");
  if (stream_ == nullptr) return 1;
  // A short file leaves the missing bytes zero, which can never match.
  uint8_t header[6] = {};
  std::fread(header, 1, sizeof header, stream_);
  magic_ = DwordFromBytes(header);
  version_ = WordFromBytes(header + 4);
  // Either mismatch refuses the file, including the zeros a short file leaves; magic_ and version_
  // keep the values read.
  if (magic_ != kMagic || version_ != kVersion) {
    Close();
    return 3;
  }
  return 0;
}

void UnivConfig::Close() {
  if (stream_ == nullptr) return;
  std::fclose(stream_);
  stream_ = nullptr;
}

uint8_t UnivConfig::ReadByte() {
  if (stream_ == nullptr) return 0;
  uint8_t value = 0;
  // A short read gives 0 rather than a partial value, so a stored zero and the end of the file
  // look the same to the caller.
  if (std::fread(&value, 1, 1, stream_) != 1) return 0;
  return value;
}

uint16_t UnivConfig::ReadWord() {
  if (stream_ == nullptr) return 0;
  uint8_t bytes[2] = {};
  if (std::fread(bytes, 1, sizeof bytes, stream_) != sizeof bytes) return 0;
  return WordFromBytes(bytes);
}

void UnivConfig::WriteByte(uint8_t value) {
  if (stream_ == nullptr) return;
  std::fwrite(&value, 1, 1, stream_);
}

void UnivConfig::WriteWord(uint16_t value) {
  if (stream_ == nullptr) return;
  uint8_t bytes[2];
  PutWord(bytes, value);
  std::fwrite(bytes, 1, sizeof bytes, stream_);
}
