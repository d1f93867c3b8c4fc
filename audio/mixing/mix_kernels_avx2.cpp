// The AVX2 kernels, for CPUs with AVX2, FMA and BMI2: the sinc kernel's
// eight taps are one vector, and the cubic runs (the SSE2 code compiled
// here) gain the three-operand forms. The linear and plain runs are the
// SSE2 ones.

#include "cpu_features.h"
#include "mix_kernels.h"

#if defined(ORVANE_HAVE_AVX2) && defined(__SSE2__)
#include <immintrin.h>

#include "cubic_sse2.h"

ORVANE_AVX2_BEGIN
namespace audio {
namespace avx2 {

inline float SincDot(const float* w, const float* x) {
  const __m256 m = _mm256_mul_ps(_mm256_load_ps(w), _mm256_loadu_ps(x));
  __m128 s = _mm_add_ps(_mm256_castps256_ps128(m), _mm256_extractf128_ps(m, 1));
  s = _mm_add_ps(s, _mm_movehl_ps(s, s));
  s = _mm_add_ss(s, _mm_shuffle_ps(s, s, 1));
  return _mm_cvtss_f32(s);
}

// Where a position's weights row and frames lie: the table, the voice's data
// less the taps before, and the two shift counts. The counts live in
// registers, set once per run, so that the compiler uses BMI2's
// three-operand shifts: as constants every position costs two more moves.
struct SincReader {
  const char* rows;
  const float* data;
  uint64_t rowShift;
  uint64_t wholeShift;

  SincReader(const SincTable& sinc, const float* frames)
      : rows(reinterpret_cast<const char*>(sinc.weights)),
        data(frames - kSincTapsBefore),
        rowShift(32 - SincTable::kPhaseBits - SincTable::kRowBytesLog2),
        wholeShift(kPositionFractionBits) {
    asm("" : "+r"(rowShift), "+r"(wholeShift));
  }

  const float* Row(int64_t p) const {
    constexpr uint64_t kRowMask = (SincTable::kPhases - 1) << SincTable::kRowBytesLog2;
    return reinterpret_cast<const float*>(rows + ((static_cast<uint64_t>(p) >> rowShift) & kRowMask));
  }
  const float* Frames(int64_t p) const { return data + (p >> wholeShift); }
  __m256 Product(int64_t p) const { return _mm256_mul_ps(_mm256_load_ps(Row(p)), _mm256_loadu_ps(Frames(p))); }

  // The sinc sums of four frames at `pos`, `pos + delta`, `pos + 2 delta`,
  // `pos + 3 delta` (`delta2`, `delta3` the multiples), unfolded: lane j of
  // the low half holds frame j's sum over taps 0..3, of the high half its
  // sum over taps 4..7. The four 8-tap products share one transposing sum.
  __m256 Dot4Halves(int64_t pos, int64_t delta, int64_t delta2, int64_t delta3) const {
    const __m256 a = Product(pos);
    const __m256 b = Product(pos + delta);
    const __m256 c = Product(pos + delta2);
    const __m256 d = Product(pos + delta3);
    // Per 128-bit half: (a0+a2, b0+b2, a1+a3, b1+b3) and the same for c, d.
    const __m256 ab = _mm256_add_ps(_mm256_unpacklo_ps(a, b), _mm256_unpackhi_ps(a, b));
    const __m256 cd = _mm256_add_ps(_mm256_unpacklo_ps(c, d), _mm256_unpackhi_ps(c, d));
    // Per half: (a, b, c, d) over its four taps.
    return _mm256_add_ps(_mm256_shuffle_ps(ab, cd, _MM_SHUFFLE(1, 0, 1, 0)),
                         _mm256_shuffle_ps(ab, cd, _MM_SHUFFLE(3, 2, 3, 2)));
  }
};

inline __m128 Fold(__m256 halves) {
  return _mm_add_ps(_mm256_castps256_ps128(halves), _mm256_extractf128_ps(halves, 1));
}

// Stereo output frames (l0 r0 l1 r1 | l2 r2 l3 r3) from the unfolded sums
// of both halves of a sample.
inline __m256 StereoFrames(__m256 left, __m256 right) {
  const __m256 u1 = _mm256_unpacklo_ps(left, right);  // low taps l0 r0 l1 r1 | high taps l0 r0 l1 r1
  const __m256 u2 = _mm256_unpackhi_ps(left, right);  // the same for frames 2, 3
  return _mm256_add_ps(_mm256_permute2f128_ps(u1, u2, 0x20), _mm256_permute2f128_ps(u1, u2, 0x31));
}

// Output frames (s0 s0 s1 s1 | s2 s2 s3 s3) from the unfolded sums of a
// mono sample.
inline __m256 MonoFrames(__m256 halves) {
  const __m256 sums = _mm256_add_ps(halves, _mm256_permute2f128_ps(halves, halves, 0x01));  // s0..s3 twice
  return _mm256_permutevar_ps(sums, _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3));
}

// Output frames from folded sums (after the filter).
inline __m256 InterleavedFrames(__m128 l, __m128 r) {
  return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_unpacklo_ps(l, r)), _mm_unpackhi_ps(l, r), 1);
}

// A ramp's gains four frames at a time: the gap to the targets times
// (1 - share)^0..3, so frames do not wait on each other's gain.
struct RampGains {
  __m256 powers;
  __m256 keep4;
  __m256 targets;
  __m256 gap;

