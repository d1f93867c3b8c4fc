// J2B converter on whole files: header, zlib stream and body as given.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "cvtj2b2it.h"
#include "fuzz_support.h"

namespace {

// A stated unpacked length far beyond the stream makes the walk step over
// that many zero bytes one by one: a fraction of a second in the product,
// but tens of seconds under the fuzzer's comparison tracing. The bound
// itself (256 MiB) is checked by the unit tests; the fuzzer looks elsewhere.
constexpr uint32_t kMaxFuzzedUnpackedLength = 16u << 20;

uint32_t Word(const uint8_t* in) {
  return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size >= 24 && Word(data + 20) > kMaxFuzzedUnpackedLength) return 0;
  static j2b2itConvertor* converter = new j2b2itConvertor;
  const std::string& path = fuzzsupport::ScratchPath(".j2b");
  fuzzsupport::WriteScratch(path, data, size);
  const uint8_t result = converter->LoadFile(path.c_str());
  if (result > 3) std::abort();
  if (result == 0) fuzzsupport::CheckConvertedImage(converter->GetImage(), converter->GetImageSize());
  return 0;
}
