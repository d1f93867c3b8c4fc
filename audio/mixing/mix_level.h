#pragma once

// How loud a song mixes: the per-voice pan law and the song-wide gain.

#include <cstdint>

namespace audio {

class Module;

struct StereoGains {
  float left = 0.0f;
  float right = 0.0f;
};

// The gain every voice of the song is scaled by: mix volume / 128, and for
// modules saved by ModPlug-style trackers (Cwt/v 0x0217 with Cmwt 0x0200,
// or 0x0214 with 0x0202) their pre-amp, which depends on the highest
// pattern channel any pattern uses. Those trackers attenuate their whole
// mix by it, and the songs were balanced by ear against that.
float SongMixGain(const Module& song);

// Gains of a voice with final volume 0..32768 (up to 65535 from fields
// out of their ranges) and final pan 0..64 (or 100 = surround; any other
// byte is taken as it stands), scaled by SongMixGain. Linear pan law: a centred voice at
// full volume and gain 1 is half scale on each side, a hard-panned one full
// scale on its side. Surround: half scale on both sides, the right side
// phase-inverted. Mono (`stereo` false): full scale on both sides whatever
// the pan.
StereoGains PanGains(uint32_t finalVolume, uint8_t finalPan, float songGain, bool stereo);

}  // namespace audio
