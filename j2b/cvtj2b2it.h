#pragma once

// j2b2itConvertor: turns a J2B module file into an IT module image.
//
// A load inflates the file into the unpacked body (a RIFF module), walks the
// body byte by byte for its chunks, converts instruments, samples and
// patterns into fixed slots, and assembles one IT image from them. The slots
// are tens of MiB of address space in pages that take memory only once a
// module writes them.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "body_view.h"
#include "it_image.h"
#include "j2b_records.h"
#include "zero_pages.h"

class j2b2itConvertor {
 public:
  j2b2itConvertor();
  ~j2b2itConvertor();
  j2b2itConvertor(const j2b2itConvertor&) = delete;
  j2b2itConvertor& operator=(const j2b2itConvertor&) = delete;

  // 0 built, 1 cannot open, 2 unpacked body is not RIFF (or the file is
  // refused as invalid), 3 cannot read or unpack (or out of memory).
  uint8_t LoadFile(const char* fileName);
  // The same from a file already in memory (never 1).
  uint8_t LoadBytes(const uint8_t* data, std::size_t size);
  // The current image, or null before the first successful load.
  const uint8_t* GetImage() const;
  uint32_t GetImageSize() const;
  // 0 written, 1 no image (an empty file is left behind), 2 cannot write.
  uint8_t ExportToFile(const char* fileName);

  // Reads the J2B header and inflates the stream into the unpacked body.
  // 0 when complete, -1 cannot open, -3 not J2B or not inflatable,
  // -4 out of memory, or inflateInit_'s own code.
  int32_t UnpackBody(const char* fileName);
  // The same from a file in memory (never -1).
  int32_t UnpackBodyBytes(const uint8_t* data, std::size_t size);
  const uint8_t* UnpackedBody() const { return body_.get(); }
  uint32_t UnpackedLength() const { return header_[5]; }
  // Bytes the stream actually produced: the part of the body that is read.
  uint32_t InflatedLength() const { return bodyLength_; }

  // Puts every instrument and sample slot into its default state.
  void ResetSlots();

  // Pattern conversion, pure. ConvertPattern returns false when the result
  // would not fit the 16-bit packed length (the slot is then unspecified).
  static bool ConvertPattern(const j2b::PatternCapture& capture, itimage::PatternSlot& slot);
  static uint8_t ConvertNote(uint8_t note);
  static void ConvertEffect(uint8_t effect, uint8_t param, uint8_t* command, uint8_t* parameter);

 private:
  // Per-load state of the walk.
  struct Walk {
    uint64_t pos = 8;
    uint64_t end = 0;  // where chunks may begin: RIFF size + 8, never past the body
    j2b::Variant variant = j2b::Variant::kAm;
    uint8_t highestInstrument = 0;
  };

  j2b::BodyView Body() const { return {body_.get(), bodyLength_}; }
  // Inflates `got` bytes of packed stream after a checked header.
  int32_t InflateBody(const uint32_t words[6], const uint8_t* input, std::size_t got);
  // Everything after the unpacking: LoadFile's result for UnpackBody's.
  uint8_t ConvertBody(int32_t unpacked);
  void ResetSong();
  j2b::Step WalkBody(Walk& walk);
  j2b::Step ReadSongChunk(Walk& walk);
  j2b::Step ReadOrderChunk(Walk& walk);
  j2b::Step ReadPatternChunk(Walk& walk);
  j2b::Step ReadInstrumentChunk(Walk& walk);
  j2b::Step ConvertInstrument(Walk& walk, uint8_t* index);
  j2b::Step ReadSample(Walk& walk, uint8_t index, bool keep);
  void FillSongHeader(uint8_t highestInstrument);
  void BuildSampleHeaders(j2b::Variant variantInForce);
  void CopySampleData();
  uint8_t AssembleImage();

  // Header words and unpacked body of the last load.
  uint32_t header_[6] = {};
  std::unique_ptr<uint8_t[]> body_;
  uint32_t bodyLength_ = 0;  // inflated bytes, at most the stated length

  uint32_t riffTag_ = 0;
  uint32_t riffSize_ = 0;
  j2b::SongRecord song_;
  uint32_t orderCount_ = 0;
  uint8_t storedOrderByte_ = 0;
  uint8_t orders_[j2b::kMaxOrderBytes] = {};
  // The capture and the pattern slots live in zero pages: a load writes
  // only the slots its file fills, and empties only the ones an earlier
  // load filled (their heads; the data past a packed length is never read).
  itimage::ZeroPageArray<j2b::PatternCapture, 1> capture_;
  itimage::ZeroPageArray<itimage::PatternSlot, j2b::kPatternSlots> patterns_;
  std::bitset<j2b::kPatternSlots> filledPatterns_;

  itimage::InstrumentRecord instruments_[j2b::kInstrumentSlots];
  j2b::SampleSlot samples_[j2b::kInstrumentSlots];

  // What the assembly reads.
  itimage::HeaderRecord itHeader_;
  itimage::SampleHeader itSamples_[j2b::kInstrumentSlots];
  const uint8_t* sampleData_[j2b::kInstrumentSlots] = {};
  itimage::ModuleImage image_;
};
