// Opening through the caller's I/O: the data is read whole through the
// callbacks and opened as memory, so the module is the one
// orvane_open_memory gives for the same bytes.

#include <cstdio>
#include <vector>

#include "orvane/orvane.h"

namespace {

// The same cap as for files: no module of these games comes near it.
constexpr uint64_t kMaxBytes = uint64_t{512} << 20;

// From the start when the data can seek, else from where the stream stands.
bool ReadAll(const orvane_io& io, void* user, std::vector<uint8_t>& bytes) {
  if (io.seek != nullptr) {
    if (io.seek(user, 0, SEEK_END) != 0) return false;
    const int64_t size = io.tell(user);
    if (size < 0 || static_cast<uint64_t>(size) > kMaxBytes || io.seek(user, 0, SEEK_SET) != 0) return false;
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const std::size_t n = io.read(user, bytes.data() + got, bytes.size() - got);
      if (n == 0 || n > bytes.size() - got) break;
      got += n;
    }
    // Data that shrank while it was read is taken as far as it went.
    bytes.resize(got);
    return true;
  }
  constexpr std::size_t kChunk = 64 * 1024;
  for (;;) {
    const std::size_t at = bytes.size();
    if (at >= kMaxBytes + 1) return false;
    bytes.resize(at + kChunk);
    const std::size_t n = io.read(user, bytes.data() + at, kChunk);
    bytes.resize(at + (n <= kChunk ? n : 0));
    if (n == 0 || n > kChunk) break;
  }
  return bytes.size() <= kMaxBytes;
}

}  // namespace

extern "C" {

orvane_result orvane_open_callbacks(const orvane_io* io, void* user, orvane_module** module) {
  if (module == nullptr) return ORVANE_ERROR_INVALID_ARGUMENT;
  *module = nullptr;
  if (io == nullptr || io->read == nullptr || (io->seek == nullptr) != (io->tell == nullptr)) {
    return ORVANE_ERROR_INVALID_ARGUMENT;
  }
  std::vector<uint8_t> bytes;
  try {
    if (!ReadAll(*io, user, bytes)) return ORVANE_ERROR_CANNOT_OPEN;
  } catch (...) {
    return ORVANE_ERROR_OUT_OF_MEMORY;
  }
  static const uint8_t kNothing = 0;  // empty data still has an address: no known kind
  return orvane_open_memory(bytes.empty() ? &kNothing : bytes.data(), bytes.size(), module);
}

}  // extern "C"
