#include "heard_tracker.h"

namespace audio {

void HeardTracker::Restarted(const SourcePosition& at) {
  shown_ = at;
  held_ = false;
  resumed_ = false;
}

void HeardTracker::Hold() {
  // Where nothing of the current state was heard yet, the kept frames
  // start where the display already stands.
  SourcePosition where;
  if (Playing(&where)) shown_ = where;
  held_ = true;
  resumed_ = false;
}

void HeardTracker::Resume() {
  if (!held_) return;
  held_ = false;
  resumed_ = true;
  resumedAtSerial_ = output_.Heard().serial;
}

bool HeardTracker::Current(const BlockInfo& heard, SourcePosition* where) const {
  if (held_) return false;
  // Blocks of an older epoch describe a state the music has since left.
  if (heard.epoch != output_.Epoch()) return false;
  // The block a pause faded out in is heard again only from where it stopped.
  if (resumed_ && heard.serial == resumedAtSerial_) return false;
  const SourcePosition* found = heard.Find(tag_);
  if (found == nullptr) return false;
  *where = *found;
  return true;
}

bool HeardTracker::Playing(SourcePosition* where) const { return Current(output_.Heard(), where); }

SourcePosition HeardTracker::Now(bool* finished) const {
  const BlockInfo heard = output_.Heard();
  SourcePosition where;
  const bool playing = Current(heard, &where);
  if (finished != nullptr) *finished = playing && heard.last != 0;
  return playing ? where : shown_;
}

}  // namespace audio
