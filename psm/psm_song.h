#pragma once

// The song model a PSM file is read into: fixed-capacity records, filled by
// the chunk walk and read by the pattern conversion and the assembly.
// It is several megabytes; it lives inside the converter, never on a stack.

#include <cstddef>
#include <cstdint>

namespace psm {

constexpr std::size_t kMaxSamples = 31;
constexpr std::size_t kSampleCapacity = 65536;   // bytes (8-bit points) per sample
constexpr std::size_t kMaxPatterns = 200;        // the IT pattern offset table's size
constexpr std::size_t kRowDataCapacity = 65536;  // bytes of PSM row data per pattern
constexpr std::size_t kMaxOrderEntries = 255;    // the 256th order byte is the final 255
constexpr std::size_t kMaxChannels = 32;
constexpr std::size_t kTextCapacity = 256;
constexpr std::size_t kPattDataCapacity = 1024;
constexpr std::size_t kMaxDsamRecords = 31;
// SONG chunks listed for choosing one; later ones still set the default
// song as they always did, but cannot be chosen by number.
constexpr std::size_t kMaxSongs = 64;

struct ChannelRecord {
  uint8_t number = 0;
  int8_t pan = 0;       // -128 (left) .. 127 (right)
  uint16_t value = 0;   // kept, not used
};

struct OrderEntry {
  uint8_t unused = 0;
  uint32_t patternId = 0;  // four characters as a little-endian word
};

struct DsamRecord {
  uint8_t name[8] = {};
  uint32_t value = 0;
  uint16_t value16 = 0;
};

struct SampleRecord {
  uint8_t flags = 0;         // 0x80: the sample loops
  char fileName[8] = {};
  char name[32] = {};
  uint32_t length = 0;       // bytes of decoded data held in the data slot
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  uint8_t volume = 0;        // 0..255
  uint32_t c5Speed = 0;      // Hz
};

struct RawPattern {
  uint32_t length = 0;       // L: ten head bytes plus the row data, as written
  uint32_t id = 0;
  uint16_t rows = 0;
  uint32_t dataSize = 0;     // row data bytes held: L - 10, or fewer in a cut-off file
  uint8_t data[kRowDataCapacity];
};

// What a SONG chunk sets for the music: one song's settings over the
// file's shared patterns and samples. Fields a SONG chunk leaves unset keep
// the values of the chunk before it.
struct SongSettings {
  uint8_t songId[8] = {};  // text, not 0-terminated
  uint16_t songValue = 0;
  uint8_t channelCount = 0;
  ChannelRecord channels[kMaxChannels] = {};
  uint8_t initialSpeed = 0;  // ticks per row
  uint8_t initialTempo = 0;  // BPM
  OrderEntry orders[kMaxOrderEntries] = {};
  uint16_t orderCount = 0;
};

// Every field a chunk sets; a load starts from a cleared copy of it, so no
// value of an earlier file can leak into the next one.
struct SongInfo {
  uint32_t fileMagic = 0;
  uint32_t fileLength = 0;
  uint32_t fileTag = 0;
  char title[kTextCapacity] = {};  // always 0-terminated
  char sdft[kTextCapacity] = {};
  // The settings in force: after the walk, the last SONG chunk's, which
  // the default image plays.
  SongSettings settings;
  char date[kTextCapacity] = {};
  uint32_t oplhHead[2] = {};
  uint16_t oplhHead16 = 0;
  uint8_t oplhByte = 0;
  uint32_t oplhTail = 0;
  uint32_t pattLength = 0;
  uint8_t pattData[kPattDataCapacity] = {};
  uint32_t dsamLength = 0;
  DsamRecord dsam[kMaxDsamRecords] = {};
  uint16_t patternCount = 0;
  uint16_t sampleCount = 0;
  uint32_t songChunkCount = 0;  // SONG chunks read, listed or not
};

struct Song {
  SongInfo info;
  // Slots are numbered by the counts in `info` and overwritten on each load.
  RawPattern patterns[kMaxPatterns];
  SampleRecord samples[kMaxSamples];
  uint8_t sampleData[kMaxSamples][kSampleCapacity];
  // The settings in force at the end of each SONG chunk, in file order; the
  // first min(songChunkCount, kMaxSongs) are filled.
  SongSettings songs[kMaxSongs];
};

inline uint32_t ListedSongCount(const SongInfo& info) {
  return info.songChunkCount < kMaxSongs ? info.songChunkCount : uint32_t{kMaxSongs};
}

}  // namespace psm
