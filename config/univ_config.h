#pragma once

// UnivConfig: the settings file conf.ucf (window position and volume).

#include <cstdint>
#include <cstdio>

class UnivConfig {
 public:
  UnivConfig();
  ~UnivConfig();
  UnivConfig(const UnivConfig&) = delete;
  UnivConfig& operator=(const UnivConfig&) = delete;

  // 0 opened, 1 cannot open for reading, 2 cannot create for writing,
  // 3 wrong header (the file is closed again).
  int32_t Open(const char* path, bool forWriting);
  void Close();
  uint8_t ReadByte();
  uint16_t ReadWord();
  void WriteByte(uint8_t value);
  void WriteWord(uint16_t value);

  // (stream, magic, version)
};
