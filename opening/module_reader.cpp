/*
 * Reads a module whole into memory from any byte source and refuses it early when its head names
 * no accepted kind or it exceeds the cap. ReadModule reads the four-byte head through ReadUpTo,
 * probes the kind, and then asks the source how much remains. A regular file therefore gets one
 * exactly sized buffer, while other sources start at 64 KiB and double. FileReader wraps a stdio
 * stream and derives the remaining size from fstat and ftell.
 */
#include "module_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace opening {
namespace {

// The first buffer for a source that cannot tell its size; it doubles.
constexpr std::size_t kFirstBuffer = 64 * 1024;

// Reads until `size` bytes are in or the source ends. False on a read error.
bool ReadUpTo(ByteReader& reader, uint8_t* into, std::size_t size, std::size_t* got) {
  *got = 0;
  while (*got < size) {
    // A short read is not the end; only a read of 0 ends the loop.
    const std::ptrdiff_t n = reader.Read(into + *got, size - *got);
    if (n < 0) return false;
    if (n == 0) break;
    *got += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

FileReader::FileReader(const char* path) : file_(path ? std::fopen(path, "rb") : nullptr) {}

FileReader::~FileReader() {
  if (file_ != nullptr) std::fclose(file_);
}

std::ptrdiff_t FileReader::Read(uint8_t* into, std::size_t capacity) {
  if (file_ == nullptr) return -1;
  const std::size_t got = std::fread(into, 1, capacity, file_);
  if (got == 0 && std::ferror(file_) != 0) return -1;
  return static_cast<std::ptrdiff_t>(got);
}

std::optional<uint64_t> FileReader::Remaining() const {
  struct stat info {};
  if (file_ == nullptr || fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  const long at = std::ftell(file_);
  // A file truncated below the current position counts as having nothing left.
  if (at < 0 || info.st_size < at) return uint64_t{0};
  return static_cast<uint64_t>(info.st_size - at);
}

ReadResult ReadModule(ByteReader& reader, bool acceptIt, std::vector<uint8_t>* bytes,
                      uint64_t cap) {
  bytes->clear();
  uint8_t head[kProbeBytes];
  std::size_t filled = 0;
  if (!ReadUpTo(reader, head, sizeof head, &filled)) return {OpenStatus::kCannotRead};
  const ModuleKind kind = ProbeKind(head, filled);
  const std::optional<uint64_t> remaining = reader.Remaining();
  // filled > cap is tested first, so cap - filled cannot wrap around.
  if (filled > cap || (remaining && *remaining > cap - filled)) {
    return {OpenStatus::kTooLarge, kind};
  }
  if (kind == ModuleKind::kUnknown || (kind == ModuleKind::kIt && !acceptIt)) {
    return {OpenStatus::kUnknownKind, kind};
  }
  try {
    // One byte beyond the told size lets the end be seen without growing.
    bytes->resize(remaining ? static_cast<std::size_t>(filled + *remaining + 1)
                            : std::max(kFirstBuffer, filled));
    std::memcpy(bytes->data(), head, filled);
    for (;;) {
      if (filled == bytes->size()) {
        // Growth never exceeds cap + 1, so a full buffer larger than cap means the source
        // delivered too much.
        if (filled > cap) {
          bytes->clear();
          return {OpenStatus::kTooLarge, kind};
        }
        // For example, 64 KiB grows to 128 KiB, clamped to cap + 1.
        bytes->resize(static_cast<std::size_t>(std::min<uint64_t>(cap + 1, uint64_t{filled} * 2)));
      }
      const std::ptrdiff_t n = reader.Read(bytes->data() + filled, bytes->size() - filled);
      if (n < 0) {
        bytes->clear();
        return {OpenStatus::kCannotRead, kind};
      }
      if (n == 0) break;
      filled += static_cast<std::size_t>(n);
    }
    // A source that delivers more than it told ahead can still end above cap here.
    if (filled > cap) {
      bytes->clear();
      return {OpenStatus::kTooLarge, kind};
    }
    bytes->resize(filled);
  } catch (const std::bad_alloc&) {
    bytes->clear();
    // clear keeps the capacity, so shrink_to_fit is what gives the memory back.
    bytes->shrink_to_fit();
    return {OpenStatus::kOutOfMemory, kind};
  }
  return {OpenStatus::kOk, kind};
}

}  // namespace opening
