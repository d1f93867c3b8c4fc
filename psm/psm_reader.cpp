#include "psm_reader.h"

#include <algorithm>
#include <cstring>

#include "byte_order.h"
#include "psm_delta.h"

namespace psm {
namespace {

using itimage::GetU16;
using itimage::GetU32;

// What a chunk handler tells the walk.
enum class Step : uint8_t {
  kNext,    // go on with the next chunk
  kEnd,     // the file ends inside a structure: build from what was read
  kRefuse,  // over a capacity that would change the music
};

// Positions are 64-bit so that no length in the file can wrap them back
// to an earlier chunk and make the walk go round for ever.
class Walker {
 public:
  Walker(std::span<const uint8_t> file, Song& song) : file_(file), song_(song), info_(song.info), settings_(song.info.settings) {}

  ReadResult Run();

 private:
  bool Fits(uint64_t pos, uint64_t count) const { return pos + count <= file_.size(); }
  uint64_t Available(uint64_t pos) const { return pos < file_.size() ? file_.size() - pos : 0; }
  const uint8_t* At(uint64_t pos) const { return file_.data() + pos; }
  // Copies up to `count` bytes that exist at `pos` into `out` (capacity
  // `room`) and returns how many were copied.
  uint64_t CopyText(uint64_t pos, uint64_t count, void* out, std::size_t room) const;

  Step ReadPattern(uint64_t body);
  Step ReadSample(uint64_t body);
  Step ReadSongChunk(uint64_t body, uint32_t length);
  Step ReadSongBody(uint64_t body, uint32_t length);
  void ListSong();
  Step ReadOplh(uint64_t body, uint32_t length);
  Step ReadPatt(uint64_t body);
  Step ReadDsam(uint64_t body);

