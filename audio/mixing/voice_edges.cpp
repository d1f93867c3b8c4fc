// Edge windows and end tails.

#include "voice_edges.h"

#include <algorithm>
#include <cstring>

#include "loop_rules.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace audio {

// Four frames at a time take the decay's powers (two chains of products
// instead of one per frame), which differs from frame-by-frame shrinking
// only by float rounding.
void AddDecay(float* out, std::size_t frames, float& left, float& right) {
  std::size_t i = 0;
#if defined(__SSE2__)
  if (frames >= 4) {
    constexpr float d = kEndTailDecay;
    constexpr float d2 = d * d;
    __m128 first = _mm_mul_ps(_mm_setr_ps(left, right, left, right), _mm_setr_ps(d, d, d2, d2));
    __m128 second = _mm_mul_ps(first, _mm_set1_ps(d2));
    const __m128 step = _mm_set1_ps(d2 * d2);
    __m128 last = second;
    for (; i + 4 <= frames; i += 4) {
      _mm_storeu_ps(out + 2 * i, _mm_add_ps(_mm_loadu_ps(out + 2 * i), first));
      _mm_storeu_ps(out + 2 * i + 4, _mm_add_ps(_mm_loadu_ps(out + 2 * i + 4), second));
      last = second;
      first = _mm_mul_ps(first, step);
      second = _mm_mul_ps(second, step);
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, last);
    left = lanes[2];
    right = lanes[3];
  }
#endif
  // In locals: `out` could alias the caller's values, which would keep them in memory.
  float l = left;
  float r = right;
  for (; i < frames; ++i) {
    l *= kEndTailDecay;
    r *= kEndTailDecay;
    out[2 * i] += l;
    out[2 * i + 1] += r;
  }
  left = l;
  right = r;
}

void AddEndTail(const MixVoice& v, float* out, std::size_t from, std::size_t frames, EndTail* tail) {
  if (tail == nullptr) return;
  float l = v.lastLeft;
  float r = v.lastRight;
  if (l == 0.0f && r == 0.0f) return;
  AddDecay(out + 2 * from, frames - from, l, r);
  tail->left += l;
  tail->right += r;
}

namespace {
// An edge window covers at most kEdgeSpan whole positions plus the taps.
constexpr int64_t kEdgeSpan = 16;
constexpr std::size_t kEdgeWindow = kEdgeSpan + kSincTaps;
}  // namespace

std::size_t RenderEdgeRun(MixVoice& v, float* out, std::size_t n, RunFn run, const SincTable& sinc, float share) {
  const int64_t spanLimit = (kEdgeSpan - 1) * kPositionOne;
  if (v.step != 0 && static_cast<uint64_t>(spanLimit) / v.step + 1 < n) {
    n = static_cast<std::size_t>(static_cast<uint64_t>(spanLimit) / v.step + 1);
  }
  const int64_t travel = static_cast<int64_t>(v.step) * static_cast<int64_t>(n - 1);
  const int64_t lastPosition = v.backwards ? v.position - travel : v.position + travel;
  const int64_t lowest = std::min(v.position, lastPosition) >> kPositionFractionBits;
  // Window frame j holds frame `lowest - before + j` of the voice.
  const int64_t first = lowest - kSincTapsBefore;
  alignas(32) float left[kEdgeWindow];
  alignas(32) float right[kEdgeWindow];
  const bool stereo = v.framesRight != nullptr;
  // Window frames `plainFrom` to `plainTo` hold frames read as they are
  // stored, copied in one go; only the rest need the loop rules.
  constexpr int64_t kWindow = static_cast<int64_t>(kEdgeWindow);
  const int64_t plainBegin = PlainFramesBegin(v.loop, v.wrapped);
  const int64_t plainFrom = std::clamp<int64_t>(plainBegin - first, 0, kWindow);
  const int64_t plainTo = std::clamp<int64_t>(PlainFramesEnd(v.loop, v.length) - first, plainFrom, kWindow);
  const auto gather = [&](int64_t j) {
    const int64_t frame = NeighbourFrame(v.loop, v.length, v.wrapped, first + j);
    left[j] = frame < 0 ? 0.0f : v.frames[frame];
    if (stereo) right[j] = frame < 0 ? 0.0f : v.framesRight[frame];
  };
  for (int64_t j = 0; j < plainFrom; ++j) gather(j);
  if (plainTo > plainFrom) {
    const std::size_t bytes = static_cast<std::size_t>(plainTo - plainFrom) * sizeof(float);
    std::memcpy(left + plainFrom, v.frames + first + plainFrom, bytes);
    if (stereo) std::memcpy(right + plainFrom, v.framesRight + first + plainFrom, bytes);
  }
  for (int64_t j = plainTo; j < kWindow; ++j) gather(j);
  const float* frames = v.frames;
  const float* framesRight = v.framesRight;
  v.frames = left + kSincTapsBefore;
  v.framesRight = stereo ? right + kSincTapsBefore : nullptr;
  v.position -= lowest * kPositionOne;
  run(v, out, n, sinc, share);
  v.position += lowest * kPositionOne;
  v.frames = frames;
  v.framesRight = framesRight;
  return n;
}

}  // namespace audio
