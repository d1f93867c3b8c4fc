#pragma once

// The IT module image: the in-memory records a converter fills, and the
// assembly of one complete IT file from them in a single exact-size buffer.
// This library knows nothing of the source formats.

#include <cstddef>
#include <cstdint>

namespace itimage {

// Capacities of the header record and the converted pattern slot.
constexpr std::size_t kMaxOrders = 256;
constexpr std::size_t kMaxInstruments = 99;
constexpr std::size_t kMaxSamples = 99;
constexpr std::size_t kMaxPatterns = 200;
constexpr std::size_t kPatternDataCapacity = 131072;

// Block sizes of the layout.
constexpr std::size_t kSongHeaderSize = 192;
constexpr std::size_t kInstrumentBlockSize = 554;
constexpr std::size_t kSampleHeaderSize = 80;
constexpr std::size_t kPatternHeadSize = 8;
constexpr std::size_t kEnvelopeSize = 82;
constexpr std::size_t kEnvelopeNodes = 25;

// The 192-byte IT song header, field by field (offsets in comments).
struct SongHeader {
  char songName[26] = {};          // 4
  uint16_t highlight = 0x1004;     // 30: minor 4, major 16
  uint16_t ordNum = 0;             // 32: counts the final 255
  uint16_t insNum = 0;             // 34
  uint16_t smpNum = 0;             // 36
  uint16_t patNum = 0;             // 38
  uint16_t cwtv = 0x0217;          // 40
  uint16_t cmwt = 0x0200;          // 42
  uint16_t flags = 0;              // 44
  uint16_t special = 0;            // 46
  uint8_t globalVolume = 128;      // 48: 0..128
  uint8_t mixVolume = 48;          // 49: 0..128
  uint8_t initialSpeed = 6;        // 50: ticks per row
  uint8_t initialTempo = 125;      // 51: BPM
  uint8_t separation = 128;        // 52: 0..128
  uint8_t pitchWheelDepth = 0;     // 53
  uint16_t messageLength = 0;      // 54
  uint32_t messageOffset = 0;      // 56
  uint32_t reserved = 0;           // 60
  uint8_t channelPan[64] = {};     // 64: 0..64, 100 surround, +128 disabled; 255 unused
  uint8_t channelVolume[64] = {};  // 128: 0..64
};

// The song header followed by the order list and the three offset tables.
// The offset tables are filled by the assembly.
struct HeaderRecord {
  SongHeader song;
  uint8_t orders[kMaxOrders] = {};
  uint32_t instrumentOffsets[kMaxInstruments] = {};
  uint32_t sampleOffsets[kMaxSamples] = {};
  uint32_t patternOffsets[kMaxPatterns] = {};
};

// One 80-byte IT sample header.
struct SampleHeader {
  char dosFileName[12] = {};  // 4
  uint8_t zero = 0;           // 16
  uint8_t globalVolume = 64;  // 17: 0..64
  uint8_t flags = 0;          // 18: 0x01 present, 0x02 16-bit, 0x10 loop, 0x40 ping-pong
  uint8_t volume = 0;         // 19: 0..64
  char name[26] = {};         // 20
  uint8_t convert = 1;        // 46: 1 = signed samples
  uint8_t defaultPan = 0;     // 47: 0..64, +128 when used
  uint32_t length = 0;        // 48: in sample points
  uint32_t loopBegin = 0;     // 52
  uint32_t loopEnd = 0;       // 56
  uint32_t c5Speed = 0;       // 60: Hz
  uint32_t susLoopBegin = 0;  // 64
  uint32_t susLoopEnd = 0;    // 68
  uint32_t samplePointer = 0; // 72: set by the assembly
  uint8_t vibratoSpeed = 0;   // 76
  uint8_t vibratoDepth = 0;   // 77
  uint8_t vibratoRate = 0;    // 78
  uint8_t vibratoType = 0;    // 79

