// INST chunks, instrument part: both variants' records become IT
// instrument blocks with volume, panning and pitch envelopes.

#include <algorithm>
#include <cstring>

#include "cvtj2b2it.h"

namespace {

constexpr uint8_t kPanPitchFill = 224;  // node value of unused pan/pitch nodes
// Both variants read exactly ten nodes per envelope. IT nodes from index 10 onward get the fill
// value passed to BuildEnvelope.
constexpr int kSourceNodes = 10;

// One shape for both variants' envelopes, so BuildEnvelope does not need to know which layout
// produced it.
struct EnvelopeSource {
  uint8_t flags = 0;
  uint8_t nodeCount = 0;  // already limited to 10
  uint8_t sustain = 0;
  uint8_t loopStart = 0;
  uint8_t loopEnd = 0;
  uint16_t ticks[kSourceNodes] = {};
  uint8_t values[kSourceNodes] = {};  // already converted to IT values
};

// Writes value with tick 0 into every node from `from` to the end. With from 0 it blanks the whole
// envelope, as ResetSlots does.
void FillUnusedNodes(itimage::Envelope& envelope, int from, uint8_t value) {
  for (int i = from; i < static_cast<int>(itimage::kEnvelopeNodes); ++i) {
    envelope.nodes[i] = {value, 0};
  }
}

// Source ticks are 16 times finer than IT's; IT needs ticks that never go
// back, so a node earlier than its predecessor moves to just after it.
itimage::Envelope BuildEnvelope(const EnvelopeSource& source, uint8_t fill) {
  itimage::Envelope envelope;
  // Source bit 0 becomes IT bit 0, source bit 2 becomes IT bit 1, and source bit 1 becomes IT bit
  // 2. For example, source flags 5 (bits 0 and 2) give 1|2 = 3.
  envelope.flags = static_cast<uint8_t>(((source.flags & 1) ? 1 : 0) | ((source.flags & 4) ? 2 : 0) |
                                        ((source.flags & 2) ? 4 : 0));
  envelope.nodeCount = source.nodeCount;
  envelope.loopBegin = source.loopStart;
  envelope.loopEnd = source.loopEnd;
  // The sustain range always starts at node 0 and ends at the source's sustain node.
  envelope.sustainBegin = 0;
  envelope.sustainEnd = source.sustain;
  for (int i = 0; i < kSourceNodes; ++i) {
    // All ten nodes are converted even past nodeCount. For example, source ticks 0, 160, 100 shift
    // to 0, 10, 6; the third is below 10, so it becomes 11.
    uint16_t tick = static_cast<uint16_t>(source.ticks[i] >> 4);
    if (i == 0) tick = 0;
    const uint16_t previous = i > 0 ? envelope.nodes[i - 1].tick : 0;
    if (i > 0 && previous > tick) tick = static_cast<uint16_t>(previous + 1);
    envelope.nodes[i] = {source.values[i], tick};
  }
  FillUnusedNodes(envelope, kSourceNodes, fill);
  return envelope;
}

// AMFF: one parameter set for volume and panning; nodes are tick u16, value u8.
EnvelopeSource AmffEnvelope(const j2b::BodyView& body, uint64_t record, uint64_t nodesAt,
                            bool panning) {
  EnvelopeSource source;
  source.flags = body.U8(record + 158);
  // The stored count is used directly but capped at ten, so a count byte of 12 gives 10 nodes.
  source.nodeCount = std::min<uint8_t>(body.U8(record + 159), kSourceNodes);
  source.sustain = body.U8(record + 160);
  source.loopStart = body.U8(record + 161);
  source.loopEnd = body.U8(record + 162);
  for (int i = 0; i < kSourceNodes; ++i) {
    source.ticks[i] = body.U16(nodesAt + 3 * i);
    const uint8_t value = body.U8(nodesAt + 3 * i + 2);
    // A volume value above 64 is clamped to 64.
    source.values[i] = panning ? static_cast<uint8_t>(value >> 7) : std::min<uint8_t>(value, 64);
  }
  return source;
}

// AM: a 48-byte record per envelope; nodes are tick u16, value u16, and the
// value is rescaled by adding a bias and shifting.
EnvelopeSource AmEnvelope(const j2b::BodyView& body, uint64_t at, uint32_t bias, int shift) {
  EnvelopeSource source;
  source.flags = body.U8(at);
  // The stored byte is one less than the node count. Byte 3 gives 4 nodes; byte 200 is capped to
  // 10.
  source.nodeCount = static_cast<uint8_t>(std::min<int>(body.U8(at + 2) + 1, kSourceNodes));
  source.sustain = body.U8(at + 3);
  source.loopStart = body.U8(at + 4);
  source.loopEnd = body.U8(at + 5);
  for (int i = 0; i < kSourceNodes; ++i) {
    source.ticks[i] = body.U16(at + 6 + 4 * i);
    const uint32_t value = body.U16(at + 6 + 4 * i + 2);
    // The sum is computed in 32 bits, so it cannot overflow before the shift. For volume (bias 1,
    // shift 9), 32767 gives 64. For pitch (bias 32769, shift 9), 0 gives 64 and 32767 gives 128.
    // For panning (bias 4097, shift 7), 0 gives 32.
    source.values[i] = static_cast<uint8_t>((value + bias) >> shift);
  }
  return source;
}

}  // namespace

