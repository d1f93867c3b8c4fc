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

// IT's data block around the coarse slide tables, as its slides past their
// 257 entries read it (a pitch envelope node beyond +-32 asks for up to 1024
// coarse steps). Offsets are bytes from the start of the up table:
//   -576  down table, 257 words
//    -32  fine down table, 16 words (ending where the up table starts)
//      0  up table, 257 dwords
//   1056  fine up table, 16 dwords (ending where the waveforms start)
//   1120  sine, ramp-down and square waveforms, 256 signed bytes each
//   1888  note pitch table, 120 dwords
// The reference renders play exactly these bytes wherever it was measured
// (a down slide of 2048 units reads the low word of up entry 112, one of
// 4096 the ramp's bytes 96 and 97, an up slide of 2048 note 40; a down slide
// of 1100 units fine down entry 3 and one of 1116 its typed entry 7, an up
// slide of 1108 fine up entry 13 and one of 1100 entry 11).
//
// The rest is not known byte for byte. The gaps inside the block (30 bytes
// after the down table, 28 after the up table) hold zeros: a down slide of
// 804 steps (the word at byte 1032 of the up table) plays that tick at
// frequency 0 in the reference, and with zeros there the song agrees at
// 53 dB. Past the note table lies text. Two words of it were measured from
// where the reference's positions land in a short loop, over several ticks
// whose auto-vibrato scales the factor differently (which leaves a single
// candidate): byte 2720 (up 680 steps) reads " in ", to the last byte
// (0x1E to 0x3A play alike), and byte 3072 (up 768 steps) reads a letter
// and three spaces ("w   " here: 'p' to 0xC8 play alike). Everything else
// there reads as spaces, text's commonest byte. Such factors are about
// 8000 times the note's frequency, so a high note goes past the mixer's
// limit and stops, as the reference renders show.
struct SlideMemory {
  static constexpr int kDown = 0;
  static constexpr int kFineDown = 576 - 32;
  static constexpr int kUp = 576;
  static constexpr int kFineUp = kUp + 1056;
  static constexpr int kWaves = kUp + 1120;
  static constexpr int kNotes = kUp + 1888;
  static constexpr int kText = kNotes + 120 * 4;
  // The furthest a slide reads: a pitch envelope node of 127, 1016 steps.
  static constexpr int kEnd = kUp + 4 * 1024;
  std::array<uint8_t, kEnd> bytes{};  // the gaps stay zero

  void Put(int at, uint32_t value, int width) {
    for (int b = 0; b < width; ++b) {
      bytes[static_cast<std::size_t>(at + b)] = static_cast<uint8_t>(value >> (8 * b));
    }
  }
  void PutText(int at, const char (&text)[5]) {
    for (int b = 0; b < 4; ++b) bytes[static_cast<std::size_t>(at + b)] = static_cast<uint8_t>(text[b]);
  }
  // The little-endian value of `width` bytes at `at`; past the block every
  // byte reads as a space.
  uint32_t Read(int64_t at, int width) const {
    uint32_t value = 0;
    for (int b = 0; b < width; ++b) {
      const int64_t i = at + b;
      const uint32_t byte = i < kEnd ? bytes[static_cast<std::size_t>(i)] : uint32_t{' '};
      value |= byte << (8 * b);
    }
    return value;
  }
};

SlideMemory BuildSlideMemory() {
  const SlideTables& t = Tables();
  SlideMemory m;
  for (int i = 0; i < 257; ++i) m.Put(SlideMemory::kDown + 2 * i, t.down[i], 2);
  for (int i = 0; i < 16; ++i) m.Put(SlideMemory::kFineDown + 2 * i, t.fineDown[i], 2);
  for (int i = 0; i < 257; ++i) m.Put(SlideMemory::kUp + 4 * i, t.up[i], 4);
  for (int i = 0; i < 16; ++i) m.Put(SlideMemory::kFineUp + 4 * i, t.fineUp[i], 4);
  for (int i = 0; i < 256; ++i) {
    const auto position = static_cast<uint8_t>(i);
    for (int w = 0; w < 3; ++w) {
      m.Put(SlideMemory::kWaves + 256 * w + i, static_cast<uint8_t>(WaveformValue(static_cast<uint8_t>(w), position)), 1);
    }
  }
  for (int n = 0; n < 120; ++n) m.Put(SlideMemory::kNotes + 4 * n, t.pitch[n], 4);
  std::fill(m.bytes.begin() + SlideMemory::kText, m.bytes.end(), static_cast<uint8_t>(' '));
  m.PutText(SlideMemory::kUp + 2720, " in ");
  m.PutText(SlideMemory::kUp + 3072, "w   ");
  return m;
}

const SlideMemory& Memory() {
  static const SlideMemory memory = BuildSlideMemory();
  return memory;
}

// Coarse factors: entry `index` of the up (dwords) or down (words) table,
// read on into the memory that follows as IT does.
uint32_t CoarseUp(int32_t index) {
  if (index <= 256) return Tables().up[index];
  return Memory().Read(SlideMemory::kUp + 4 * int64_t{index}, 4);
}

uint32_t CoarseDown(int32_t index) {
  if (index <= 256) return Tables().down[index];
  return Memory().Read(SlideMemory::kDown + 2 * int64_t{index}, 2);
}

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
