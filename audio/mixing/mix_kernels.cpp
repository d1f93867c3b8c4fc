// Which kernel set runs: the best the CPU has, or the one asked for.

#include "mix_kernels.h"

#include <cstdlib>
#include <cstring>

#include "cpu_features.h"

namespace audio {
namespace {

// Builds one kernel set by letting its file's Fill function write the run table; a set whose file
// was built without its instructions leaves every entry null.
KernelRuns MakeRuns(MixKernel kernel) {
  KernelRuns runs;
  switch (kernel) {
    case MixKernel::kScalar: FillScalarRuns(runs); break;
    case MixKernel::kSse2: FillSse2Runs(runs); break;
    case MixKernel::kAvx2: FillAvx2Runs(runs); break;
  }
  return runs;
}

// Takes the widest set that both this build and the CPU support; scalar always qualifies.
MixKernel BestMixKernel() {
  if (MixKernelAvailable(MixKernel::kAvx2)) return MixKernel::kAvx2;
  if (MixKernelAvailable(MixKernel::kSse2)) return MixKernel::kSse2;
  return MixKernel::kScalar;
}

}  // namespace

bool MixKernelAvailable(MixKernel kernel) {
  switch (kernel) {
    case MixKernel::kScalar: return true;
    case MixKernel::kSse2:
#if defined(__SSE2__)
      return true;
#else
      return false;
#endif
    case MixKernel::kAvx2:
#if defined(ORVANE_HAVE_AVX2) && defined(__SSE2__)
      // Being compiled in is not enough: the running CPU is asked too.
      return CpuHasAvx2();
#else
      return false;
#endif
  }
  return false;
}

const char* MixKernelName(MixKernel kernel) {
  switch (kernel) {
    case MixKernel::kScalar: return "scalar";
    case MixKernel::kSse2: return "sse2";
    case MixKernel::kAvx2: return "avx2";
  }
  return "";
}

MixKernel DefaultMixKernel() {
  // Decided once, on the first call, so later changes to ORVANE_MIX_KERNEL have no effect; an
  // unknown name, or one unavailable here, falls back to BestMixKernel.
  static const MixKernel chosen = [] {
    const char* wanted = std::getenv("ORVANE_MIX_KERNEL");
    if (wanted != nullptr) {
      for (MixKernel k : {MixKernel::kScalar, MixKernel::kSse2, MixKernel::kAvx2}) {
        if (std::strcmp(wanted, MixKernelName(k)) == 0 && MixKernelAvailable(k)) return k;
      }
    }
    return BestMixKernel();
  }();
  return chosen;
}

const KernelRuns& RunsOf(MixKernel kernel) {
  // Built on first use; a Mixer asks for its set when it is made, so the
  // audio thread never builds one.
  static const KernelRuns scalar = MakeRuns(MixKernel::kScalar);
  switch (kernel) {
    case MixKernel::kScalar: return scalar;
    // Each vector set is built only if that kernel is ever asked for.
    case MixKernel::kSse2: {
      static const KernelRuns sse2 = MakeRuns(MixKernel::kSse2);
      return sse2;
    }
    case MixKernel::kAvx2: {
      static const KernelRuns avx2 = MakeRuns(MixKernel::kAvx2);
      return avx2;
    }
  }
  return scalar;
}

}  // namespace audio
