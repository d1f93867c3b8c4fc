#include "mixer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "cpu_features.h"
#include "module.h"
#include "sinc_kernel.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace audio {
namespace {

constexpr int64_t kOne = int64_t{1} << kPositionFractionBits;
constexpr int64_t kFractionMask = kOne - 1;

inline float FractionOf(int64_t position) {
  return static_cast<float>(static_cast<uint32_t>(position & kFractionMask)) * (1.0f / 4294967296.0f);
}

// 4-point cubic Lagrange interpolation on x[-1], x[0], x[1], x[2], with the
// weights taken from a table of 1024 phases of the fraction: four
// multiply-adds per frame instead of the polynomial.
constexpr int kCubicPhaseBits = 10;
constexpr std::size_t kCubicPhases = std::size_t{1} << kCubicPhaseBits;

struct alignas(16) CubicWeights {
  float w[4];
};

constexpr std::array<CubicWeights, kCubicPhases> MakeCubicTable() {
  std::array<CubicWeights, kCubicPhases> table{};
  for (std::size_t i = 0; i < kCubicPhases; ++i) {
    const double t = static_cast<double>(i) / kCubicPhases;
    table[i].w[0] = static_cast<float>(-t * (t - 1.0) * (t - 2.0) / 6.0);
    table[i].w[1] = static_cast<float>((t + 1.0) * (t - 1.0) * (t - 2.0) / 2.0);
    table[i].w[2] = static_cast<float>(-(t + 1.0) * t * (t - 2.0) / 2.0);
    table[i].w[3] = static_cast<float>((t + 1.0) * t * (t - 1.0) / 6.0);
  }
  return table;
}

constexpr std::array<CubicWeights, kCubicPhases> kCubicTable = MakeCubicTable();

inline const CubicWeights& CubicWeightsAt(int64_t position) {
  // The row's byte offset in one shift and one mask.
  constexpr int kRowBytesLog2 = 4;
  static_assert(sizeof(CubicWeights) == std::size_t{1} << kRowBytesLog2);
  const uint64_t offset = (static_cast<uint64_t>(position) >> (kPositionFractionBits - kCubicPhaseBits - kRowBytesLog2)) &
                          ((kCubicPhases - 1) << kRowBytesLog2);
  return *reinterpret_cast<const CubicWeights*>(reinterpret_cast<const char*>(kCubicTable.data()) + offset);
}

// Weights (aligned) times four adjacent frames.
inline float CubicDot(const float* w, const float* x) {
#if defined(__SSE2__)
  __m128 m = _mm_mul_ps(_mm_load_ps(w), _mm_loadu_ps(x));
  m = _mm_add_ps(m, _mm_movehl_ps(m, m));
  m = _mm_add_ss(m, _mm_shuffle_ps(m, m, 1));
  return _mm_cvtss_f32(m);
#else
  return w[0] * x[0] + w[1] * x[1] + w[2] * x[2] + w[3] * x[3];
#endif
}

// End of the region a voice plays before it wraps or stops.
inline int64_t RegionEnd(const MixVoice& v) { return v.loopMode == LoopMode::kNone ? v.length : v.loopEnd; }

// A loop no longer than the sinc's look-ahead (four frames), forward or
// ping-pong, is not followed by the taps at all: they read the frames
// stored before and after it, and silence past the sample's end. (IT2's
// mixers read two guard frames there; the 8-tap reference mixer reads so.)
inline bool TapsFollowLoop(const MixVoice& v) {
  return v.loopMode != LoopMode::kNone && v.loopEnd - v.loopBegin > kSincTapsAfter;
}

// Once a forward loop has wrapped, the taps before its begin read the
// frames before its end, as the reference renders play loops (a loop at the
// sample's start nulls only so).
inline bool WrapsTapsBefore(const MixVoice& v) {
  return v.loopMode == LoopMode::kForward && v.wrapped && TapsFollowLoop(v);
}

// Once a ping-pong loop has turned, the taps before its begin read the loop
// mirrored there (the begin frame first, then the frames after it), as the
// taps past its end do: the forward pass that follows a turn at the begin
// nulls against the reference renders only so.
inline bool MirrorsTapsBefore(const MixVoice& v) {
  return v.loopMode == LoopMode::kPingPong && v.wrapped && TapsFollowLoop(v);
}

// The first frame that NeighbourFrame reads as it is stored: frame 0, or
// the loop begin where the taps before it are wrapped or mirrored.
inline int64_t PlainFramesBegin(const MixVoice& v) {
  return WrapsTapsBefore(v) || MirrorsTapsBefore(v) ? int64_t{v.loopBegin} : 0;
}

// The first frame a run may read straight before the position.
inline int64_t SafeBegin(const MixVoice& v, int before) { return PlainFramesBegin(v) + before; }

// The frame a neighbour index of interpolation reads, following the active
// loop: wrapped for a forward loop, mirrored for ping-pong, the last frame
// held past a sample's end (so a sound that stops on a peak ends on that
// value, and its end tail starts there). -1 stands for silence. Both halves
// of a stereo sample read the same frame.
int64_t NeighbourFrame(const MixVoice& v, int64_t index) {
  if (WrapsTapsBefore(v) && index < v.loopBegin) index += v.loopEnd - v.loopBegin;
  if (MirrorsTapsBefore(v) && index < v.loopBegin) {
    return std::min<int64_t>(int64_t{v.loopEnd} - 1, 2 * int64_t{v.loopBegin} - 1 - index);
  }
  // Before the sample's start the taps read silence, as the padded data
  // holds and the direct runs read it (RenderEdgeRun's holdStart aside).
  if (index < 0) return -1;
  if (v.loopMode != LoopMode::kNone && index >= v.loopEnd && !TapsFollowLoop(v)) {
    return index < v.length ? index : -1;
  }
  if (v.loopMode == LoopMode::kForward && index >= v.loopEnd) {
    const int64_t span = v.loopEnd - v.loopBegin;
    // Within one loop length of the end (the usual case) a subtraction does.
    int64_t past = index - v.loopEnd;
    if (past >= span) past %= span;
    return v.loopBegin + past;
  }
  if (v.loopMode == LoopMode::kPingPong && index >= v.loopEnd) {
    return std::max<int64_t>(v.loopBegin, int64_t{v.loopEnd} - 1 - (index - v.loopEnd));
  }
  return index >= v.length ? v.length - 1 : index;
}

// The frame after those that NeighbourFrame reads as they are stored (from
// PlainFramesBegin on).
inline int64_t PlainFramesEnd(const MixVoice& v) {
  return TapsFollowLoop(v) ? v.loopEnd : v.length;
}

// Brings the position back into the played region by IT's wrap rules.
// Returns false when the voice has ended.
bool WrapPosition(MixVoice& v) {
  if (v.loopMode == LoopMode::kNone) {
    if (v.backwards ? v.position < 0 : v.position >= PositionFromFrame(v.length)) {
      v.active = false;
      v.ended = true;
      return false;
    }
    return true;
  }
  const int64_t begin = v.loopBegin;
  const int64_t end = v.loopEnd;
  const int64_t span = end - begin;
  if (v.loopMode == LoopMode::kForward) {
    if (v.backwards) v.backwards = false;
    if (v.position >= end * kOne) {
      v.wrapped = true;
      v.position = begin * kOne + (v.position - end * kOne) % (span * kOne);
    }
    return true;
  }
  // Ping-pong, as IT plays it. The overshoot past the turning point is
  // counted in whole frames and taken modulo a round trip of 2 x length
  // frames, however many turns the step spans; the reference renders of
  // notes whose step is many loop lengths follow this count exactly.
  // - Forward past the end by m frames: the whole position mirrors about
  //   the end (end - m - fraction), so a position on a whole frame lands on
  //   the end itself and reads the last frame mirrored there.
  // - Backward once the whole frame reaches the begin, m frames before it:
  //   begin + m with the fraction mirrored (half a frame past the begin);
  //   a position exactly on the begin frame plays it once and turns.
  // - An overshoot of a length or more continues in the same direction
  //   from the other end.
  // The rules apply until the position lies in the loop: a backward pass
  // that lands on the begin frame turns there at once (the reference
  // renders read it forward, begin + 1 - fraction). At most three rounds.
  const int64_t roundTrip = 2 * span;
  for (;;) {
    int64_t frame = v.position >> kPositionFractionBits;
    int64_t fraction = v.position & kFractionMask;
    if (!v.backwards && frame >= end) {
      const int64_t m = (frame - end) % roundTrip;
      v.wrapped = true;
      if (m >= span) {
        frame = begin + (m - span);
      } else {
        frame = end - 1 - m;
        fraction = kOne - fraction;
        v.backwards = true;
      }
    } else if (v.backwards && frame <= begin) {
      const int64_t m = (begin - frame) % roundTrip;
      if (m >= span) {
        frame = end - 1 - (m - span);
      } else {
        frame = begin + m;
        fraction = (kOne - fraction) & kFractionMask;
        v.backwards = false;
      }
    } else {
      return true;
    }
    v.position = frame * kOne + fraction;
  }
}

// Output frames until the position, moving by `step` each frame, reaches
// `distance` further on (rounded up); `limit` when it never does.
inline std::size_t FramesUntil(int64_t distance, uint64_t step, std::size_t limit) {
  if (distance <= 0) return 0;
  if (step == 0) return limit;
  // Most runs end with the block, not at the boundary: a product settles
  // that without a division.
  uint64_t reach = 0;
  if (!__builtin_mul_overflow(step, static_cast<uint64_t>(limit), &reach) && static_cast<uint64_t>(distance) >= reach) {
    return limit;
  }
  const uint64_t frames = (static_cast<uint64_t>(distance) + step - 1) / step;
  return frames < limit ? static_cast<std::size_t>(frames) : limit;
}

// Starts a gain ramp when the sequencer changed the targets since the last
// block. The gains then close the gap to the targets by a fixed share every
// frame and land on them when the ramp's frames are up.
void UpdateRamp(MixVoice& v, const GainRamp& ramp) {
  if (v.surround != v.rampSurround) {
    // Surround plays the left side inverted on the right from the first
    // frame, without a ramp of its own; the right gain waits where it
    // stood and ramps on from there when surround ends. The reference
    // renders switch surround so. Both gains ramp alike, so the right one
    // stays the left one's negative through the ramp.
    if (v.surround) {
      v.heldRight = v.gainRight;
      v.gainRight = -v.gainLeft;
    } else {
      v.gainRight = v.heldRight;
    }
    v.rampSurround = v.surround;
  }
  if (v.targetLeft == v.rampTargetLeft && v.targetRight == v.rampTargetRight) return;
  v.rampTargetLeft = v.targetLeft;
  v.rampTargetRight = v.targetRight;
  v.rampFramesLeft = ramp.frames;
}

// A run renderer, and one interpolator's runs by [filter][stereo][ramp].
using RunFn = void (*)(MixVoice&, float*, std::size_t, const SincTable&, float);
using Runs4 = std::array<std::array<std::array<RunFn, 2>, 2>, 2>;

// What a run carries from frame to frame.
struct RunState {
  int64_t delta;  // 32.32 frames per output frame, negative backwards
  int64_t pos;
  float gl;
  float gr;
  FilterHistory hl;
  FilterHistory hr;
  float yl;  // the latest output frame
  float yr;
};

// The cubic run with steady gains and no filter, four frames at a time:
// their four dot products share one transposing sum (added in the order
// CubicDot adds them) and the frames go out as two stereo pairs per store. Returns the frames done; the caller
// renders the rest one by one.
template <bool kFilter, bool kStereo, bool kRamp>
inline std::size_t CubicBulk(const MixVoice& v, RunState& s, float* out, std::size_t n) {
  if constexpr (kFilter || kRamp) {
    return 0;
  } else {
#if defined(__SSE2__)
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
#else
    return 0;
#endif
  }
}

// The run renderers, once with SSE2 (x86-64's baseline) and once for CPUs
// with AVX2 and FMA, where the sinc kernel's eight taps are one vector.
namespace sse2 {
inline float SincDot(const float* w, const float* x) {
#if defined(__SSE2__)
  __m128 m = _mm_add_ps(_mm_mul_ps(_mm_load_ps(w), _mm_loadu_ps(x)), _mm_mul_ps(_mm_load_ps(w + 4), _mm_loadu_ps(x + 4)));
  m = _mm_add_ps(m, _mm_movehl_ps(m, m));
  m = _mm_add_ss(m, _mm_shuffle_ps(m, m, 1));
  return _mm_cvtss_f32(m);
#else
  float sum = 0.0f;
  for (int k = 0; k < kSincTaps; ++k) sum += w[k] * x[k];
  return sum;
#endif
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
#if defined(__SSE2__)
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
#else
    return 0;
#endif
  }
}
#include "mixer_run.inc"
}  // namespace sse2