// Each instrument slot gets a default record whose 120 notes map to themselves with sample byte i.
// Its envelopes are blanked, and its sample slot is replaced by an empty one, which releases any
// data an earlier load held.
void j2b2itConvertor::ResetSlots() {
  for (size_t i = 0; i < j2b::kInstrumentSlots; ++i) {
    itimage::InstrumentRecord& slot = instruments_[i];
    slot = itimage::InstrumentRecord{};
    for (int note = 0; note < 120; ++note) {
      slot.noteSample[2 * note] = static_cast<uint8_t>(note);
      slot.noteSample[2 * note + 1] = static_cast<uint8_t>(i);
    }
    FillUnusedNodes(slot.volume, 0, 0);
    FillUnusedNodes(slot.panning, 0, kPanPitchFill);
    FillUnusedNodes(slot.pitch, 0, kPanPitchFill);
    samples_[i] = j2b::SampleSlot{};
  }
}

// Reads one fixed-size record at walk.pos: 225 bytes for AMFF, 328 for AM. If the body is too
// short, the walk ends without moving. The index is reported even when out of range, so the caller
// can still handle the sample that follows.
j2b::Step j2b2itConvertor::ConvertInstrument(Walk& walk, uint8_t* index) {
  const j2b::BodyView body = Body();
  const bool amff = walk.variant == j2b::Variant::kAmff;
  const uint64_t record = walk.pos;
  const uint64_t size = amff ? 225 : 328;
  if (!body.Has(record, size)) return j2b::Step::kEndWalk;
  walk.pos = record + size;
  const uint8_t k = body.U8(record + (amff ? 1 : 5));
  *index = k;
  // The position has already moved past the record, so an index of 64 or more is skipped without
  // touching any slot or highestInstrument.
  if (k >= j2b::kInstrumentSlots) return j2b::Step::kContinue;
  walk.highestInstrument = std::max(walk.highestInstrument, k);

  itimage::InstrumentRecord ins;
  std::memcpy(ins.dosFileName, "[Wexbridge]", 12);
  const uint16_t fade = body.U16(record + (amff ? 223 : 173));
  // Fade is scaled by 32 and truncated to 16 bits. A fade of 100 becomes 3200.
  ins.fadeOut = static_cast<uint16_t>(fade * 32u);
  ins.globalVolume = 64;
  ins.defaultPan = 128;
  ins.trackerVersion = 0x0211;
  ins.numSamples = body.U8(record + (amff ? 30 : 326));
  body.Copy(record + (amff ? 2 : 6), ins.name, sizeof ins.name);
  for (int note = 0; note < 120; ++note) {
    ins.noteSample[2 * note] = static_cast<uint8_t>(note);
    // Every note keeps its pitch and plays sample k+1.
    ins.noteSample[2 * note + 1] = static_cast<uint8_t>(k + 1);
  }

  // The vibrato is stored on the sample slot because BuildSampleHeaders writes it into the IT
  // sample header.
  j2b::Vibrato& vibrato = samples_[k].vibrato;
  const uint64_t vibratoAt = record + (amff ? 151 : 166);
  vibrato.type = body.U8(vibratoAt);
  vibrato.rate = body.U16(vibratoAt + 1);
  vibrato.depth = body.U16(vibratoAt + 3);
  vibrato.speed = body.U16(vibratoAt + 5);

  if (amff) {
    ins.volume = BuildEnvelope(AmffEnvelope(body, record, record + 163, false), 0);
    ins.panning = BuildEnvelope(AmffEnvelope(body, record, record + 193, true), kPanPitchFill);
    // AMFF records carry no pitch envelope, so the pitch envelope is left blank with the pan/pitch
    // fill.
    FillUnusedNodes(ins.pitch, 0, kPanPitchFill);
  } else {
    // The three AM envelopes sit 48 bytes apart, at offsets 182, 230 and 278.
    ins.volume = BuildEnvelope(AmEnvelope(body, record + 182, 1, 9), 0);
    ins.pitch = BuildEnvelope(AmEnvelope(body, record + 230, 32769, 9), kPanPitchFill);
    ins.panning = BuildEnvelope(AmEnvelope(body, record + 278, 4097, 7), kPanPitchFill);
  }
  // The slot is replaced whole, and only after every read has succeeded.
  instruments_[k] = ins;
  return j2b::Step::kContinue;
}
