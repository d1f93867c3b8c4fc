#pragma once

// Shared helpers of the J2B suites: temporary files, a heap-held converter
// and offset reads into the IT image it builds.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

#include "cvtj2b2it.h"
#include "j2b_writer.h"

namespace j2btest {

using fixtures::j2b::Bytes;

// A file in the test's temporary folder, removed when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::string& name)
      : path_((std::filesystem::temp_directory_path() /
               ("orvane_j2b_" + std::to_string(::getpid()) + "_" + name))
                  .string()) {}
  TempFile(const std::string& name, const Bytes& bytes) : TempFile(name) { Write(bytes); }
  ~TempFile() { std::remove(path_.c_str()); }
  void Write(const Bytes& bytes) const { ASSERT_TRUE(fixtures::j2b::WriteFile(path_, bytes)); }
  const char* c_str() const { return path_.c_str(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The converter is tens of MiB: never on the stack.
inline std::unique_ptr<j2b2itConvertor> NewConvertor() {
  return std::make_unique<j2b2itConvertor>();
}

// Loads the J2B file made of `bytes` and returns LoadFile's result.
inline uint8_t LoadBytes(j2b2itConvertor& convertor, const Bytes& bytes,
                         const std::string& name = "load.j2b") {
  TempFile file(name, bytes);
  return convertor.LoadFile(file.c_str());
}

inline uint8_t LoadBody(j2b2itConvertor& convertor, const Bytes& body) {
  return LoadBytes(convertor, fixtures::j2b::WrapJ2b(body));
}

// Reads fields of an IT image by offset; every read is bounds-checked.
class ImageView {
 public:
  explicit ImageView(const j2b2itConvertor& convertor)
      : data_(convertor.GetImage()), size_(convertor.GetImageSize()) {}

  uint32_t size() const { return size_; }
  uint8_t U8(uint64_t at) const {
    EXPECT_LT(at, size_);
    return at < size_ ? data_[at] : 0;
  }
  uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(U8(at) | U8(at + 1) << 8); }
  uint32_t U32(uint64_t at) const { return uint32_t{U16(at)} | uint32_t{U16(at + 2)} << 16; }
  std::string Text(uint64_t at, std::size_t width) const {
    std::string out;
    for (std::size_t i = 0; i < width; ++i) out.push_back(static_cast<char>(U8(at + i)));
    return out;
  }

  uint16_t OrdNum() const { return U16(32); }
  uint16_t InsNum() const { return U16(34); }
  uint16_t SmpNum() const { return U16(36); }
  uint16_t PatNum() const { return U16(38); }
  uint32_t InstrumentAt(unsigned i) const { return U32(192 + OrdNum() + 4 * i); }
  uint32_t SampleAt(unsigned s) const { return U32(192 + OrdNum() + 4 * InsNum() + 4 * s); }
  uint32_t PatternAt(unsigned p) const {
    return U32(192 + OrdNum() + 4 * (InsNum() + SmpNum()) + 4 * p);
  }
  // Envelope e (0 volume, 1 panning, 2 pitch) of instrument i.
  uint32_t EnvelopeAt(unsigned i, unsigned e) const { return InstrumentAt(i) + 304 + 82 * e; }
  uint8_t NodeValue(unsigned i, unsigned e, unsigned n) const {
    return U8(EnvelopeAt(i, e) + 6 + 3 * n);
  }
  uint16_t NodeTick(unsigned i, unsigned e, unsigned n) const {
    return U16(EnvelopeAt(i, e) + 6 + 3 * n + 1);
  }

 private:
  const uint8_t* data_;
  uint32_t size_;
};

}  // namespace j2btest