#if defined(ORVANE_HAVE_AVX2)
ORVANE_AVX2_BEGIN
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
#include "mixer_run.inc"
}  // namespace avx2
ORVANE_AVX2_END
#endif

// Index: [interpolation][filter][stereo][ramp].
using RunTable = std::array<Runs4, 4>;

template <Interpolation I, bool kAvx2>
void FillRuns(RunTable& table) {
  auto& runs = table[static_cast<std::size_t>(I)];
#if defined(ORVANE_HAVE_AVX2)
  if constexpr (kAvx2) {
    avx2::FillRuns<I>(runs);
    return;
  }
#endif
  sse2::FillRuns<I>(runs);
}

RunTable MakeRuns() {
  RunTable table{};
  // The sinc runs gain from the wider vector, the cubic ones from the
  // three-operand forms.
  if (CpuHasAvx2()) {
    FillRuns<Interpolation::kSinc8, true>(table);
    FillRuns<Interpolation::kCubic, true>(table);
  } else {
    FillRuns<Interpolation::kSinc8, false>(table);
    FillRuns<Interpolation::kCubic, false>(table);
  }
  FillRuns<Interpolation::kLinear, false>(table);
  FillRuns<Interpolation::kNone, false>(table);
  return table;
}

const RunTable& Runs() {
  static const RunTable table = MakeRuns();
  return table;
}

