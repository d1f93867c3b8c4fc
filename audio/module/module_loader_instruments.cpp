// Instrument blocks, new format (Cmwt >= 0x200) and old format (IT 1.x),
// both read into the new-format record.

#include "module_loader_internal.h"

namespace audio::loader_detail {
namespace {

constexpr std::size_t kInstrumentBlockSize = 554;
constexpr std::size_t kKeyboardOffset = 0x40;

void ReadKeyboard(const ByteView& image, std::size_t offset, Instrument& instrument) {
  for (std::size_t n = 0; n < kKeyboardNotes; ++n) {
    instrument.keyboard[n].note = image.U8(offset + kKeyboardOffset + 2 * n);
    instrument.keyboard[n].sample = image.U8(offset + kKeyboardOffset + 2 * n + 1);
  }
}

// The replayer reads nodes from the stored array of 25 whatever the count
// says, as IT does (an envelope of no nodes still takes node 0's value).
// Counts and loop points past the array would read past it in IT; here the
// count is held to the array and a loop naming a point past it is turned
// off. A loop end at or past the count never triggers, as in IT.
void SanitiseEnvelope(Envelope& envelope) {
  if (envelope.nodeCount > kMaxEnvelopeNodes) envelope.nodeCount = kMaxEnvelopeNodes;
  if (envelope.loopBegin >= kMaxEnvelopeNodes || envelope.loopEnd >= kMaxEnvelopeNodes) {
    envelope.flags &= static_cast<uint8_t>(~kEnvelopeLoop);
  }
  if (envelope.sustainBegin >= kMaxEnvelopeNodes || envelope.sustainEnd >= kMaxEnvelopeNodes) {
    envelope.flags &= static_cast<uint8_t>(~kEnvelopeSustainLoop);
  }
}

Envelope ReadEnvelope(const ByteView& image, std::size_t offset) {
  Envelope envelope;
  envelope.flags = image.U8(offset);
  envelope.nodeCount = image.U8(offset + 1);
  envelope.loopBegin = image.U8(offset + 2);
  envelope.loopEnd = image.U8(offset + 3);
  envelope.sustainBegin = image.U8(offset + 4);
  envelope.sustainEnd = image.U8(offset + 5);
  for (std::size_t i = 0; i < kMaxEnvelopeNodes; ++i) {
    envelope.nodes[i].value = static_cast<int8_t>(image.U8(offset + 6 + 3 * i));
    envelope.nodes[i].tick = image.U16(offset + 7 + 3 * i);
  }
  SanitiseEnvelope(envelope);
  return envelope;
}

// The envelope IT gives the panning and pitch envelopes of an old-format
// instrument: off, two nodes at ticks 0 and 99, value 0.
Envelope DisabledEnvelope() {
  Envelope envelope;
  envelope.nodeCount = 2;
  envelope.nodes[1].tick = 99;
  return envelope;
}

void ReadNewFormat(const ByteView& image, std::size_t offset, Instrument& instrument) {
  instrument.nna = image.U8(offset + 0x11);
  instrument.dct = image.U8(offset + 0x12);
  instrument.dca = image.U8(offset + 0x13);
  instrument.fadeOut = image.U16(offset + 0x14);
  instrument.pps = static_cast<int8_t>(image.U8(offset + 0x16));
  instrument.ppc = image.U8(offset + 0x17);
  instrument.globalVolume = image.U8(offset + 0x18);
  instrument.defaultPan = image.U8(offset + 0x19);
  instrument.randomVolume = image.U8(offset + 0x1A);
  instrument.randomPan = image.U8(offset + 0x1B);
  instrument.filterCutoff = image.U8(offset + 0x3A);
  instrument.filterResonance = image.U8(offset + 0x3B);
  const uint8_t midiChannel = image.U8(offset + 0x3C);
  // Other programs sometimes leave unrelated bytes here.
  instrument.midiChannel = midiChannel > 128 ? 0 : midiChannel;
  instrument.midiProgram = image.U8(offset + 0x3D);
  instrument.midiBank = image.U16(offset + 0x3E);
  instrument.volumeEnvelope = ReadEnvelope(image, offset + 0x130);
  instrument.panningEnvelope = ReadEnvelope(image, offset + 0x182);
  instrument.pitchEnvelope = ReadEnvelope(image, offset + 0x1D4);
}

void ReadOldFormat(const ByteView& image, std::size_t offset, Instrument& instrument) {
  Envelope& volume = instrument.volumeEnvelope;
  volume.flags = image.U8(offset + 0x11) & (kEnvelopeEnabled | kEnvelopeLoop | kEnvelopeSustainLoop);
  volume.loopBegin = image.U8(offset + 0x12);
  volume.loopEnd = image.U8(offset + 0x13);
  volume.sustainBegin = image.U8(offset + 0x14);
  volume.sustainEnd = image.U8(offset + 0x15);
  // Old fadeout runs 0..64; the new scale is twice that.
  instrument.fadeOut = static_cast<uint16_t>(image.U16(offset + 0x18) * 2);
  instrument.nna = image.U8(offset + 0x1A);
  instrument.dct = image.U8(offset + 0x1B);  // duplicate note check on = "note"
  instrument.dca = 0;
  // Node words: low byte tick, high byte value, 0xFFFF ends the list.
  volume.nodeCount = 0;
  for (std::size_t i = 0; i < kMaxEnvelopeNodes; ++i) {
    const uint16_t word = image.U16(offset + 0x1F8 + 2 * i);
    if (word == 0xFFFF) break;
    volume.nodes[i].tick = static_cast<uint16_t>(word & 0xFF);
    volume.nodes[i].value = static_cast<int8_t>(word >> 8);
    volume.nodeCount = static_cast<uint8_t>(i + 1);
  }
  // An old instrument's list can end before its first node: no envelope.
  if (volume.nodeCount == 0) volume.flags &= static_cast<uint8_t>(~kEnvelopeEnabled);
  SanitiseEnvelope(volume);
  instrument.pps = 0;
  instrument.ppc = 60;
  instrument.globalVolume = 128;
  instrument.defaultPan = 32 | 0x80;
  instrument.randomVolume = 0;
  instrument.randomPan = 0;
  instrument.filterCutoff = 0;
  instrument.filterResonance = 0;
  instrument.midiChannel = 0;
  instrument.panningEnvelope = DisabledEnvelope();
  instrument.pitchEnvelope = DisabledEnvelope();
}

}  // namespace

Failure ParseInstrument(const ByteView& image, uint32_t offset, std::size_t index, bool oldFormat,
                        Instrument& instrument) {
  const std::string where = "instrument " + std::to_string(index + 1);
  instrument = Instrument{};
  if (offset == 0) return {};
  if (!image.Has(offset, kInstrumentBlockSize)) {
    return Fail(LoadError::kBadOffset, where + ": block past end of image");
  }
  if (!image.Tag(offset, "IMPI")) return Fail(LoadError::kBadBlock, where + ": block magic is not IMPI");
  instrument.present = true;
  instrument.fileName = image.Text(offset + 4, 12);
  instrument.name = image.Text(offset + 0x20, 26);
  ReadKeyboard(image, offset, instrument);
  if (oldFormat) {
    ReadOldFormat(image, offset, instrument);
  } else {
    ReadNewFormat(image, offset, instrument);
  }
  return {};
}

}  // namespace audio::loader_detail
