// The J2B container: a 24-byte header and one zlib stream that inflates,
// in a single call, into the unpacked body.

#include <zlib.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "cvtj2b2it.h"

namespace {

constexpr uint32_t kMuse = 0x4553554D;     // "MUSE"
constexpr uint32_t kSecondA = 0xAFBEADDE;  // DE AD BE AF
constexpr uint32_t kSecondB = 0xBEBAADDE;  // DE AD BA BE

uint32_t Word(const uint8_t* in) {
  return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// inflateEnd on every path once inflateInit_ succeeded.
struct InflateGuard {
  z_stream* stream;
  ~InflateGuard() { inflateEnd(stream); }
};

// Bytes from the current position to the end of the file.
uint64_t BytesLeft(std::FILE* file) {
  const long here = std::ftell(file);
  if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return 0;
  const long end = std::ftell(file);
  std::fseek(file, here, SEEK_SET);
  return end > here ? static_cast<uint64_t>(end - here) : 0;
}

}  // namespace

int32_t j2b2itConvertor::UnpackBody(const char* fileName) {
  z_stream stream{};
  stream.next_in = Z_NULL;
  stream.avail_in = 0;
  // The module was built against this zlib; zlib checks only the major digit.
  const int init = inflateInit_(&stream, "1.2.5", static_cast<int>(sizeof(z_stream)));
  if (init != Z_OK) return init;
  InflateGuard guard{&stream};

  File file(std::fopen(fileName, "rb"));
  if (!file || std::ferror(file.get())) return Z_ERRNO;

  uint8_t head[24];
  if (std::fread(head, 1, sizeof head, file.get()) != sizeof head) return Z_DATA_ERROR;
  uint32_t words[6];
  for (int i = 0; i < 6; ++i) words[i] = Word(head + 4 * i);
  if (words[0] != kMuse || (words[1] != kSecondA && words[1] != kSecondB)) return Z_DATA_ERROR;

  const uint32_t packedLength = words[4];
  const uint32_t unpackedLength = words[5];
  if (unpackedLength > j2b::kMaxUnpackedLength) return Z_MEM_ERROR;

  // A short file is not an error: we read what is there, so never ask for
  // more room than the file can fill.
  const uint64_t toRead = std::min<uint64_t>(packedLength, BytesLeft(file.get()));
  std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[toRead + 1]);
  std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[uint64_t{unpackedLength} + 1]);
  if (!input || !body) return Z_MEM_ERROR;
  body_ = std::move(body);
  bodyLength_ = 0;
  std::memcpy(header_, words, sizeof header_);

  const size_t got = std::fread(input.get(), 1, toRead, file.get());
  if (got == 0) return Z_DATA_ERROR;

  stream.next_in = input.get();
  stream.avail_in = static_cast<uInt>(got);
  stream.next_out = body_.get();
  stream.avail_out = unpackedLength;
  const int ret = inflate(&stream, Z_NO_FLUSH);
  assert(ret != Z_STREAM_ERROR);
  if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR) return ret;
  if (ret != Z_STREAM_END) return Z_DATA_ERROR;

  // The stated length may exceed what the stream held. Bytes past the
  // inflated data were never written, so the body ends where the data ends.
  bodyLength_ = static_cast<uint32_t>(stream.total_out);
  return 0;
}
