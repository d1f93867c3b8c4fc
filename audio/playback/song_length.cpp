#include "song_length.h"

#include <memory>

#include "module.h"
#include "sequencer.h"

namespace audio {

SongLength MeasureSongLength(const Module& module, double limitSeconds, uint32_t passes) {
  // Timing does not depend on the rate; a fine one keeps the sum exact.
  constexpr uint32_t kRate = 44100;
  const auto sequencer = std::make_unique<Sequencer>(module);
  const uint64_t limitFrames = static_cast<uint64_t>(limitSeconds * kRate);
  uint64_t frames = 0;
  SongLength length;
  uint32_t ends = 0;
  while (frames < limitFrames) {
    const uint16_t order = sequencer->Order();
    const uint16_t row = sequencer->Row();
    if (!sequencer->Tick()) {
      const bool jumpedBack = !sequencer->Empty() && EndIsJumpBack(module, order, row);
      if (ends++ == 0) length.loops = jumpedBack;
      if (ends >= passes || !jumpedBack) {
        length.ended = true;
        break;
      }
      // The end's tick has run at the restart point; it plays on from there.
    }
    frames += sequencer->TickFrames(kRate);
  }
  length.seconds = static_cast<double>(frames) / kRate;
  return length;
}

bool EndIsJumpBack(const Module& module, uint16_t order, uint16_t row) {
  constexpr uint8_t kJumpToOrder = 2;  // B
  // The order list's last byte is its terminator.
  const std::size_t listEnd = module.orders.empty() ? 0 : module.orders.size() - 1;
  if (order >= listEnd) return false;
  const Pattern* pattern = module.PatternAt(module.orders[order]);
  if (pattern != nullptr && pattern->present) {
    // Every entry of the row, as played: a channel listed twice may carry
    // the jump in its first entry.
    for (const PatternEntry& entry : pattern->RowEntries(row)) {
      if (entry.cell.Effect() == kJumpToOrder) return true;
    }
  }
  // No B jump: the row ran on (or broke) into the next order. The end of
  // the list there means the song finished; anything else went back.
  std::size_t next = std::size_t{order} + 1;
  while (next < listEnd && module.orders[next] == 254) ++next;
  return next < listEnd && module.orders[next] < 200;
}

}  // namespace audio