  RampGains(float gl, float gr, float tl, float tr, float share) {
    const float keep = 1.0f - share;
    const float keep2 = keep * keep;
    powers = _mm256_setr_ps(1.0f, 1.0f, keep, keep, keep2, keep2, keep2 * keep, keep2 * keep);
    keep4 = _mm256_set1_ps(keep2 * keep2);
    targets = _mm256_setr_ps(tl, tr, tl, tr, tl, tr, tl, tr);
    gap = _mm256_setr_ps(gl - tl, gr - tr, gl - tl, gr - tr, gl - tl, gr - tr, gl - tl, gr - tr);
  }
  // The next four frames' gains.
  __m256 Next() {
    const __m256 gains = _mm256_fmadd_ps(gap, powers, targets);
    gap = _mm256_mul_ps(gap, keep4);
    return gains;
  }
};

// Adds four stereo frames times their gains to `out` in one rounding.
inline void AddFrames(float* out, __m256 frames, __m256 gains) {
  _mm256_storeu_ps(out, _mm256_fmadd_ps(frames, gains, _mm256_loadu_ps(out)));
}

// Every sinc run four frames at a time, and without a filter eight frames
// per loop test: the two four-frame sums of a mono sample then fold into
// one vector of eight. The filter, a recursion, runs frame by frame on the
// four sums. Returns the frames done; the caller renders the rest one by
// one.
template <bool kFilter, bool kStereo, bool kRamp>
inline std::size_t SincBulk(const MixVoice& v, RunState& s, float* out, std::size_t n, const SincTable& sinc,
                            float share) {
  if (n < 4) return 0;
  const SincReader left(sinc, v.frames);
  const SincReader right(sinc, kStereo ? v.framesRight : v.frames);
  RampGains ramp(s.gl, s.gr, v.rampTargetLeft, v.rampTargetRight, share);
  __m256 gains = _mm256_setr_ps(s.gl, s.gr, s.gl, s.gr, s.gl, s.gr, s.gl, s.gr);
  // The last four frames written and their gains, for the end tail.
  __m256 last = _mm256_setzero_ps();
  __m256 lastGains = gains;
  const int64_t delta = s.delta;
  const int64_t delta2 = 2 * delta;
  const int64_t delta3 = 3 * delta;
  const int64_t step4 = 4 * delta;
  std::size_t i = 0;
  if constexpr (!kFilter) {
    const __m256i firstPairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i secondPairs = _mm256_setr_epi32(4, 4, 5, 5, 6, 6, 7, 7);
    for (; i + 8 <= n; i += 8) {
      // The eight positions come from this one by a short add each; hidden
      // from the compiler, it would otherwise step eight positions of its
      // own and spill half of them.
      int64_t pos = s.pos;
      asm("" : "+r"(pos));
      s.pos = pos;
      const int64_t pos2 = s.pos + step4;
      const __m256 l1 = left.Dot4Halves(s.pos, delta, delta2, delta3);
      const __m256 l2 = left.Dot4Halves(pos2, delta, delta2, delta3);
      __m256 first;
      __m256 second;
      if constexpr (kStereo) {
        first = StereoFrames(l1, right.Dot4Halves(s.pos, delta, delta2, delta3));
        second = StereoFrames(l2, right.Dot4Halves(pos2, delta, delta2, delta3));
      } else {
        // s0..s3 | s4..s7, each the sum of its low and high taps.
        const __m256 sums = _mm256_add_ps(_mm256_permute2f128_ps(l1, l2, 0x20), _mm256_permute2f128_ps(l1, l2, 0x31));
        first = _mm256_permutevar8x32_ps(sums, firstPairs);
        second = _mm256_permutevar8x32_ps(sums, secondPairs);
      }
      s.pos = pos2 + step4;
      const __m256 firstGains = kRamp ? ramp.Next() : gains;
      if constexpr (kRamp) lastGains = ramp.Next();
      AddFrames(out + 2 * i, first, firstGains);
      AddFrames(out + 2 * i + 8, second, lastGains);
      last = second;
    }
  }
  for (; i + 4 <= n; i += 4) {
    const __m256 l = left.Dot4Halves(s.pos, delta, delta2, delta3);
    const __m256 r = kStereo ? right.Dot4Halves(s.pos, delta, delta2, delta3) : l;
    s.pos += step4;
    __m256 frames;
    if constexpr (kFilter) {
      alignas(16) float fl[4];
      alignas(16) float fr[4];
      _mm_store_ps(fl, Fold(l));
      if constexpr (kStereo) _mm_store_ps(fr, Fold(r));
      for (int j = 0; j < 4; ++j) {
        fl[j] = ApplyFilter(v.filter, s.hl, fl[j]);
        if constexpr (kStereo) fr[j] = ApplyFilter(v.filter, s.hr, fr[j]);
      }
      frames = InterleavedFrames(_mm_load_ps(fl), kStereo ? _mm_load_ps(fr) : _mm_load_ps(fl));
    } else if constexpr (kStereo) {
      frames = StereoFrames(l, r);
    } else {
      frames = MonoFrames(l);
    }
    if constexpr (kRamp) lastGains = ramp.Next();
    AddFrames(out + 2 * i, frames, lastGains);
    last = frames;
  }
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, _mm256_mul_ps(last, lastGains));
  s.yl = lanes[6];
  s.yr = lanes[7];
  if constexpr (kRamp) {
    _mm256_store_ps(lanes, ramp.gap);
    s.gl = v.rampTargetLeft + lanes[0];
    s.gr = v.rampTargetRight + lanes[1];
  }
  return i;
}
#include "render_run.inc"
}  // namespace avx2
}  // namespace audio
ORVANE_AVX2_END

namespace audio {

void FillAvx2Runs(KernelRuns& runs) {
  FillSse2Runs(runs);
  avx2::FillRuns<Interpolation::kSinc8>(runs);
  avx2::FillRuns<Interpolation::kCubic>(runs);
}

}  // namespace audio

#else

namespace audio {
void FillAvx2Runs(KernelRuns&) {}
}  // namespace audio

#endif