// Taps each interpolator reads before and after x[0].
constexpr int TapsBefore(Interpolation i) {
  return i == Interpolation::kSinc8 ? kSincTapsBefore : i == Interpolation::kCubic ? 1 : 0;
}
constexpr int TapsAfter(Interpolation i) {
  return i == Interpolation::kSinc8 ? kSincTapsAfter : i == Interpolation::kCubic ? 2 : i == Interpolation::kLinear ? 1 : 0;
}

// Silent voices are not mixed, but they advance and wrap like audible ones.
void AdvanceSilently(MixVoice& v, std::size_t frames) {
  std::size_t done = 0;
  while (done < frames && v.active) {
    if (!WrapPosition(v)) return;
    const int64_t boundary = v.backwards ? PositionFromFrame(v.loopBegin + 1) - 1 : PositionFromFrame(static_cast<uint32_t>(RegionEnd(v)));
    const int64_t distance = v.backwards ? v.position - boundary : boundary - v.position;
    std::size_t n = FramesUntil(distance, v.step, frames - done);
    if (n == 0) n = 1;
    const int64_t delta = static_cast<int64_t>(v.step) * static_cast<int64_t>(n);
    v.position += v.backwards ? -delta : delta;
    done += n;
  }
}

// Adds a decaying stereo value to `frames` output frames, each frame
// shrinking it by kEndTailDecay first, and leaves in `left`, `right` the
// values of the last frame. Four frames at a time take the decay's powers
// (two chains of products instead of one per frame), which differs from
// frame-by-frame shrinking only by float rounding.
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

