// The scalar kernels: plain C++ for CPUs without the vector sets, and the
// yardstick the others are tested against.

#include "cubic_weights.h"
#include "mix_kernels.h"

namespace audio {
namespace scalar {

inline float SincDot(const float* w, const float* x) {
  float sum = 0.0f;
  for (int k = 0; k < kSincTaps; ++k) sum += w[k] * x[k];
  return sum;
}

inline float CubicDot(const float* w, const float* x) { return w[0] * x[0] + w[1] * x[1] + w[2] * x[2] + w[3] * x[3]; }

// No bulk paths: every frame goes through the run's own loop.
template <bool kFilter, bool kStereo, bool kRamp>
inline std::size_t SincBulk(const MixVoice&, RunState&, float*, std::size_t, const SincTable&, float) {
  return 0;
}
template <bool kFilter, bool kStereo, bool kRamp>
inline std::size_t CubicBulk(const MixVoice&, RunState&, float*, std::size_t) {
  return 0;
}

#include "render_run.inc"
}  // namespace scalar

void FillScalarRuns(KernelRuns& runs) {
  scalar::FillRuns<Interpolation::kSinc8>(runs);
  scalar::FillRuns<Interpolation::kCubic>(runs);
  scalar::FillRuns<Interpolation::kLinear>(runs);
  scalar::FillRuns<Interpolation::kNone>(runs);
}

}  // namespace audio
