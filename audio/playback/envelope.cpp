#include "envelope.h"

namespace audio {

bool StepEnvelope(EnvelopeState& s, const Envelope& e, bool released) {
  if (s.tick < s.target) {
    ++s.tick;
    s.value += s.slope;
    return true;
  }
  // IT reads the node it has reached from the stored array whatever the
  // count says: an envelope of no nodes takes node 0's value and ends, and
  // a loop begin past the last counted node holds that stored node.
  const uint8_t n = s.node < kMaxEnvelopeNodes ? s.node : static_cast<uint8_t>(kMaxEnvelopeNodes - 1);
  s.value = int32_t{e.nodes[n].value} * 65536;
  const int next = n + 1;

  bool hasLoop = false;
  uint8_t loopBegin = 0, loopEnd = 0;
  if ((e.flags & kEnvelopeSustainLoop) && !released) {
    hasLoop = true;
    loopBegin = e.sustainBegin;
    loopEnd = e.sustainEnd;
  } else if (e.flags & kEnvelopeLoop) {
    hasLoop = true;
    loopBegin = e.loopBegin;
    loopEnd = e.loopEnd;
  }
  if (hasLoop && next > loopEnd) {
    // The jump back costs a tick: the loop end's value is held once more.
    s.node = loopBegin;
    s.tick = s.target = e.nodes[loopBegin].tick;
    return true;
  }
  if (next >= e.nodeCount) return false;
  s.target = e.nodes[next].tick;
  s.tick = e.nodes[n].tick + 1;
  // The tick distance is a signed 16-bit word in IT: nodes out of order
  // slope the other way instead of stalling.
  int32_t span = static_cast<int16_t>(e.nodes[next].tick - e.nodes[n].tick);
  if (span == 0) span = 1;
  s.slope = (int32_t{e.nodes[next].value} - int32_t{e.nodes[n].value}) * 65536 / span;
  s.node = static_cast<uint8_t>(next);
  return true;
}

}  // namespace audio