// Adds the end tail of a voice that ran out after output frame `from`:
// its last output value, shrinking every frame, up to the block's end, and
// what is left of it to `tail` for the next block.
void AddEndTail(const MixVoice& v, float* out, std::size_t from, std::size_t frames, EndTail* tail) {
  if (tail == nullptr) return;
  float l = v.lastLeft;
  float r = v.lastRight;
  if (l == 0.0f && r == 0.0f) return;
  AddDecay(out + 2 * from, frames - from, l, r);
  tail->left += l;
  tail->right += r;
}

// An edge window: the frames a run near the data's start or its region's
// end reads, gathered by the loop rules so that the run can read them
// straight. It covers at most kEdgeSpan whole positions plus the taps.
constexpr int64_t kEdgeSpan = 16;
constexpr std::size_t kEdgeWindow = kEdgeSpan + kSincTaps;

// Renders up to `n` frames of a voice whose taps reach past the data's start
// or past its region's end (where the loop wraps or the sound holds its last
// frame). Returns the frames rendered: fewer than `n` when the run would
// pass more positions than a window holds.
// `holdStart`: frames before the sample's start read its first frame (the
// cubic's x[-1] at position 0, as IT 2.15 reads it) instead of silence.
std::size_t RenderEdgeRun(MixVoice& v, float* out, std::size_t n, RunFn run, const SincTable& sinc, float share,
                          bool holdStart) {
  const int64_t spanLimit = (kEdgeSpan - 1) * kOne;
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
  const int64_t plainBegin = PlainFramesBegin(v);
  const int64_t plainFrom = std::clamp<int64_t>(plainBegin - first, 0, kWindow);
  const int64_t plainTo = std::clamp<int64_t>(PlainFramesEnd(v) - first, plainFrom, kWindow);
  const auto gather = [&](int64_t j) {
    int64_t frame = NeighbourFrame(v, first + j);
    if (frame < 0 && holdStart && first + j < 0) frame = 0;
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
  v.position -= lowest * kOne;
  run(v, out, n, sinc, share);
  v.position += lowest * kOne;
  v.frames = frames;
  v.framesRight = framesRight;
  return n;
}

void MixVoiceInto(MixVoice& v, float* out, std::size_t frames, const GainRamp& ramp, Interpolation interpolation,
                  const Runs4& runs, EndTail* tail) {
  if (!v.active || v.frames == nullptr) {
    v.active = false;
    return;
  }
  // A loop with no length is neither mixed nor advanced (as in IT); a loop
  // past the data would read outside it. Nor is a voice at frequency 0: IT
  // skips it rather than hold the sample's value at a standstill, and it
  // resumes where it stopped when its pitch comes back.
  if (v.loopMode != LoopMode::kNone && (v.loopEnd <= v.loopBegin || v.loopEnd > v.length)) return;
  if (v.step == 0) return;
  UpdateRamp(v, ramp);
  if (v.rampFramesLeft == 0 && v.gainLeft == 0.0f && v.gainRight == 0.0f) {
    if (v.fadingOut) {
      v.active = false;
      return;
    }
    v.lastLeft = v.lastRight = 0.0f;
    AdvanceSilently(v, frames);
    return;
  }
  const int before = TapsBefore(interpolation);
  const int after = TapsAfter(interpolation);
  const SincTable& sinc = TheSincTable();
  const bool stereo = v.framesRight != nullptr;
  std::size_t done = 0;
  while (done < frames) {
    if (!WrapPosition(v)) {
      AddEndTail(v, out, done, frames, tail);
      return;
    }
    const int64_t whole = v.position >> kPositionFractionBits;
    const std::size_t left = frames - done;
    std::size_t n;
    bool direct;
    // Direct reads need every tap inside the data and, with a loop, before
    // the loop end. Elsewhere a run goes through an edge window until the
    // taps are clear or the position wraps.
    // The distance to the nearest of the run's boundaries.
    int64_t distance;
    if (!v.backwards) {
      const int64_t end = RegionEnd(v);
      const int64_t safeEnd = end - after;
      const int64_t safeBegin = SafeBegin(v, before);
      direct = whole >= safeBegin && whole < safeEnd;
      distance = end * kOne - v.position;
      if (direct) {
        distance = safeEnd * kOne - v.position;
      } else if (whole < safeBegin) {
        distance = std::min(distance, safeBegin * kOne - v.position);
      }
    } else {
      const int64_t safeEnd = int64_t{v.loopEnd} - after;
      const int64_t safeBegin = SafeBegin(v, before);
      direct = whole >= safeBegin && whole < safeEnd;
      distance = v.position - (int64_t{v.loopBegin} + 1) * kOne + 1;
      // The position only falls: a direct run ends before it drops under
      // the taps before, an edge run when it drops under safeEnd.
      if (direct) {
        distance = std::min(distance, v.position - safeBegin * kOne + 1);
      } else if (whole >= safeEnd) {
        distance = std::min(distance, v.position - safeEnd * kOne + 1);
      }
    }
    n = FramesUntil(distance, v.step, left);
    if (n == 0) n = 1;  // a wrapped position always renders at least one frame
    if (v.rampFramesLeft > 0) n = std::min<std::size_t>(n, v.rampFramesLeft);
    const RunFn run = runs[v.filterOn][stereo][v.rampFramesLeft > 0];
    if (direct) {
      run(v, out + 2 * done, n, sinc, ramp.coefficient);
    } else {
      n = RenderEdgeRun(v, out + 2 * done, n, run, sinc, ramp.coefficient, interpolation == Interpolation::kCubic);
    }
    done += n;
    if (v.fadingOut && v.rampFramesLeft == 0 && v.gainLeft == 0.0f && v.gainRight == 0.0f) {
      v.active = false;
      return;
    }
  }
  // A sound that just ran out ends here. A looped position that reached
  // the loop's end is wrapped by the next block, not now: a note off
  // between the two leaves the sustain loop from where it stood, before
  // the wrap, as the reference renders play it.
  if (v.loopMode == LoopMode::kNone && !WrapPosition(v)) AddEndTail(v, out, frames, frames, tail);
}

}  // namespace

