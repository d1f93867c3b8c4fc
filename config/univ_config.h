#pragma once

// UnivConfig: the settings file conf.ucf (window position and volume).
//
// The file is 11 bytes, little-endian: "UCFG", version 0x0101, then the
// record the window writes and reads in this order: left (word), top
// (word), volume (byte). The class knows only the header; the caller reads
// or writes the record's fields one by one after a successful Open.

#include <cstdint>
#include <cstdio>

class UnivConfig {
 public:
  static constexpr uint32_t kMagic = 0x47464355;  // "UCFG"
  static constexpr uint16_t kVersion = 0x0101;

  UnivConfig();
  ~UnivConfig();  // closes the held file, writing out what is buffered
  UnivConfig(const UnivConfig&) = delete;
  UnivConfig& operator=(const UnivConfig&) = delete;

  // Closes whatever is held first. On 0 the file stays held, positioned
  // just past the header, until the next Open, Close or destruction.
  // 0 opened, 1 cannot open for reading, 2 cannot create for writing,
  // 3 wrong header (the file is closed again).
  int32_t Open(const char* path, bool forWriting);
  void Close();
  // 0 with no file held or past the end of the file.
  uint8_t ReadByte();
  uint16_t ReadWord();
  // Nothing happens with no file held; a failed write is not reported.
  void WriteByte(uint8_t value);
  void WriteWord(uint16_t value);

 private:
  std::FILE* stream_ = nullptr;  // the file held, or none
  uint32_t magic_ = 0;           // header word last read or written
  uint16_t version_ = 0;         // header version last read or written
};
