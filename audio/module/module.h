#pragma once

// The immutable module model: an IT module image parsed once into plain
// records that own copies of everything. The loader checks every offset,
// count and length when it builds the model; after that the sequencer and the
// mixer trust it (loop ends lie within the data, every row's entries are there, every
// sample's frames are there).

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace audio {

// Capacities the loader accepts. An image that goes over one is refused
// rather than cut, because cutting would change the music.
constexpr std::size_t kMaxChannels = 64;
constexpr std::size_t kMaxOrders = 256;
constexpr std::size_t kMaxInstruments = 255;  // IT2 writes at most 99
constexpr std::size_t kMaxSamples = 255;      // IT2 writes at most 99
constexpr std::size_t kMaxPatterns = 256;     // only 0..199 are reachable from orders
constexpr std::size_t kMaxPatternRows = 200;
constexpr std::size_t kEmptyPatternRows = 64;  // an absent pattern plays as 64 empty rows
constexpr std::size_t kMaxEnvelopeNodes = 25;
constexpr uint32_t kMaxSampleFrames = 1u << 25;  // 32 Mi frames (about 12 minutes at 44.1 kHz)
// All samples together: 64 Mi frames, 256 MiB once decoded to float. Many
// sample headers may point at the same data, so the image's size alone does
// not bound what decoding them would take.
constexpr uint64_t kMaxTotalSampleFrames = uint64_t{1} << 26;
constexpr std::size_t kMaxMessageLength = 8000;
constexpr std::size_t kKeyboardNotes = 120;

// Sample frames are stored with this many silent frames before the first and
// after the last, so a reader that strays by a few frames never leaves the
// buffer. The mixer does not rely on their values.
constexpr std::size_t kSamplePadFrames = 4;

// Header Flags bits.
enum SongFlags : uint16_t {
  kFlagStereo = 0x01,
  kFlagVol0Optimisation = 0x02,
  kFlagInstruments = 0x04,
  kFlagLinearSlides = 0x08,
  kFlagOldEffects = 0x10,
  kFlagCompatibleGxx = 0x20,
  kFlagMidiPitchController = 0x40,
  kFlagRequestMidiConfig = 0x80,
};

// Header Special bits.
enum SongSpecial : uint16_t {
  kSpecialMessage = 0x01,
  kSpecialEditHistory = 0x02,
  kSpecialMidiConfig = 0x08,
};

// Channel pan byte: 0..64, 100 surround, bit 7 disabled (muted).
constexpr uint8_t kPanSurround = 100;
constexpr uint8_t kChannelDisabled = 0x80;

// Note values of a cell.
constexpr uint8_t kNoteLast = 119;  // B-9; 0..119 are notes, 60 = C-5
constexpr uint8_t kNoteCut = 254;
constexpr uint8_t kNoteOff = 255;   // 120..253 are note fade

// One pattern cell with the pattern's mask/value memory already resolved:
// `has` says which fields the cell carries (a field not carried is 0).
struct Cell {
  enum Has : uint8_t {
    kHasNote = 0x01,
    kHasInstrument = 0x02,
    kHasVolume = 0x04,
    kHasCommand = 0x08,
  };
  uint8_t has = 0;
  uint8_t note = 0;        // 0..119, 254 cut, 255 off, 120..253 fade
  uint8_t instrument = 0;  // 1..99 (or up to 255)
  uint8_t volume = 0;      // raw volume-column byte
  uint8_t command = 0;     // raw byte: 0 none, 1 = A .. 26 = Z; played as byte & 31
  uint8_t parameter = 0;

  bool HasNote() const { return has & kHasNote; }
  bool HasInstrument() const { return has & kHasInstrument; }
  bool HasVolume() const { return has & kHasVolume; }
  bool HasCommand() const { return has & kHasCommand; }
  // The command that plays: IT looks a command byte up by its low five bits,
  // so bytes above 31 act as the command they reduce to (converted modules
  // carry such bytes); 27..31 have no handler and count as none.
  uint8_t Effect() const {
    const uint8_t effect = HasCommand() ? command & 31 : 0;
    return effect <= 26 ? effect : 0;
  }
};

// One channel entry of a packed row.
struct PatternEntry {
  uint8_t channel = 0;  // 0..63
  Cell cell;
};

// A pattern as the file lists it: every entry of each row, in the file's
// order. A packed row may name a channel twice (converted modules do); IT
// processes each entry in turn, so this list, not a grid of one cell per
// channel, is what plays.
struct Pattern {
  uint16_t rows = kEmptyPatternRows;  // 1..200
  bool present = false;               // false: no data in the file (plays as empty rows)
  std::vector<PatternEntry> entries;  // all rows' entries in file order
  std::vector<uint32_t> rowStart;     // rows + 1 indices into entries (empty: no entries)

  // The entries of one row, in the order the row lists them.
  std::span<const PatternEntry> RowEntries(std::size_t row) const {
    if (row + 1 >= rowStart.size()) return {};
    return std::span<const PatternEntry>(entries).subspan(rowStart[row], rowStart[row + 1] - rowStart[row]);
  }
};

// Sample header Flg bits.
enum SampleFlags : uint8_t {
  kSampleHasData = 0x01,
  kSample16Bit = 0x02,
  kSampleStereo = 0x04,
  kSampleCompressed = 0x08,
  kSampleLoop = 0x10,
  kSampleSustainLoop = 0x20,
  kSamplePingPong = 0x40,
  kSampleSustainPingPong = 0x80,
};

// Sample header Cvt bits that IT files use.
enum SampleConvert : uint8_t {
  kConvertSigned = 0x01,
  kConvertDelta = 0x04,  // with compression: IT 2.15 compression
};

struct Sample {
  std::string name;          // up to 26 characters
  std::string fileName;      // up to 12 characters
  uint8_t globalVolume = 64; // GvL, 0..64
  uint8_t flags = 0;         // SampleFlags as in the file (a flagged loop may have no length)
  uint8_t volume = 64;       // default volume, 0..64
  uint8_t convert = 1;       // Cvt as in the file
  uint8_t defaultPan = 32;   // DfP: bits 0..6 = 0..64, bit 7 set = use
  uint32_t length = 0;       // frames; 0 when the sample plays as silence
  uint32_t loopBegin = 0;    // frames; loopEnd is the frame after the last loop frame,
                             // at most length; begin >= end: the voice is silent
  uint32_t loopEnd = 0;
  uint32_t c5Speed = 8363;   // Hz for C-5
  uint32_t susLoopBegin = 0;
  uint32_t susLoopEnd = 0;
  uint8_t vibratoSpeed = 0;  // 0..64
  uint8_t vibratoDepth = 0;  // 0..64
  uint8_t vibratoRate = 0;   // 0..64 (sweep)
  uint8_t vibratoType = 0;   // 0 sine, 1 ramp down, 2 square, 3 random

  // Frames as float, 1.0 = full scale (8-bit data / 128, 16-bit / 32768),
  // kSamplePadFrames zeros on each side. For a stereo sample `data` is the
  // left half and `dataRight` the right half (same layout); a mono sample
  // leaves `dataRight` empty.
  std::vector<float> data;
  std::vector<float> dataRight;

  bool HasFrames() const { return length > 0 && !data.empty(); }
  const float* Frames() const { return data.empty() ? nullptr : data.data() + kSamplePadFrames; }
  // The right half of a stereo sample; null for a mono one.
  const float* FramesRight() const { return dataRight.empty() ? nullptr : dataRight.data() + kSamplePadFrames; }
  bool HasLoop() const { return flags & kSampleLoop; }
  bool HasSustainLoop() const { return flags & kSampleSustainLoop; }
  bool LoopIsPingPong() const { return flags & kSamplePingPong; }
  bool SustainLoopIsPingPong() const { return flags & kSampleSustainPingPong; }
  bool Is16Bit() const { return flags & kSample16Bit; }
};

// Envelope flags.
enum EnvelopeFlags : uint8_t {
  kEnvelopeEnabled = 0x01,
  kEnvelopeLoop = 0x02,
  kEnvelopeSustainLoop = 0x04,
  kEnvelopeCarry = 0x08,
  kEnvelopeFilter = 0x80,  // pitch envelope only: drives the filter cutoff
};

struct EnvelopeNode {
  int8_t value = 0;   // volume 0..64, panning and pitch -32..32
  uint16_t tick = 0;  // 0..9999
};

struct Envelope {
  uint8_t flags = 0;
  uint8_t nodeCount = 0;  // 0..25
  uint8_t loopBegin = 0;  // node indices, all < 25 when the loops are flagged
  uint8_t loopEnd = 0;
  uint8_t sustainBegin = 0;
  uint8_t sustainEnd = 0;
  std::array<EnvelopeNode, kMaxEnvelopeNodes> nodes{};

  bool Enabled() const { return flags & kEnvelopeEnabled; }
  bool HasLoop() const { return flags & kEnvelopeLoop; }
  bool HasSustainLoop() const { return flags & kEnvelopeSustainLoop; }
  bool Carry() const { return flags & kEnvelopeCarry; }
  bool IsFilter() const { return flags & kEnvelopeFilter; }
};

// New and old instrument formats normalised into one record (new-format
// meanings and scales).
struct Instrument {
  struct KeyboardEntry {
    uint8_t note = 0;    // note played, 0..119 (>= 120: off/cut/fade)
    uint8_t sample = 0;  // 1..99, 0 = no sample
  };

  bool present = false;     // false: empty slot (offset 0)
  std::string name;
  std::string fileName;
  uint8_t nna = 0;          // 0 cut, 1 continue, 2 note off, 3 note fade
  uint8_t dct = 0;          // 0 off, 1 note, 2 sample, 3 instrument
  uint8_t dca = 0;          // 0 cut, 1 note off, 2 note fade
  uint16_t fadeOut = 0;     // subtracted from 1024 per tick while fading
  int8_t pps = 0;           // pitch-pan separation, -32..32
  uint8_t ppc = 60;         // pitch-pan centre, note 0..119
  uint8_t globalVolume = 128;  // GbV, 0..128
  uint8_t defaultPan = 32 | 0x80;  // DfP: 0..64, bit 7 set = do not use
  uint8_t randomVolume = 0; // RV, 0..100 percent
  uint8_t randomPan = 0;    // RP, 0..64
  uint8_t filterCutoff = 0;     // IFC: bits 0..6 value, bit 7 = apply
  uint8_t filterResonance = 0;  // IFR: bits 0..6 value, bit 7 = apply
  uint8_t midiChannel = 0;  // MCh: 0 none; values above 128 read as 0
  uint8_t midiProgram = 0;
  uint16_t midiBank = 0;
  std::array<KeyboardEntry, kKeyboardNotes> keyboard{};
  Envelope volumeEnvelope;
  Envelope panningEnvelope;
  Envelope pitchEnvelope;

  // MIDI instruments play no sample.
  bool IsMidi() const { return midiChannel >= 1 && midiChannel <= 128; }
};

// The 153 macro strings of the MIDI configuration (NUL-free, at most 32
// characters each). The defaults apply when the file embeds none.
struct MidiConfig {
  static constexpr std::size_t kGlobalCount = 9;       // start, stop, tick, note on, ...
  static constexpr std::size_t kParametricCount = 16;  // SF0..SFF, used by Z00..Z7F
  static constexpr std::size_t kFixedCount = 128;      // Z80..ZFF
  static constexpr std::size_t kStringLength = 32;

  bool embedded = false;
  std::array<std::string, kGlobalCount> global;
  std::array<std::string, kParametricCount> parametric;
  std::array<std::string, kFixedCount> fixed;

  static MidiConfig Defaults();
};

struct EditHistoryEntry {
  uint16_t fatDate = 0;
  uint16_t fatTime = 0;
  uint32_t runTime = 0;  // DOS timer ticks
};

class Module {
 public:
  // Song header.
  std::string title;              // up to 26 characters
  uint8_t highlightMinor = 4;
  uint8_t highlightMajor = 16;
  uint16_t createdWith = 0;       // Cwt/v
  uint16_t compatibleWith = 0;    // Cmwt; < 0x200 means old instrument format
  uint16_t flags = 0;             // SongFlags
  uint16_t special = 0;           // SongSpecial
  uint8_t globalVolume = 128;     // GV, 0..128
  uint8_t mixVolume = 48;         // MV, 0..128
  uint8_t initialSpeed = 6;       // IS, ticks per row (as in the file, may be 0)
  uint8_t initialTempo = 125;     // IT, BPM (as in the file)
  uint8_t separation = 128;       // Sep, 0..128
  uint8_t pitchWheelDepth = 0;    // PWD
  std::array<uint8_t, kMaxChannels> channelPan{};     // as in the file (bit 7 = disabled)
  std::array<uint8_t, kMaxChannels> channelVolume{};  // 0..64

  // OrdNum bytes as in the file (the last one is normally the 255
  // terminator, which IT does not play).
  std::vector<uint8_t> orders;
  // PatNum entries; an entry with present == false plays as 64 empty rows.
  std::vector<Pattern> patterns;
  // Channels stored per pattern row: one more than the highest channel any
  // pattern mentions (at least 1).
  std::size_t channelCount = 1;
  // SmpNum entries: samples[0] is sample 1.
  std::vector<Sample> samples;
  // InsNum entries: instruments[0] is instrument 1.
  std::vector<Instrument> instruments;

  std::string message;  // song message, lines separated by '\r'
  std::vector<EditHistoryEntry> editHistory;
  MidiConfig midiConfig = MidiConfig::Defaults();

  bool Stereo() const { return flags & kFlagStereo; }
  bool UsesInstruments() const { return flags & kFlagInstruments; }
  bool LinearSlides() const { return flags & kFlagLinearSlides; }
  bool OldEffects() const { return flags & kFlagOldEffects; }
  bool CompatibleGxx() const { return flags & kFlagCompatibleGxx; }

  // Sample / instrument by the 1-based number used in patterns; null when
  // out of range.
  const Sample* SampleAt(std::size_t number) const {
    return number >= 1 && number <= samples.size() ? &samples[number - 1] : nullptr;
  }
  const Instrument* InstrumentAt(std::size_t number) const {
    return number >= 1 && number <= instruments.size() ? &instruments[number - 1] : nullptr;
  }
  // Pattern by number; null when the pattern does not exist in the file.
  const Pattern* PatternAt(std::size_t number) const {
    return number < patterns.size() ? &patterns[number] : nullptr;
  }
};

enum class LoadError : uint8_t {
  kNone = 0,
  kTooSmall,         // shorter than the song header
  kBadMagic,         // not "IMPM"
  kTooMany,          // a count is above the loader's capacity
  kTruncated,        // a table, block or data runs past the end of the image
  kBadOffset,        // an offset points outside the image
  kBadBlock,         // a block has the wrong magic or impossible contents
  kBadPattern,       // packed pattern data is malformed
  kBadSampleData,    // compressed sample data is malformed
  kOutOfMemory,
};

// Short English text for an error code, e.g. "image truncated".
const char* LoadErrorText(LoadError error);

struct LoadResult {
  std::shared_ptr<const Module> module;  // null on failure
  LoadError error = LoadError::kNone;
  std::string detail;                    // where it failed, e.g. "sample 3: data past end of image"

  explicit operator bool() const { return module != nullptr; }
};

// Parses an IT module image. Never throws, never reads outside
// [data, data + size); the image may be freed as soon as this returns.
LoadResult LoadModule(const uint8_t* data, std::size_t size);

}  // namespace audio
