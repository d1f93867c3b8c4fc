#include "sinc_kernel.h"

#include <cmath>

namespace audio {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kKaiserBeta = 9.5;
constexpr double kHalfWidth = 4.0;  // frames

// Modified Bessel function of the first kind, order 0 (power series).
double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

}  // namespace

double SincTap(double distance) {
  const double u = distance / kHalfWidth;
  if (std::fabs(u) >= 1.0) return 0.0;
  // Whole-frame distances are exact zeros, so a position on a frame reads
  // that frame alone.
  if (distance == 0.0) return 1.0;
  if (distance == std::floor(distance)) return 0.0;
  const double sinc = std::sin(kPi * distance) / (kPi * distance);
  return sinc * BesselI0(kKaiserBeta * std::sqrt(1.0 - u * u)) / BesselI0(kKaiserBeta);
}

void ComputeSincRow(std::size_t phase, float row[kSincTaps]) {
  const double t = static_cast<double>(phase) / SincTable::kPhases;
  double w[kSincTaps];
  double sum = 0.0;
  for (int k = 0; k < kSincTaps; ++k) {
    w[k] = SincTap(static_cast<double>(k - kSincTapsBefore) - t);
    sum += w[k];
  }
  for (int k = 0; k < kSincTaps; ++k) row[k] = static_cast<float>(w[k] / sum);
}

}  // namespace audio
