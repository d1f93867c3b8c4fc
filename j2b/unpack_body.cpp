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

// Checks the 24-byte header and reads its six words. 0, or Z_DATA_ERROR
// for a file that is not J2B, or Z_MEM_ERROR for a body over the limit.
int32_t ReadHeader(const uint8_t* head, uint32_t words[6]) {
  for (int i = 0; i < 6; ++i) words[i] = Word(head + 4 * i);
  if (words[0] != kMuse || (words[1] != kSecondA && words[1] != kSecondB)) return Z_DATA_ERROR;
  if (words[5] > j2b::kMaxUnpackedLength) return Z_MEM_ERROR;
  return 0;
}

constexpr std::size_t kHeaderSize = 24;

}  // namespace

int32_t j2b2itConvertor::UnpackBody(const char* fileName) {
  File file(std::fopen(fileName, "rb"));
  if (!file || std::ferror(file.get())) return Z_ERRNO;

  uint8_t head[kHeaderSize];
  if (std::fread(head, 1, sizeof head, file.get()) != sizeof head) return Z_DATA_ERROR;
  uint32_t words[6];
  if (const int32_t bad = ReadHeader(head, words); bad != 0) return bad;

  // A short file is not an error: we read what is there, so never ask for
  // more room than the file can fill.
  const uint64_t toRead = std::min<uint64_t>(words[4], BytesLeft(file.get()));
  std::unique_ptr<uint8_t[]> input(new (std::nothrow) uint8_t[toRead + 1]);
  if (!input) return Z_MEM_ERROR;
  const size_t got = std::fread(input.get(), 1, toRead, file.get());
  return InflateBody(words, input.get(), got);
}

int32_t j2b2itConvertor::UnpackBodyBytes(const uint8_t* data, std::size_t size) {
  if (data == nullptr || size < kHeaderSize) return Z_DATA_ERROR;
  uint32_t words[6];
  if (const int32_t bad = ReadHeader(data, words); bad != 0) return bad;
  return InflateBody(words, data + kHeaderSize, std::min<uint64_t>(words[4], size - kHeaderSize));
}

int32_t j2b2itConvertor::InflateBody(const uint32_t words[6], const uint8_t* input, std::size_t got) {
  z_stream stream{};
  stream.next_in = Z_NULL;
  stream.avail_in = 0;
  // The module was built against this zlib; zlib checks only the major digit.
  const int init = inflateInit_(&stream, "1.2.5", static_cast<int>(sizeof(z_stream)));
  if (init != Z_OK) return init;
  InflateGuard guard{&stream};

  const uint32_t unpackedLength = words[5];
  std::unique_ptr<uint8_t[]> body(new (std::nothrow) uint8_t[uint64_t{unpackedLength} + 1]);
  if (!body) return Z_MEM_ERROR;
  body_ = std::move(body);
  bodyLength_ = 0;
  std::memcpy(header_, words, sizeof header_);
  if (got == 0) return Z_DATA_ERROR;

  // zlib counts input in 32-bit units; the header's packed length is one.
  stream.next_in = const_cast<uint8_t*>(input);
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