  std::span<const uint8_t> file_;
  Song& song_;
  SongInfo& info_;
  SongSettings& settings_;
};

uint64_t Walker::CopyText(uint64_t pos, uint64_t count, void* out, std::size_t room) const {
  const uint64_t n = std::min({count, uint64_t{room}, Available(pos)});
  if (n > 0) std::memcpy(out, At(pos), n);
  return n;
}

ReadResult Walker::Run() {
  if (!Fits(0, 12)) return ReadResult::kNotPsm;
  info_.fileMagic = GetU32(At(0));
  info_.fileLength = GetU32(At(4));
  info_.fileTag = GetU32(At(8));
  if (info_.fileMagic != kTagPsm || info_.fileLength == 0 || info_.fileTag != kTagFile) {
    return ReadResult::kNotPsm;
  }

  const uint64_t end = uint64_t{info_.fileLength} + 12;
  uint64_t pos = 12;
  while (pos < end) {
    if (!Fits(pos, 8)) break;
    const uint32_t id = GetU32(At(pos));
    const uint32_t length = GetU32(At(pos + 4));
    const uint64_t body = pos + 8;
    Step step = Step::kNext;
    switch (id) {
      case kTagPbod: step = ReadPattern(body); break;
      case kTagSong: step = ReadSongChunk(body, length); break;
      case kTagTitl:
        // At most 255 characters, so the title stays 0-terminated.
        CopyText(body, length, info_.title, kTextCapacity - 1);
        break;
      case kTagSdft: CopyText(body, length, info_.sdft, kTextCapacity); break;
      case kTagDsmp: step = ReadSample(body); break;
      default:
        // Unknown ids are not skipped by their length: the format's own
        // reader looks for the next head one byte past this one.
        pos += 9;
        continue;
    }
    if (step == Step::kRefuse) return ReadResult::kOverCapacity;
    if (step == Step::kEnd) break;
    pos = body + length;
  }
  return ReadResult::kOk;
}

Step Walker::ReadPattern(uint64_t body) {
  if (!Fits(body, 10)) return Step::kEnd;
  if (info_.patternCount >= kMaxPatterns) return Step::kRefuse;
  RawPattern& pattern = song_.patterns[info_.patternCount];
  pattern.length = GetU32(At(body));
  pattern.id = GetU32(At(body + 4));
  pattern.rows = GetU16(At(body + 8));
  // L below 10 would make the row data length wrap round: no sane size.
  if (pattern.length < 10 || pattern.length - 10 > kRowDataCapacity) return Step::kRefuse;
  pattern.dataSize = static_cast<uint32_t>(
      CopyText(body + 10, pattern.length - 10, pattern.data, kRowDataCapacity));
  ++info_.patternCount;
  return Step::kNext;
}

Step Walker::ReadSample(uint64_t body) {
  if (!Fits(body, 96)) return Step::kEnd;
  if (info_.sampleCount >= kMaxSamples) return Step::kRefuse;
  const uint8_t* field = At(body);
  SampleRecord& sample = song_.samples[info_.sampleCount];
  const uint32_t length = GetU32(field + 54);
  if (length > kSampleCapacity) return Step::kRefuse;
  sample.flags = field[0];
  std::memcpy(sample.fileName, field + 1, sizeof sample.fileName);
  std::memcpy(sample.name, field + 13, sizeof sample.name);
  sample.loopStart = GetU32(field + 58);
  sample.loopEnd = GetU32(field + 62);
  sample.volume = field[68];
  sample.c5Speed = GetU32(field + 73);

  // Delta-coded: each byte adds to a running 8-bit sum. A sample cut off by
  // the end of the file keeps the points that were there.
  const uint64_t count = std::min<uint64_t>(length, Available(body + 96));
  DecodeDeltas(At(body + 96), count, song_.sampleData[info_.sampleCount]);
  sample.length = static_cast<uint32_t>(count);
  ++info_.sampleCount;
  return Step::kNext;
}

Step Walker::ReadSongChunk(uint64_t body, uint32_t length) {
  if (!Fits(body, 11)) return Step::kEnd;
  const Step step = ReadSongBody(body, length);
  // A song cut off by the end of the file is listed with what it set.
  if (step != Step::kRefuse) ListSong();
  return step;
}

void Walker::ListSong() {
  if (info_.songChunkCount < kMaxSongs) song_.songs[info_.songChunkCount] = settings_;
  ++info_.songChunkCount;
}

Step Walker::ReadSongBody(uint64_t body, uint32_t length) {
  std::memcpy(settings_.songId, At(body), sizeof settings_.songId);
  settings_.songValue = GetU16(At(body + 8));
  settings_.channelCount = *At(body + 10);
  if (settings_.channelCount > kMaxChannels) return Step::kRefuse;

  const uint64_t end = body + length;
  uint64_t pos = body + 11;
  while (pos < end) {
    if (!Fits(pos, 8)) return Step::kEnd;
    const uint32_t id = GetU32(At(pos));
    const uint32_t subLength = GetU32(At(pos + 4));
    const uint64_t subBody = pos + 8;
    Step step = Step::kNext;
    switch (id) {
      case kTagDate: CopyText(subBody, subLength, info_.date, kTextCapacity); break;
      case kTagOplh: step = ReadOplh(subBody, subLength); break;
      case kTagPatt: step = ReadPatt(subBody); break;
      case kTagDsam: step = ReadDsam(subBody); break;
      default:
        pos += 9;
        continue;
    }
    if (step != Step::kNext) return step;
    pos = subBody + subLength;
  }
  return Step::kNext;
}

Step Walker::ReadOplh(uint64_t body, uint32_t length) {
  if (!Fits(body, 10)) return Step::kEnd;
  info_.oplhHead[0] = GetU32(At(body));
  info_.oplhHead[1] = GetU32(At(body + 4));
  info_.oplhHead16 = GetU16(At(body + 8));

  const unsigned channelCount = settings_.channelCount;
  for (unsigned c = 0; c < channelCount; ++c) settings_.channels[c].number = 0;

  // Channel records run until the last channel's record or the byte 0xC1.
  // A sub-chunk with neither (or a channel count of 0) ends them at its own
  // end, or at the end of the file.
  const uint64_t recordsEnd = std::min<uint64_t>(body + length, file_.size());
  const int lastChannel = static_cast<int>(channelCount) - 1;
  int lastRead = 0;
  uint64_t pos = body + 10;
  while (lastRead != lastChannel && pos < recordsEnd) {
    const uint8_t c = *At(pos++);
    if (c == 0xC1) {
      pos += 2;
      break;
    }
    if (c >= kMaxChannels) return Step::kRefuse;
    if (!Fits(pos, 3)) return Step::kEnd;
    ChannelRecord& record = settings_.channels[c];
    record.number = c;
    record.pan = static_cast<int8_t>(*At(pos));
    record.value = GetU16(At(pos + 1));
    pos += 3;
    lastRead = c;
  }

  if (!Fits(pos, 3)) return Step::kEnd;
  settings_.initialSpeed = *At(pos);
  info_.oplhByte = *At(pos + 1);
  settings_.initialTempo = *At(pos + 2);
  pos += 3;

  // The count assumes one 4-byte record per channel, whatever was read.
  const uint32_t fixedBytes = 4 * channelCount + 17;
  const uint16_t count = static_cast<uint16_t>((length - fixedBytes) / 5);
  if (count > kMaxOrderEntries) return Step::kRefuse;
  // This OPLH's list replaces any earlier one, also when it is empty; in a
  // cut-off file the count is the entries that were there.
  settings_.orderCount = 0;
  for (uint16_t k = 0; k < count; ++k) {
    if (!Fits(pos, 5)) return Step::kEnd;
    settings_.orders[k].unused = *At(pos);
    settings_.orders[k].patternId = GetU32(At(pos + 1));
    settings_.orderCount = static_cast<uint16_t>(k + 1);
    pos += 5;
  }
  if (!Fits(pos, 4)) return Step::kEnd;
  info_.oplhTail = GetU32(At(pos));
  return Step::kNext;
}

Step Walker::ReadPatt(uint64_t body) {
  if (!Fits(body, 4)) return Step::kEnd;
  info_.pattLength = GetU32(At(body));
  CopyText(body + 4, uint32_t{info_.pattLength - 4}, info_.pattData, kPattDataCapacity);
  return Step::kNext;
}

Step Walker::ReadDsam(uint64_t body) {
  if (!Fits(body, 4)) return Step::kEnd;
  info_.dsamLength = GetU32(At(body));
  const uint32_t records = (info_.dsamLength - 4) / 14;
  const uint32_t kept = std::min<uint32_t>(records, kMaxDsamRecords);
  uint64_t pos = body + 4;
  for (uint32_t r = 0; r < kept; ++r, pos += 14) {
    if (!Fits(pos, 14)) return Step::kEnd;
    DsamRecord& record = info_.dsam[r];
    std::memcpy(record.name, At(pos), sizeof record.name);
    record.value = GetU32(At(pos + 8));
    record.value16 = GetU16(At(pos + 12));
  }
  return Step::kNext;
}

}  // namespace

ReadResult ReadSong(std::span<const uint8_t> file, Song& song) {
  song.info = SongInfo{};
  return Walker(file, song).Run();
}

}  // namespace psm
