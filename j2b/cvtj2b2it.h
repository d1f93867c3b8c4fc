#pragma once

// j2b2itConvertor: turns a J2B module file into an IT module image.

#include <cstdint>

#include "it_image.h"

class j2b2itConvertor {
 public:
  j2b2itConvertor();
  ~j2b2itConvertor();
  j2b2itConvertor(const j2b2itConvertor&) = delete;
  j2b2itConvertor& operator=(const j2b2itConvertor&) = delete;

  // 0 built, 1 cannot open, 2 unpacked body is not RIFF, 3 cannot read or unpack.
  uint8_t LoadFile(const char* fileName);
  // The current image, or null before the first successful load.
  const uint8_t* GetImage() const;
  uint32_t GetImageSize() const;
  // 0 written, 1 no image (an empty file is left behind), 2 cannot write.
  uint8_t ExportToFile(const char* fileName);

  // (slots, unpacked body and steps follow)
};
