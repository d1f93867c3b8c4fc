#include "psm_assembly.h"

#include <cstring>

namespace psm {

void FillSongHeader(const SongInfo& info, const SongSettings& settings,
                    itimage::SongHeader& header) {
  header = itimage::SongHeader{};
  std::memset(header.songName, 0, sizeof header.songName);
  if (info.title[0] == '\0') {
    std::memcpy(header.songName, "Untitled Song", 13);
  } else {
    // 25 characters at most, then a 0 byte.
    std::memcpy(header.songName, info.title, strnlen(info.title, 25));
  }
  header.highlight = 0x1004;
  header.ordNum = static_cast<uint16_t>(settings.orderCount + 1);
  header.insNum = 0;
  header.smpNum = info.sampleCount;
  header.patNum = info.patternCount;
  header.cwtv = 0x0217;
  header.cmwt = 0x0200;
  header.flags = 1;  // stereo, samples only
  header.special = 0;
  header.globalVolume = 128;
  header.mixVolume = 48;
  header.initialSpeed = settings.initialSpeed;
  header.initialTempo = settings.initialTempo;
  header.separation = 128;
  header.pitchWheelDepth = 0;
  for (std::size_t c = 0; c < 64; ++c) {
    // PSM pans run -128..127, IT's 0..63; 255 marks a channel not in use.
    header.channelPan[c] = c < settings.channelCount
                               ? static_cast<uint8_t>((settings.channels[c].pan + 128) >> 2)
                               : 255;
    header.channelVolume[c] = 64;
  }
}

void FillOrderList(const Song& song, const SongSettings& settings, itimage::HeaderRecord& header) {
  const SongInfo& info = song.info;
  // The ids side by side: read from the pattern slots (64 KiB apart) for
  // every order entry, each comparison would touch a page of its own.
  uint32_t ids[kMaxPatterns];
  for (uint16_t p = 0; p < info.patternCount; ++p) ids[p] = song.patterns[p].id;
  for (uint16_t k = 0; k < settings.orderCount; ++k) {
    uint8_t order = kOrderSkip;
    // When several patterns carry the id, the one read last wins.
    for (uint16_t p = 0; p < info.patternCount; ++p) {
      if (ids[p] == settings.orders[k].patternId) order = static_cast<uint8_t>(p);
    }
    header.orders[k] = order;
  }
  header.orders[settings.orderCount] = kOrderEnd;
}

void FillSampleHeaders(const Song& song, itimage::SampleHeader* samples) {
  for (uint16_t k = 0; k < song.info.sampleCount; ++k) {
    const SampleRecord& record = song.samples[k];
    itimage::SampleHeader& out = samples[k];
    out = itimage::SampleHeader{};
    std::memcpy(out.dosFileName, record.fileName, sizeof record.fileName);
    out.globalVolume = 64;
    out.flags = (record.flags & 0x80) ? 0x11 : 0x01;
    out.volume = static_cast<uint8_t>((record.volume >> 1) + 1);
    std::memcpy(out.name, record.name, sizeof out.name);  // 26 of 32, as they stand
    out.convert = 1;
    out.defaultPan = 64;
    out.length = record.length;
    out.loopBegin = record.loopStart;
    out.loopEnd = record.loopEnd;
    out.c5Speed = record.c5Speed;
  }
}

}  // namespace psm
