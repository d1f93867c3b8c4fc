/*
 * Builds in memory, with no file written, the PSM song that both the load benchmark and the memory
 * measurement use, and returns its bytes from fixtures::BuildPsm. Every sample byte and event
 * comes from its indices, so each call gives the same module. The 200 patterns P0 to P199 are each
 * listed once in the order list.
 */
#include "large_psm.h"

#include <string>
#include <utility>

fixtures::Bytes LargePsmSong() {
  fixtures::PsmSong song;
  song.title = "capacity";
  song.channelCount = 32;
  for (int s = 0; s < 31; ++s) {
    fixtures::PsmSample sample;
    sample.flags = 0x80;
    sample.loopEnd = 65536;
    sample.values.resize(65536);
    for (std::size_t i = 0; i < sample.values.size(); ++i) {
      sample.values[i] = static_cast<uint8_t>(i * (s + 3) ^ (i >> 7));
    }
    song.samples.push_back(std::move(sample));
  }
  for (int p = 0; p < 200; ++p) {
    fixtures::PsmPattern pattern;
    pattern.id = "P" + std::to_string(p);
    pattern.rowList.resize(64);
    for (int r = 0; r < 64; ++r) {
      for (uint8_t c = 0; c < 32; ++c) {
        fixtures::PsmEvent e;
        e.flag = 0xF0;
        e.channel = c;
        // The high nibble is (r + c) % 8 and the low nibble is r % 12. For example, r = 10 and c =
        // 3 give 5 << 4 | 10 = 0x5A.
        e.note = static_cast<uint8_t>(((r + c) % 8) << 4 | (r % 12));
        e.instrument = static_cast<uint8_t>((p + c) % 31);
        e.volume = static_cast<uint8_t>(r * 4);
        e.effect = static_cast<uint8_t>(1 + (r + c) % 72);
        e.param = static_cast<uint8_t>(r * 7 + c);
        pattern.rowList[r].events.push_back(e);
      }
    }
    song.orders.push_back(pattern.id);
    song.patterns.push_back(std::move(pattern));
  }
  return fixtures::BuildPsm(song);
}
