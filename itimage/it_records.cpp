/*
 * Serialises the fixed IT records into their little-endian on-disk bytes at fixed offsets, each
 * record starting with its four-byte magic. Every field is placed byte by byte with PutU16, PutU32
 * or memcpy, so struct padding and host byte order play no part. The caller must supply room for
 * the full record size. WriteInstrument writes its three envelopes through WriteEnvelope at
 * offsets 304, 386 and 468.
 */
#include "it_records.h"

#include <cstring>

#include "byte_order.h"

namespace itimage {
namespace {

// The array reference accepts only a four-letter literal plus its terminator; the terminator is
// not copied.
void PutMagic(uint8_t* out, const char (&magic)[5]) { std::memcpy(out, magic, 4); }

}  // namespace

void WriteSongHeader(const SongHeader& h, uint8_t* out) {
  PutMagic(out, "IMPM");
  // The name is copied as 26 raw bytes, and no terminator is added.
  std::memcpy(out + 4, h.songName, 26);
  PutU16(out + 30, h.highlight);
  PutU16(out + 32, h.ordNum);
  PutU16(out + 34, h.insNum);
  PutU16(out + 36, h.smpNum);
  PutU16(out + 38, h.patNum);
  PutU16(out + 40, h.cwtv);
  PutU16(out + 42, h.cmwt);
  PutU16(out + 44, h.flags);
  PutU16(out + 46, h.special);
  out[48] = h.globalVolume;
  out[49] = h.mixVolume;
  out[50] = h.initialSpeed;
  out[51] = h.initialTempo;
  out[52] = h.separation;
  out[53] = h.pitchWheelDepth;
  PutU16(out + 54, h.messageLength);
  PutU32(out + 56, h.messageOffset);
  PutU32(out + 60, h.reserved);
  // Pan and volume are copied whole for all 64 channels.
  std::memcpy(out + 64, h.channelPan, 64);
  std::memcpy(out + 128, h.channelVolume, 64);
}

void WriteSampleHeader(const SampleHeader& s, uint8_t* out) {
  PutMagic(out, "IMPS");
  std::memcpy(out + 4, s.dosFileName, 12);
  out[16] = s.zero;
  out[17] = s.globalVolume;
  out[18] = s.flags;
  out[19] = s.volume;
  std::memcpy(out + 20, s.name, 26);
  out[46] = s.convert;
  out[47] = s.defaultPan;
  PutU32(out + 48, s.length);
  PutU32(out + 52, s.loopBegin);
  PutU32(out + 56, s.loopEnd);
  PutU32(out + 60, s.c5Speed);
  PutU32(out + 64, s.susLoopBegin);
  PutU32(out + 68, s.susLoopEnd);
  // This is the value Fill assigns before writing the header; a zero here means the sample has no
  // data.
  PutU32(out + 72, s.samplePointer);
  out[76] = s.vibratoSpeed;
  out[77] = s.vibratoDepth;
  out[78] = s.vibratoRate;
  out[79] = s.vibratoType;
}

void WriteEnvelope(const Envelope& e, uint8_t* out) {
  out[0] = e.flags;
  out[1] = e.nodeCount;
  out[2] = e.loopBegin;
  out[3] = e.loopEnd;
  out[4] = e.sustainBegin;
  out[5] = e.sustainEnd;
  // Nodes past nodeCount are written too, 3 bytes each: node n starts at 6 + 3n, so node 24
  // occupies bytes 78 to 80.
  for (std::size_t n = 0; n < kEnvelopeNodes; ++n) {
    out[6 + 3 * n] = e.nodes[n].value;
    PutU16(out + 7 + 3 * n, e.nodes[n].tick);
  }
  // Byte 81 pads the envelope to its 82 bytes.
  out[81] = 0;
}

void WriteInstrument(const InstrumentRecord& r, uint8_t* out) {
  PutMagic(out, "IMPI");
  std::memcpy(out + 4, r.dosFileName, 12);
  out[16] = r.zero;
  out[17] = r.nna;
  out[18] = r.dct;
  out[19] = r.dca;
  PutU16(out + 20, r.fadeOut);
  out[22] = r.pps;
  out[23] = r.ppc;
  out[24] = r.globalVolume;
  out[25] = r.defaultPan;
  PutU16(out + 26, r.randomVariation);
  PutU16(out + 28, r.trackerVersion);
  out[30] = r.numSamples;
  out[31] = r.reservedByte;
  std::memcpy(out + 32, r.name, 26);
  out[58] = r.ifc;
  out[59] = r.ifr;
  out[60] = r.midiChannel;
  out[61] = r.midiProgram;
  PutU16(out + 62, r.midiBank);
  // The 240 bytes hold 120 note and sample pairs.
  std::memcpy(out + 64, r.noteSample, 240);
  // Each envelope is 82 bytes: 304 + 82 = 386, 386 + 82 = 468, and 468 + 82 = 550.
  WriteEnvelope(r.volume, out + 304);
  WriteEnvelope(r.panning, out + 386);
  WriteEnvelope(r.pitch, out + 468);
  // Four trailing zero bytes bring the block to 554.
  PutU32(out + 550, 0);
}

}  // namespace itimage
