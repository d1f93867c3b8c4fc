#pragma once

// The cubic interpolator's SSE2 parts, which the SSE2 and the AVX2 kernels
// share (the AVX2 ones gain nothing from wider vectors here).

#include <cstddef>

#include "cubic_weights.h"
#include "mix_kernels.h"

#if defined(__SSE2__)
#include <immintrin.h>

namespace audio {

// Weights (aligned) times four adjacent frames.
inline float CubicDot(const float* w, const float* x) {
  __m128 m = _mm_mul_ps(_mm_load_ps(w), _mm_loadu_ps(x));
  m = _mm_add_ps(m, _mm_movehl_ps(m, m));
  m = _mm_add_ss(m, _mm_shuffle_ps(m, m, 1));
  return _mm_cvtss_f32(m);
}

// The cubic run with steady gains and no filter, four frames at a time:
// their four dot products share one transposing sum (added in the order
// CubicDot adds them) and the frames go out as two stereo pairs per store.
// Returns the frames done; the caller renders the rest one by one.
template <bool kStereo>
inline std::size_t CubicFrames(const MixVoice& v, RunState& s, float* out, std::size_t n) {
  const float* left = v.frames - 1;
  const float* right = kStereo ? v.framesRight - 1 : nullptr;
  const __m128 gains = _mm_setr_ps(s.gl, s.gr, s.gl, s.gr);
  const int64_t delta = s.delta;
  // The four frames' sums of one half of the sample.
  const auto sums = [&](const float* data, int64_t p0, int64_t p1, int64_t p2, int64_t p3) {
    const __m128 a = _mm_mul_ps(_mm_load_ps(CubicWeightsAt(p0).w), _mm_loadu_ps(data + (p0 >> kPositionFractionBits)));
    const __m128 b = _mm_mul_ps(_mm_load_ps(CubicWeightsAt(p1).w), _mm_loadu_ps(data + (p1 >> kPositionFractionBits)));
    const __m128 c = _mm_mul_ps(_mm_load_ps(CubicWeightsAt(p2).w), _mm_loadu_ps(data + (p2 >> kPositionFractionBits)));
    const __m128 d = _mm_mul_ps(_mm_load_ps(CubicWeightsAt(p3).w), _mm_loadu_ps(data + (p3 >> kPositionFractionBits)));
    const __m128 ab = _mm_add_ps(_mm_unpacklo_ps(a, b), _mm_unpackhi_ps(a, b));  // a0+a2 b0+b2 a1+a3 b1+b3
    const __m128 cd = _mm_add_ps(_mm_unpacklo_ps(c, d), _mm_unpackhi_ps(c, d));
    return _mm_add_ps(_mm_movelh_ps(ab, cd), _mm_movehl_ps(cd, ab));  // a b c d
  };
  std::size_t i = 0;
  __m128 last = _mm_setzero_ps();
  for (; i + 4 <= n; i += 4) {
    const int64_t p0 = s.pos;
    const int64_t p1 = p0 + delta;
    const int64_t p2 = p1 + delta;
    const int64_t p3 = p2 + delta;
    s.pos = p3 + delta;
    const __m128 l = sums(left, p0, p1, p2, p3);
    const __m128 r = kStereo ? sums(right, p0, p1, p2, p3) : l;
    const __m128 first = _mm_mul_ps(_mm_unpacklo_ps(l, r), gains);  // l0 r0 l1 r1
    last = _mm_mul_ps(_mm_unpackhi_ps(l, r), gains);                // l2 r2 l3 r3
    _mm_storeu_ps(out + 2 * i, _mm_add_ps(_mm_loadu_ps(out + 2 * i), first));
    _mm_storeu_ps(out + 2 * i + 4, _mm_add_ps(_mm_loadu_ps(out + 2 * i + 4), last));
  }
  if (i > 0) {
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, last);
    s.yl = lanes[2];
    s.yr = lanes[3];
  }
  return i;
}

// The stereo run stays out of line, compiled for SSE2 alone: inlined into
// the AVX2 runs its gains would be fused into multiply-adds, which changes
// the output's last bits from what stereo samples have always rendered.
[[gnu::noinline]] inline std::size_t CubicFramesStereo(const MixVoice& v, RunState& s, float* out, std::size_t n) {
  return CubicFrames<true>(v, s, out, n);
}

template <bool kFilter, bool kStereo, bool kRamp>
inline std::size_t CubicBulk(const MixVoice& v, RunState& s, float* out, std::size_t n) {
  if constexpr (kFilter || kRamp) {
    return 0;
  } else if constexpr (kStereo) {
    return CubicFramesStereo(v, s, out, n);
  } else {
    return CubicFrames<false>(v, s, out, n);
  }
}

}  // namespace audio

#endif
