#pragma once

// The kernels: the inner loops that resample one voice over a run of output
// frames, once per instruction set. Each set renders the same samples up to
// float rounding (the order of the sums differs); the mixer takes the best
// one the CPU runs unless told otherwise.

#include <array>
#include <cstddef>
#include <cstdint>

#include "interpolation.h"
#include "mix_voice.h"
#include "sinc_kernel.h"

namespace audio {

enum class MixKernel : uint8_t {
  kScalar,  // plain C++, the kernels of CPUs without the vector sets below
  kSse2,    // x86-64's baseline
  kAvx2,    // AVX2 with FMA and BMI2: the sinc's eight taps are one vector
};

// Whether this build has `kernel` and the running CPU can run it.
bool MixKernelAvailable(MixKernel kernel);
// The kernel mixers start with: the environment variable
// ORVANE_MIX_KERNEL (scalar, sse2 or avx2) where it names an available one,
// else the best available.
MixKernel DefaultMixKernel();
const char* MixKernelName(MixKernel kernel);

// A run renderer: renders `n` frames of voice `v` into `out`, reading every
// tap straight from the voice's frames (the caller made sure the run stays
// clear of the data's start and the region's end, or put an edge window in
// place); a running ramp closes `rampShare` of the gap every frame.
using RunFn = void (*)(MixVoice& v, float* out, std::size_t n, const SincTable& sinc, float rampShare);

// One kernel set's run renderers, by [interpolation][filter][stereo][ramp].
struct KernelRuns {
  std::array<std::array<std::array<std::array<RunFn, 2>, 2>, 2>, 4> run{};

  RunFn For(Interpolation interpolation, bool filter, bool stereo, bool ramp) const {
    return run[static_cast<std::size_t>(interpolation)][filter][stereo][ramp];
  }
};

// The run renderers of `kernel`, which must be available.
const KernelRuns& RunsOf(MixKernel kernel);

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

// Each instruction set's file fills the runs it has.
void FillScalarRuns(KernelRuns& runs);
void FillSse2Runs(KernelRuns& runs);
void FillAvx2Runs(KernelRuns& runs);

}  // namespace audio
