#pragma once

// The volume and pan a voice plays at each tick, from plain inputs. IT works
// these out in 16-bit words and signed bytes; out-of-range inputs wrap as
// they do there instead of growing.

#include <cstdint>

namespace audio {

// Instrument mode, 0..32768 for in-range inputs: volume and channel volume
// 0..64, fadeout 0..1024, sample volume 0..128, the volume envelope's 16.16
// value (0..64 in node units) and global volume 0..128.
int32_t FinalInstrumentVolume(int32_t volume, int32_t channelVolume, int32_t fadeout,
                              uint8_t sampleVolume, int32_t envelope, int32_t globalVolume);
// Sample mode, 0..32768 for in-range inputs; no envelope and no fadeout.
int32_t FinalSampleVolume(int32_t volume, int32_t channelVolume, uint8_t sampleVolume,
                          int32_t globalVolume);
// The pan (0..64, or kPanSurround, which stays so) swung by the pan
// envelope's integer value (-32..32; 0 without an instrument) and narrowed
// by the song's separation (0..128). The result is a byte the mixer takes
// as it stands, even outside 0..64.
int32_t FinalPan(int32_t pan, int32_t envelope, int32_t separation);

}  // namespace audio
