#include <cstdio>

#include "it_image.h"

namespace itimage {

uint8_t WriteImageFile(const char* fileName, const uint8_t* data, uint32_t size) {
  std::FILE* file = std::fopen(fileName, "wb");
  if (file == nullptr) return 2;
  if (data == nullptr) {
    // The file is created (or emptied) and left empty on purpose.
    return std::fclose(file) == 0 ? 1 : 2;
  }
  // A short write or a failed flush at close means the file on disk is not
  // the image, so neither may be reported as success.
  const bool written = std::fwrite(data, 1, size, file) == size;
  const bool closed = std::fclose(file) == 0;
  return written && closed ? 0 : 2;
}

}  // namespace itimage
