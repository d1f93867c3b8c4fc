#pragma once

// Serialisation of the fixed-size IT records into their on-disk bytes.
// Each function writes exactly the record's size at `out`.

#include <cstdint>

#include "it_image.h"

namespace itimage {

void WriteSongHeader(const SongHeader& header, uint8_t* out);        // 192 bytes
void WriteSampleHeader(const SampleHeader& sample, uint8_t* out);    // 80 bytes
void WriteInstrument(const InstrumentRecord& instrument, uint8_t* out);  // 554 bytes
void WriteEnvelope(const Envelope& envelope, uint8_t* out);          // 82 bytes

}  // namespace itimage
