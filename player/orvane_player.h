#pragma once

// OrvanePlayer: owns both converters, recognises a module file's kind,
// makes a music from the image the converter built and drives playback,
// the position and level queries and the export.

#include <cstdint>

#include "cvtj2b2it.h"
#include "engine.h"
#include "psm2it_convertor.h"

class OrvanePlayer {
 public:
  OrvanePlayer();
  ~OrvanePlayer();
  OrvanePlayer(const OrvanePlayer&) = delete;
  OrvanePlayer& operator=(const OrvanePlayer&) = delete;

  // Load result code: 0x10 or 0x20 OR the converter's outcome, 8 when the
  // file cannot be opened, 0x80 when its kind is not known.
  uint8_t Load(const char* fileName);
  void Play();
  void Pause();
  void Resume();
  bool IsPaused() const;
  void Stop();
  int32_t GetTempo();
  int32_t GetSpeed();
  int32_t GetOrder();
  int32_t GetRow();
  int32_t GetLevels(float* levels);
  void SetVolume(float volume);
  // 0 written, 1 no image, 2 cannot write (or no load attempted yet).
  uint8_t ExportToFile(const char* fileName);
  void Release();

  // (converters, image, music handle, paused flag, format code, engine)
};
