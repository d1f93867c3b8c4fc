#include "sinc_kernel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <cstdio>

namespace audio {
namespace {

constexpr double kPi = 3.14159265358979323846;

// EXPERIMENT knobs (ORVANE_SINC="window beta cutscale downmode norm")
struct Params {
  int window = 0;  // 0 lanczos, 1 hann, 2 blackman, 3 kaiser, 4 blackman-harris, 5 none
  double beta = 8.0;
  double cutScale = 1.0;
  int downMode = 1;  // 0 none, 1 fc = 1/step
  int normalise = 1;
};

Params ReadParams() {
  Params p;
  if (const char* e = std::getenv("ORVANE_SINC")) {
    std::sscanf(e, "%d %lf %lf %d %d", &p.window, &p.beta, &p.cutScale, &p.downMode, &p.normalise);
  }
  return p;
}

const Params& P() {
  static const Params p = ReadParams();
  return p;
}

double BesselI0(double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2.0 * k)) * (x / (2.0 * k));
    sum += term;
  }
  return sum;
}

double Window(double x) {  // x in [-1, 1]
  const Params& p = P();
  if (std::fabs(x) >= 1.0) return 0.0;
  switch (p.window) {
    case 0: return x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
    case 1: return 0.5 + 0.5 * std::cos(kPi * x);
    case 2: return 0.42 + 0.5 * std::cos(kPi * x) + 0.08 * std::cos(2 * kPi * x);
    case 3: return BesselI0(p.beta * std::sqrt(1.0 - x * x)) / BesselI0(p.beta);
    case 4: return 0.35875 + 0.48829 * std::cos(kPi * x) + 0.14128 * std::cos(2 * kPi * x) + 0.01168 * std::cos(3 * kPi * x);
    default: return 1.0;
  }
}

constexpr int kDownTables = 64;
constexpr double kDownPerTable = 1.0 / 16.0;

struct Bank {
  SincTable tables[kDownTables + 1];
};

void Fill(SincTable& table, double cutoff) {
  for (std::size_t phase = 0; phase < SincTable::kPhases; ++phase) {
    const double t = static_cast<double>(phase) / SincTable::kPhases;
    double w[kSincTaps];
    double sum = 0.0;
    for (int k = 0; k < kSincTaps; ++k) {
      w[k] = SincTap(static_cast<double>(k - kSincTapsBefore) - t, cutoff);
      sum += w[k];
    }
    float* row = table.Row(phase);
    for (int k = 0; k < kSincTaps; ++k) row[k] = static_cast<float>(P().normalise ? w[k] / sum : w[k]);
  }
}

const Bank& TheBank() {
  static const std::unique_ptr<Bank> bank = [] {
    auto b = std::make_unique<Bank>();
    Fill(b->tables[0], P().cutScale);
    for (int i = 1; i <= kDownTables; ++i) Fill(b->tables[i], P().cutScale / (1.0 + i * kDownPerTable));
    return b;
  }();
  return *bank;
}

}  // namespace

double SincTap(double distance, double cutoff) {
  const double x = distance * cutoff;
  // Whole-frame distances at full band are exact zeros, so a position on a
  // frame reads that frame alone.
  if (cutoff == 1.0 && x != 0.0 && x == std::floor(x)) return 0.0;
  const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
  return cutoff * sinc * Window(distance / 4.0);
}

const SincTable& SincTableForStep(uint64_t step) {
  const Bank& bank = TheBank();
  constexpr uint64_t kOne = uint64_t{1} << 32;
  if (P().downMode == 0 || step <= kOne) return bank.tables[0];
  const double over = static_cast<double>(step - kOne) / static_cast<double>(kOne);
  int index = static_cast<int>(std::lround(over / kDownPerTable));
  if (index > kDownTables) index = kDownTables;
  return bank.tables[index];
}

}  // namespace audio
