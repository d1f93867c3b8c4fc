// J2B converter on raw RIFF bodies: the input is the unpacked body, wrapped
// here in a valid J2B header and zlib stream, so that the fuzzer spends its
// time in the chunk walk and the converters rather than in zlib's checks.

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cvtj2b2it.h"
#include "fuzz_support.h"

namespace {

void PutWord(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size > (1u << 22)) return 0;
  static j2b2itConvertor* converter = new j2b2itConvertor;

  uLongf packedRoom = compressBound(static_cast<uLong>(size));
  std::vector<uint8_t> file;
  PutWord(file, 0x4553554D);  // "MUSE"
  PutWord(file, 0xAFBEADDE);
  PutWord(file, 0);
  PutWord(file, 0);
  const std::size_t header = file.size() + 8;
  file.resize(header + packedRoom);
  if (compress2(file.data() + header, &packedRoom, data, static_cast<uLong>(size), Z_BEST_SPEED) != Z_OK) {
    std::abort();
  }
  file.resize(header + packedRoom);
  for (int i = 0; i < 4; ++i) {
    file[16 + i] = static_cast<uint8_t>(packedRoom >> (8 * i));
    file[20 + i] = static_cast<uint8_t>(size >> (8 * i));
  }

  const std::string& path = fuzzsupport::ScratchPath(".j2b");
  fuzzsupport::WriteScratch(path, file.data(), file.size());
  const uint8_t result = converter->LoadFile(path.c_str());
  // The stream is valid, so only an empty body (nothing to inflate into)
  // may fail to unpack.
  if (result == 1 || result > 3 || (result == 3 && size != 0)) std::abort();
  if (result == 0) fuzzsupport::CheckConvertedImage(converter->GetImage(), converter->GetImageSize());
  return 0;
}
