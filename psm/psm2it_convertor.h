#pragma once

// psm2itConvertor: turns a PSM module file into an IT module image.

#include <cstdint>

#include "it_image.h"

class psm2itConvertor {
 public:
  psm2itConvertor();
  ~psm2itConvertor();
  psm2itConvertor(const psm2itConvertor&) = delete;
  psm2itConvertor& operator=(const psm2itConvertor&) = delete;

  // 0 built, 1 cannot open, 2 not a (valid) PSM file.
  uint8_t LoadFile(const char* fileName);
  // The current image, or null before the first successful load.
  const uint8_t* GetImage() const;
  uint32_t GetImageSize() const;
  // 0 written, 1 no image (an empty file is left behind), 2 cannot write.
  uint8_t ExportToFile(const char* fileName);

  // (song model, records and steps follow)
};
