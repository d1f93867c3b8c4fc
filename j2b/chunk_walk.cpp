// The walk over the unpacked body. It never skips a chunk by its length: it
// steps over exactly the fields it reads and over any other byte one at a
// time, so a known id anywhere in the body is found.

#include <cstring>

#include "cvtj2b2it.h"

using j2b::Step;

j2b::Step j2b2itConvertor::WalkBody(Walk& walk) {
  const j2b::BodyView body = Body();
  while (walk.pos < walk.end) {
    // The bound says where a chunk may begin; its id, like the rest of it,
    // is read as far as the body goes. An id cut off by the body's end
    // matches nothing.
    const uint32_t id = body.Has(walk.pos, 4) ? body.U32(walk.pos) : 0;
    walk.pos += 1;
    Step step = Step::kContinue;
    switch (id) {
      case j2b::kTagAm:
        walk.variant = j2b::Variant::kAm;
        walk.pos += 3;
        break;
      case j2b::kTagAmff:
        walk.variant = j2b::Variant::kAmff;
        walk.pos += 3;
        break;
      case j2b::kTagMain:
      case j2b::kTagInit: step = ReadSongChunk(walk); break;
      case j2b::kTagOrdr: step = ReadOrderChunk(walk); break;
      case j2b::kTagPatt: step = ReadPatternChunk(walk); break;
      case j2b::kTagInst: step = ReadInstrumentChunk(walk); break;
      default: break;
    }
    if (step == Step::kEndWalk) return Step::kContinue;
    if (step != Step::kContinue) return step;
  }
  return Step::kContinue;
}

// MAIN and INIT: the song name, counts, speed, tempo, volume and pans.
j2b::Step j2b2itConvertor::ReadSongChunk(Walk& walk) {
  const j2b::BodyView body = Body();
  const uint64_t start = walk.pos + 3 + 4;  // past the id and the chunk length
  constexpr uint64_t kFixed = 73;
  if (!body.Has(start - 4, 4 + kFixed)) return Step::kEndWalk;
  const uint8_t channels = body.U8(start + 65);
  if (channels > j2b::kMaxChannels) return Step::kRefuse;
  if (!body.Has(start + kFixed, channels)) return Step::kEndWalk;

  body.Copy(start, song_.name, sizeof song_.name);
  song_.unused1 = body.U8(start + 64);
  song_.channelCount = channels;
  song_.initialSpeed = body.U8(start + 66);
  song_.initialTempo = body.U8(start + 67);
  body.Copy(start + 68, song_.unused2, sizeof song_.unused2);
  song_.globalVolume = body.U8(start + 72);
  body.Copy(start + kFixed, song_.channelPans, channels);
  walk.pos = start + kFixed + channels;
  return Step::kContinue;
}

// ORDR: the number of orders comes from the chunk length, not its first byte.
j2b::Step j2b2itConvertor::ReadOrderChunk(Walk& walk) {
  const j2b::BodyView body = Body();
  const uint64_t lengthAt = walk.pos + 3;
  if (!body.Has(lengthAt, 4)) return Step::kEndWalk;
  const uint32_t length = body.U32(lengthAt);
  if (length == 0 || length - 1 > j2b::kMaxOrderBytes) return Step::kRefuse;
  const uint64_t start = lengthAt + 4;
  if (!body.Has(start, length)) return Step::kEndWalk;

  storedOrderByte_ = body.U8(start);
  orderCount_ = length - 1;
  body.Copy(start + 1, orders_, orderCount_);
  walk.pos = start + length;
  return Step::kContinue;
}

// PATT: captured, converted into the slot of its index; the walk goes on at
// the last byte of the packed data.
j2b::Step j2b2itConvertor::ReadPatternChunk(Walk& walk) {
  const j2b::BodyView body = Body();
  const uint64_t headAt = walk.pos + 3 + 4;
  if (!body.Has(headAt - 4, 4 + 6)) return Step::kEndWalk;
  const uint32_t packedLength = body.U32(headAt + 1);
  if (packedLength > j2b::kCaptureCapacity) return Step::kRefuse;
  const uint64_t dataAt = headAt + 6;
  if (!body.Has(dataAt, packedLength)) return Step::kEndWalk;

  j2b::PatternCapture& capture = capture_[0];
  capture.index = body.U8(headAt);
  capture.packedLength = packedLength;
  capture.rowByte = body.U8(headAt + 5);
  body.Copy(dataAt, capture.data, packedLength);
  itimage::PatternSlot& slot = patterns_[capture.index];
  filledPatterns_.set(capture.index);
  if (!ConvertPattern(capture, slot)) return Step::kRefuse;
  slot.reserved = 0;
  slot.rows = static_cast<uint16_t>(capture.rowByte + 1);
  walk.pos = dataAt + packedLength - 1;
  return Step::kContinue;
}

// INST: the instrument record, then its sample when the walk's end allows.
j2b::Step j2b2itConvertor::ReadInstrumentChunk(Walk& walk) {
  const uint64_t lengthAt = walk.pos + 3;
  if (!Body().Has(lengthAt, 4)) return Step::kEndWalk;
  walk.pos = lengthAt + 4;
  uint8_t index = 0;
  const Step step = ConvertInstrument(walk, &index);
  if (step != Step::kContinue) return step;
  if (walk.pos >= walk.end) return Step::kContinue;
  // Out-of-range indexes are stepped over as far as their sample reaches.
  return ReadSample(walk, index, index < j2b::kInstrumentSlots);
}
