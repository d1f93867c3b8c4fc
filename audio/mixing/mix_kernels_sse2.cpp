// The SSE2 kernels (x86-64's baseline).

#include "mix_kernels.h"

#if defined(__SSE2__)
#include <immintrin.h>

#include "cubic_sse2.h"

namespace audio {
namespace sse2 {

inline float SincDot(const float* w, const float* x) {
  __m128 m = _mm_add_ps(_mm_mul_ps(_mm_load_ps(w), _mm_loadu_ps(x)), _mm_mul_ps(_mm_load_ps(w + 4), _mm_loadu_ps(x + 4)));
  m = _mm_add_ps(m, _mm_movehl_ps(m, m));
  m = _mm_add_ss(m, _mm_shuffle_ps(m, m, 1));
  return _mm_cvtss_f32(m);
}

// The common case (mono, steady gains, no filter) two frames at a time:
// their two dot products share one horizontal sum and one store. Returns
// the frames done; the caller renders the rest one by one.
template <bool kFilter, bool kStereo, bool kRamp>
inline std::size_t SincBulk(const MixVoice& v, RunState& s, float* out, std::size_t n, const SincTable& sinc,
                            float /*share*/) {
  if constexpr (kFilter || kStereo || kRamp) {
    return 0;
  } else {
    const float* data = v.frames - kSincTapsBefore;
    const __m128 gains = _mm_setr_ps(s.gl, s.gr, s.gl, s.gr);
    std::size_t i = 0;
    for (; i + 2 <= n; i += 2) {
      const int64_t pos1 = s.pos + s.delta;
      const float* w0 = sinc.Weights(s.pos);
      const float* w1 = sinc.Weights(pos1);
      const float* x0 = data + (s.pos >> kPositionFractionBits);
      const float* x1 = data + (pos1 >> kPositionFractionBits);
      const __m128 a = _mm_add_ps(_mm_mul_ps(_mm_load_ps(w0), _mm_loadu_ps(x0)),
                                  _mm_mul_ps(_mm_load_ps(w0 + 4), _mm_loadu_ps(x0 + 4)));
      const __m128 b = _mm_add_ps(_mm_mul_ps(_mm_load_ps(w1), _mm_loadu_ps(x1)),
                                  _mm_mul_ps(_mm_load_ps(w1 + 4), _mm_loadu_ps(x1 + 4)));
      // (a0+a2, b0+b2, a1+a3, b1+b3), then (s0, s1, s0, s1).
      const __m128 t = _mm_add_ps(_mm_unpacklo_ps(a, b), _mm_unpackhi_ps(a, b));
      const __m128 sums = _mm_add_ps(t, _mm_movehl_ps(t, t));
      const __m128 pair = _mm_unpacklo_ps(sums, sums);  // s0 s0 s1 s1
      _mm_storeu_ps(out + 2 * i, _mm_add_ps(_mm_loadu_ps(out + 2 * i), _mm_mul_ps(pair, gains)));
      s.pos = pos1 + s.delta;
    }
    if (i > 0) {
      // The last frame written, for the end tail.
      const int64_t lastPos = s.pos - s.delta;
      const float last = SincDot(sinc.Weights(lastPos), data + (lastPos >> kPositionFractionBits));
      s.yl = last * s.gl;
      s.yr = last * s.gr;
    }
    return i;
  }
}
#include "render_run.inc"
}  // namespace sse2

void FillSse2Runs(KernelRuns& runs) {
  sse2::FillRuns<Interpolation::kSinc8>(runs);
  sse2::FillRuns<Interpolation::kCubic>(runs);
  sse2::FillRuns<Interpolation::kLinear>(runs);
  sse2::FillRuns<Interpolation::kNone>(runs);
}

}  // namespace audio

#else

namespace audio {
void FillSse2Runs(KernelRuns&) {}
}  // namespace audio

#endif