uint64_t StepFromFrequency(uint32_t frequency, uint32_t sampleRate) {
  if (sampleRate == 0) return 0;
  // frequency x (2^47 / rate, rounded down) >> 15: at 44.1 kHz the
  // reciprocal is the largest that fits 32 bits, and the step comes out
  // 1.76e-10 short of the exact ratio. Inaudible on usual notes, but a note
  // whose step spans thousands of frames of a short loop lands on other
  // frames after a few hundred output frames; the reference renders of
  // such notes follow this product exactly.
  // The product takes up to 79 bits: its high and low words are shifted
  // apart.
  const uint64_t reciprocal = (uint64_t{1} << 47) / sampleRate;
  const uint64_t low = uint64_t{frequency} * (reciprocal & 0xFFFFFFFFu);
  const uint64_t high = uint64_t{frequency} * (reciprocal >> 32);  // below 2^47
  return (high << 17) + (low >> 15);
}

GainRamp GainRampFor(uint32_t sampleRate) {
  // 1/64 of the gap per frame at 44.1 kHz (a time constant of 1.45 ms),
  // the same time at any rate; after the ramp's frames less than 1e-5 of
  // the gap is left, and the gains land on the targets.
  const double share = std::min(1.0, 44100.0 / (64.0 * std::max<uint32_t>(sampleRate, 1)));
  const double frames = share >= 1.0 ? 1.0 : std::ceil(std::log(1e-5) / std::log(1.0 - share));
  return GainRamp{static_cast<float>(share), static_cast<uint32_t>(frames)};
}

