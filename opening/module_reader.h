#pragma once

// Reading a module into memory: from a file or from any source of bytes a
// client supplies, with the size cap, and without reading the body of a
// file whose first bytes announce no kind the caller opens.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "module_kind.h"
#include "open_result.h"

namespace opening {

// No module of these games comes near this. A larger source is refused
// before memory is taken for it (when it tells its size ahead), or as soon
// as it has delivered more.
constexpr uint64_t kMaxModuleBytes = uint64_t{512} << 20;

// A source of bytes, read from start to end once.
class ByteReader {
 public:
  virtual ~ByteReader() = default;
  // Reads up to `capacity` bytes into `into`: how many were read, 0 only
  // at the end, or a negative value after a read error.
  virtual std::ptrdiff_t Read(uint8_t* into, std::size_t capacity) = 0;
  // The bytes still to come, when the source can tell ahead (a regular
  // file); none otherwise (a pipe, a folder, a client's stream).
  virtual std::optional<uint64_t> Remaining() const { return std::nullopt; }
};

// A file opened for reading ("rb") for as long as the reader lives.
class FileReader final : public ByteReader {
 public:
  explicit FileReader(const char* path);
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  bool IsOpen() const { return file_ != nullptr; }
  std::ptrdiff_t Read(uint8_t* into, std::size_t capacity) override;
  std::optional<uint64_t> Remaining() const override;

 private:
  std::FILE* file_ = nullptr;
};

// What reading found: kOk, kCannotRead (a read error: a folder fails so),
// kTooLarge, kOutOfMemory or kUnknownKind; and the kind the first bytes
// announced, when they could be read.
struct ReadResult {
  OpenStatus status = OpenStatus::kCannotRead;
  ModuleKind kind = ModuleKind::kUnknown;
};

// Reads the source whole into *bytes. The first kProbeBytes come first: a
// source over `cap` is then refused whatever its kind, and one of no kind
// the caller opens (IT counts only when `acceptIt`) is left unread.
ReadResult ReadModule(ByteReader& reader, bool acceptIt, std::vector<uint8_t>* bytes,
                      uint64_t cap = kMaxModuleBytes);

}  // namespace opening