  // Bytes of sample data: Length, or 2 x Length for a 16-bit sample.
  uint64_t DataByteCount() const { return (flags & 0x02) ? uint64_t{length} * 2 : length; }
};

struct EnvelopeNode {
  uint8_t value = 0;
  uint16_t tick = 0;
};

// One 82-byte envelope; all 25 nodes are written whatever the node count.
struct Envelope {
  uint8_t flags = 0;
  uint8_t nodeCount = 0;
  uint8_t loopBegin = 0;
  uint8_t loopEnd = 0;
  uint8_t sustainBegin = 0;
  uint8_t sustainEnd = 0;
  EnvelopeNode nodes[kEnvelopeNodes] = {};
};

// The fields of one 554-byte IT instrument block.
struct InstrumentRecord {
  char dosFileName[12] = {};     // 4
  uint8_t zero = 0;              // 16
  uint8_t nna = 0;               // 17
  uint8_t dct = 0;               // 18
  uint8_t dca = 0;               // 19
  uint16_t fadeOut = 0;          // 20
  uint8_t pps = 0;               // 22
  uint8_t ppc = 0;               // 23
  uint8_t globalVolume = 0;      // 24
  uint8_t defaultPan = 0;        // 25
  uint16_t randomVariation = 0;  // 26: RV and RP as one field
  uint16_t trackerVersion = 0;   // 28
  uint8_t numSamples = 0;        // 30
  uint8_t reservedByte = 0;      // 31
  char name[26] = {};            // 32
  uint8_t ifc = 0;               // 58
  uint8_t ifr = 0;               // 59
  uint8_t midiChannel = 0;       // 60
  uint8_t midiProgram = 0;       // 61
  uint16_t midiBank = 0;         // 62
  uint8_t noteSample[240] = {};  // 64: (note, sample) pairs in note order
  Envelope volume;               // 304
  Envelope panning;              // 386
  Envelope pitch;                // 468
  // 550: a trailing 32-bit zero, written by the assembly
};

// One converted pattern: the block head plus its packed data.
struct PatternSlot {
  uint16_t packedLength = 0;  // data bytes that follow the 8-byte head
  uint16_t rows = 0;
  uint32_t reserved = 0;
  uint8_t data[kPatternDataCapacity] = {};
};

// Everything the assembly reads. Counts come from the song header
// (ordNum, insNum, smpNum, patNum). sampleData[s] points at the data of
// sample s (DataByteCount() bytes) and may be null when that count is 0.
struct ImageParts {
  HeaderRecord* header = nullptr;            // offset tables are filled in
  const InstrumentRecord* instruments = nullptr;
  SampleHeader* samples = nullptr;           // samplePointer is filled in
  const uint8_t* const* sampleData = nullptr;
  const PatternSlot* patterns = nullptr;
};

enum class AssembleResult : uint8_t {
  kOk = 0,
  kOverCapacity,     // a count exceeds its table, or a pattern its slot
  kTooLarge,         // the image would not fit in 32 bits
  kOutOfMemory,      // the buffer could not be allocated
};

// Hands out an image buffer of the given size from new[] (it is released
// with delete[]), or null when it cannot.
using BufferAllocator = uint8_t* (*)(std::size_t size);
uint8_t* AllocateImageBuffer(std::size_t size);  // new (std::nothrow) uint8_t[]

// Owns one image buffer. Not copyable; the previous buffer is released only
// when a new one has been allocated.
class ModuleImage {
 public:
  ModuleImage() = default;
  // Lets tests stand in an allocator that fails.
  explicit ModuleImage(BufferAllocator allocate) : allocate_(allocate) {}
  ~ModuleImage();
  ModuleImage(const ModuleImage&) = delete;
  ModuleImage& operator=(const ModuleImage&) = delete;

  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }
  bool empty() const { return data_ == nullptr; }
  void Reset();

  // Builds the image from the records. On any failure the previous image
  // stays as it was.
  AssembleResult Assemble(const ImageParts& parts);

 private:
  uint8_t* data_ = nullptr;
  uint32_t size_ = 0;
  BufferAllocator allocate_ = AllocateImageBuffer;
};

// The length an image of these parts would have (the size rule), or false
// when a count is over capacity, a pattern over its slot or a record array
// the counts need is missing; 64-bit so that an overflow shows.
bool ComputeImageSize(const ImageParts& parts, uint64_t* size);

// Writes a whole buffer to a file in one write and checks both the write and
// the close. Returns 0 written, 1 no image (file left empty), 2 cannot
// create or write the file. Shared by both converters' ExportToFile.
uint8_t WriteImageFile(const char* fileName, const uint8_t* data, uint32_t size);

}  // namespace itimage
