#include "pitch_tables.h"

#include <algorithm>
#include <array>

namespace audio {
namespace {

struct SlideTables {
  std::array<uint32_t, 120> pitch{};
  std::array<uint32_t, 16> fineUp{};
  std::array<uint32_t, 257> up{};
  std::array<uint32_t, 16> fineDown{};
  std::array<uint32_t, 257> down{};
  std::array<int8_t, 256> sine{};
};

// exp2 and sin as constant expressions, so the tables are built at compile
// time: power series in long double, well inside a 16.16 value's rounding.
constexpr long double kLn2 = 0.693147180559945309417232121458176568L;
constexpr long double kPi = 3.141592653589793238462643383279502884L;

constexpr long double Exp2(long double x) {
  int whole = static_cast<int>(x);
  if (x < whole) --whole;
  const long double y = (x - whole) * kLn2;  // 2^x = 2^whole * e^y, 0 <= y < ln 2
  long double term = 1.0L, sum = 1.0L;
  for (int k = 1; k < 30; ++k) {
    term *= y / k;
    sum += term;
  }
  for (; whole > 0; --whole) sum *= 2;
  for (; whole < 0; ++whole) sum /= 2;
  return sum;
}

constexpr long double Sin(long double x) {
  if (x > kPi) x -= 2 * kPi;  // into -pi..pi, where the series converges fast
  long double term = x, sum = x;
  for (int k = 1; k < 30; ++k) {
    term *= -x * x / ((2 * k) * (2 * k + 1));
    sum += term;
  }
  return sum;
}

// Rounded half away from zero, as std::lround.
constexpr int64_t RoundToInt(long double value) {
  return value < 0 ? -static_cast<int64_t>(-value + 0.5L) : static_cast<int64_t>(value + 0.5L);
}

constexpr uint32_t Round16(long double exponent) {
  return static_cast<uint32_t>(RoundToInt(65536.0L * Exp2(exponent)));
}

constexpr SlideTables BuildTables() {
  SlideTables t;
  for (int n = 0; n < 120; ++n) t.pitch[n] = Round16((n - 60) / 12.0L);
  for (int i = 0; i < 16; ++i) {
    t.fineUp[i] = Round16(i / 768.0L);
    t.fineDown[i] = std::min<uint32_t>(65535, Round16(-i / 768.0L));
  }
  for (int i = 0; i < 257; ++i) {
    t.up[i] = Round16(i / 192.0L);
    t.down[i] = std::min<uint32_t>(65535, Round16(-i / 192.0L));
  }
  // The tracker's own tables carry these typing errors; songs were tuned by ear
  // against them, so they are kept.
  t.up[21] = 70693; t.up[35] = 73563; t.up[108] = 96784;
  t.up[152] = 113453; t.up[201] = 135399; t.up[243] = 156569;
  t.fineDown[7] = 65359; t.fineDown[11] = 64888; t.fineDown[15] = 64645;
  t.down[85] = 48128; t.down[132] = 40639; t.down[133] = 40566;
  t.down[135] = 40253; t.down[214] = 30226;
  for (int i = 0; i < 256; ++i) t.sine[i] = static_cast<int8_t>(RoundToInt(64.0L * Sin(2 * kPi * i / 256)));
  return t;
}

constexpr SlideTables kTables = BuildTables();

const SlideTables& Tables() { return kTables; }

// Coarse factors. A slide beyond the 257 entries (a pitch envelope node
// beyond +-32 asks for up to 1016 coarse steps) would make IT read past its
// tables into whatever memory follows them, which is no rule of the tracker.
// Such a slide reads the table's last entry: four thirds of an octave up
// or down, the most the tables hold.
uint32_t CoarseUp(int32_t index) { return Tables().up[static_cast<std::size_t>(std::min(index, 256))]; }

uint32_t CoarseDown(int32_t index) { return Tables().down[static_cast<std::size_t>(std::min(index, 256))]; }

constexpr uint64_t kPeriodBase = 14317456;  // 1712 * 8363

}  // namespace

uint32_t NotePitch(uint8_t note) { return Tables().pitch[note < 120 ? note : 119]; }

uint32_t NoteFrequency(uint32_t c5Speed, uint8_t note) {
  return static_cast<uint32_t>((uint64_t{c5Speed} * NotePitch(note)) >> 16);
}

uint32_t LinearSlide(uint32_t frequency, int32_t v) {
  const SlideTables& t = Tables();
  uint32_t factor;
  if (v >= 0) {
    factor = v <= 15 ? t.fineUp[v] : CoarseUp(v >> 2);
  } else {
    const int32_t d = -v;
    factor = d <= 15 ? t.fineDown[d] : CoarseDown(d >> 2);
  }
  const uint64_t product = (uint64_t{frequency} * factor) >> 16;
  return product > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(product);
}

bool AmigaSlide(uint32_t& frequency, int32_t v) {
  if (v == 0) return true;
  const uint64_t f = frequency;
  const uint64_t fv = f * static_cast<uint64_t>(v > 0 ? v : -v);
  if (fv > 0xFFFFFFFFu) return false;
  uint64_t numerator = f * kPeriodBase;
  uint64_t divisor;
  if (v > 0) {
    if (fv >= kPeriodBase) return false;
    divisor = kPeriodBase - fv;
  } else {
    divisor = kPeriodBase + fv;
    // The replayer divides by a 32-bit divisor: both sides lose the same bits.
    while (divisor > 0xFFFFFFFFu) {
      divisor >>= 1;
      numerator >>= 1;
    }
  }
  const uint64_t quotient = numerator / divisor;
  if (quotient > 0xFFFFFFFFu) return false;
  frequency = static_cast<uint32_t>(quotient);
  return true;
}

int8_t WaveformValue(uint8_t waveform, uint8_t position) {
  switch (waveform) {
    case 1: return static_cast<int8_t>((128 - position) >> 1);
    case 2: return position < 128 ? 64 : 0;
    default: return Tables().sine[position];
  }
}

}  // namespace audio