std::size_t MixBlock(MixVoice* voices, std::size_t count, float* out, std::size_t frames, const GainRamp& ramp,
                     Interpolation interpolation, EndTail* tail) {
  const GainRamp safe{ramp.coefficient, std::max<uint32_t>(ramp.frames, 1)};
  const Runs4& runs = Runs()[static_cast<std::size_t>(interpolation)];
  std::size_t stopped = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (!voices[i].active) continue;
    MixVoiceInto(voices[i], out, frames, safe, interpolation, runs, tail);
    if (!voices[i].active) ++stopped;
  }
  return stopped;
}

Mixer::Mixer(uint32_t sampleRate, std::size_t voiceCount)
    : sampleRate_(sampleRate),
      ramp_(GainRampFor(sampleRate)),
      voices_(voiceCount),
      fades_(kFadeVoices) {
  // The run table is chosen here, on the caller's thread, so the first Mix
  // (perhaps on the audio thread) does not.
  Runs();
}

void Mixer::MoveToFade(MixVoice& voice) {
  if (!voice.active) return;
  if (voice.gainLeft == 0.0f && voice.gainRight == 0.0f && voice.rampFramesLeft == 0) return;
  // The oldest tail gives way when all spare voices are busy.
  MixVoice& fade = fades_[nextFade_];
  fadesInUse_ = std::max(fadesInUse_, nextFade_ + 1);
  nextFade_ = (nextFade_ + 1) % fades_.size();
  fade = voice;
  fade.fadingOut = true;
  fade.targetLeft = 0.0f;
  fade.targetRight = 0.0f;
}

