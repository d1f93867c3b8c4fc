// Opening through the caller's I/O: the opening service reads the data
// whole through the callbacks (with its size cap), and it is then opened
// as memory, so the module is the one orvane_open_memory gives for the
// same bytes.

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "module_reader.h"
#include "orvane/orvane.h"

namespace {

using opening::OpenStatus;

// The callbacks as a source of bytes. A source that can seek is read from
// its start, and tells its size ahead so a file over the cap is refused
// before it is read.
class CallbackReader final : public opening::ByteReader {
 public:
  CallbackReader(const orvane_io& io, void* user) : io_(io), user_(user) {}

  // Goes to the start and learns the size; false when a callback fails.
  bool Rewind() {
    if (io_.seek == nullptr) return true;
    if (io_.seek(user_, 0, SEEK_END) != 0) return false;
    const int64_t size = io_.tell(user_);
    if (size < 0 || io_.seek(user_, 0, SEEK_SET) != 0) return false;
    remaining_ = static_cast<uint64_t>(size);
    return true;
  }

  std::ptrdiff_t Read(uint8_t* into, std::size_t capacity) override {
    const std::size_t got = io_.read(user_, into, capacity);
    if (got > capacity) return -1;  // a callback that claims more than it was given room for
    if (remaining_) *remaining_ -= std::min<uint64_t>(*remaining_, got);
    return static_cast<std::ptrdiff_t>(got);
  }

  std::optional<uint64_t> Remaining() const override { return remaining_; }

 private:
  const orvane_io& io_;
  void* user_;
  std::optional<uint64_t> remaining_;
};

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
    CallbackReader reader(*io, user);
    if (!reader.Rewind()) return ORVANE_ERROR_CANNOT_OPEN;
    switch (opening::ReadModule(reader, /*acceptIt=*/true, &bytes).status) {
      case OpenStatus::kOk: break;
      case OpenStatus::kUnknownKind: return ORVANE_ERROR_UNKNOWN_FORMAT;
      case OpenStatus::kOutOfMemory: return ORVANE_ERROR_OUT_OF_MEMORY;
      default: return ORVANE_ERROR_CANNOT_OPEN;
    }
  } catch (...) {
    return ORVANE_ERROR_OUT_OF_MEMORY;
  }
  return orvane_open_memory(bytes.data(), bytes.size(), module);
}

}  // extern "C"
