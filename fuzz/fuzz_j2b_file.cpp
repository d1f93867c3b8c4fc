// J2B converter on whole files: header, zlib stream and body as given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cvtj2b2it.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  static j2b2itConvertor* converter = new j2b2itConvertor;
  const std::string& path = fuzzsupport::ScratchPath(".j2b");
  fuzzsupport::WriteScratch(path, data, size);
  const uint8_t result = converter->LoadFile(path.c_str());
  if (result > 3) std::abort();
  if (result == 0) fuzzsupport::CheckConvertedImage(converter->GetImage(), converter->GetImageSize());
  return 0;
}
