// The IT song header of a J2B song and the assembly of the image from the
// header, pattern, instrument and sample slots.

#include <algorithm>
#include <cstring>

#include "cvtj2b2it.h"

namespace {

// Order bytes from 200 up name no pattern the image can hold (254 and 255
// are IT's skip and end markers); they stay in the order list but do not
// count towards the patterns written.
constexpr uint8_t kFirstNonPatternOrder = 200;

}  // namespace

void j2b2itConvertor::FillSongHeader(uint8_t highestInstrument) {
  itimage::HeaderRecord header;
  itimage::SongHeader& song = header.song;
  std::memcpy(song.songName, song_.name, sizeof song.songName);
  song.highlight = 0x1004;
  song.ordNum = static_cast<uint16_t>(orderCount_ + 1);
  song.cwtv = 0x0217;
  song.cmwt = 0x0200;
  song.flags = 5;  // stereo, instruments in use
  song.special = 0;
  song.globalVolume = song_.globalVolume;
  song.mixVolume = 48;
  song.initialSpeed = song_.initialSpeed;
  song.initialTempo = song_.initialTempo;
  song.separation = 128;
  song.pitchWheelDepth = 0;
  std::fill(std::begin(song.channelPan), std::end(song.channelPan), uint8_t{255});
  std::fill(std::begin(song.channelVolume), std::end(song.channelVolume), uint8_t{64});
  for (unsigned c = 0; c < song_.channelCount; ++c) {
    song.channelPan[c] = static_cast<uint8_t>(song_.channelPans[c] >> 1);
  }

  uint8_t highestPattern = 0;
  for (uint32_t i = 0; i < orderCount_; ++i) {
    if (orders_[i] < kFirstNonPatternOrder) highestPattern = std::max(highestPattern, orders_[i]);
  }
  song.patNum = static_cast<uint16_t>(highestPattern + 1);
  std::memcpy(header.orders, orders_, orderCount_);
  header.orders[orderCount_] = 255;

  song.insNum = static_cast<uint16_t>(highestInstrument + 1);
  song.smpNum = static_cast<uint16_t>(highestInstrument + 1);
  itHeader_ = header;
}

uint8_t j2b2itConvertor::AssembleImage() {
  itimage::ImageParts parts;
  parts.header = &itHeader_;
  parts.instruments = instruments_;
  parts.samples = itSamples_;
  parts.sampleData = sampleData_;
  parts.patterns = patterns_.data();
  switch (image_.Assemble(parts)) {
    case itimage::AssembleResult::kOk: return 0;
    case itimage::AssembleResult::kOutOfMemory: return 3;
    default: return 2;
  }
}
