#pragma once

// Which vector extensions the running CPU has, for the code paths compiled
// for more than x86-64's baseline and chosen at run time.

namespace audio {

// AVX2 with FMA and BMI2 (every CPU that has AVX2 in practice).
inline bool CpuHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && __builtin_cpu_supports("bmi2");
  }();
  return has;
#else
  return false;
#endif
}

}  // namespace audio

// Brackets code compiled for AVX2 with FMA and BMI2 (ORVANE_HAVE_AVX2 set),
// which the caller runs only when CpuHasAvx2().
#if defined(__x86_64__) || defined(__i386__)
#define ORVANE_HAVE_AVX2 1
#if defined(__clang__)
#define ORVANE_AVX2_BEGIN \
  _Pragma("clang attribute push(__attribute__((target(\"avx2,fma,bmi2\"))), apply_to = function)")
#define ORVANE_AVX2_END _Pragma("clang attribute pop")
#else
#define ORVANE_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2,fma,bmi2\")")
#define ORVANE_AVX2_END _Pragma("GCC pop_options")
#endif
#endif