void Mixer::StartNote(std::size_t index, const Sample& sample, bool released) {
  MixVoice& v = voices_[index];
  MoveToFade(v);
  const float targetLeft = v.targetLeft;
  const float targetRight = v.targetRight;
  v = MixVoice{};
  v.targetLeft = targetLeft;
  v.targetRight = targetRight;
  if (!sample.HasFrames()) {
    voicesStopped_ = true;
    return;
  }
  voicesInUse_ = std::max(voicesInUse_, index + 1);
  v.frames = sample.Frames();
  v.framesRight = sample.FramesRight();
  v.length = sample.length;
  v.active = true;
  SetLoop(index, sample, released);
}

void Mixer::SwitchSample(std::size_t index, const Sample& sample, bool released) {
  MixVoice& v = voices_[index];
  if (!v.active || !sample.HasFrames()) {
    StartNote(index, sample, released);
    return;
  }
  v.frames = sample.Frames();
  v.framesRight = sample.FramesRight();
  v.length = sample.length;
  v.position = 0;
  v.backwards = false;
  v.wrapped = false;
  v.ended = false;
  SetLoop(index, sample, released);
}

void Mixer::SetLoop(std::size_t index, const Sample& sample, bool released) {
  MixVoice& v = voices_[index];
  if (sample.HasSustainLoop() && !released) {
    v.SetLoopRegion(sample.SustainLoopIsPingPong() ? LoopMode::kPingPong : LoopMode::kForward, sample.susLoopBegin,
                    sample.susLoopEnd);
  } else if (sample.HasLoop()) {
    v.SetLoopRegion(sample.LoopIsPingPong() ? LoopMode::kPingPong : LoopMode::kForward, sample.loopBegin,
                    sample.loopEnd);
  } else {
    v.SetLoopRegion(LoopMode::kNone, 0, 0);
  }
  // Only a ping-pong loop plays backwards; leaving one resumes forward play.
  if (v.loopMode != LoopMode::kPingPong) v.backwards = false;
}

void Mixer::JumpGains(std::size_t index, float left, float right, bool surround) {
  MixVoice& v = voices_[index];
  v.targetLeft = v.rampTargetLeft = v.gainLeft = left;
  v.targetRight = v.rampTargetRight = v.gainRight = right;
  v.surround = v.rampSurround = surround;
  v.rampFramesLeft = 0;
}

void Mixer::CutVoice(std::size_t index) {
  MixVoice& v = voices_[index];
  MoveToFade(v);
  v.active = false;
  voicesStopped_ = true;
}

void Mixer::SetFilter(std::size_t index, uint32_t cutoffK, uint8_t resonance) {
  if (FilterIsOff(cutoffK, resonance)) return;
  MixVoice& v = voices_[index];
  v.filter = ComputeFilterCoefficients(cutoffK, resonance, sampleRate_);
  v.filterOn = true;
}

void Mixer::Reset() {
  for (MixVoice& v : voices_) v = MixVoice{};
  for (MixVoice& v : fades_) v = MixVoice{};
  nextFade_ = 0;
  voicesInUse_ = 0;
  fadesInUse_ = 0;
  voicesStopped_ = true;
  tail_ = EndTail{};
}

void Mixer::Mix(float* out, std::size_t frames) {
  std::fill(out, out + 2 * frames, 0.0f);
  // The tails of sounds that ran out in earlier blocks, all decaying alike.
  if (tail_.left != 0.0f || tail_.right != 0.0f) {
    AddDecay(out, frames, tail_.left, tail_.right);
    // Far below a 16-bit step: let it go before it turns denormal.
    constexpr float kInaudible = 1e-7f;
    if (std::fabs(tail_.left) < kInaudible && std::fabs(tail_.right) < kInaudible) tail_ = EndTail{};
  }
  if (MixBlock(voices_.data(), voicesInUse_, out, frames, ramp_, interpolation_, &tail_) > 0) voicesStopped_ = true;
  MixBlock(fades_.data(), fadesInUse_, out, frames, ramp_, interpolation_, &tail_);
}

}  // namespace audio
