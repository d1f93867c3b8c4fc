// The note rule and every row of the effect table.

#include <gtest/gtest.h>

#include "psm_effects.h"

namespace {

// The expected values take the high nibble as the octave. So 0x25 gives 2 × 12 + 5 + 12 = 41, and
// 0x8B gives 8 × 12 + 11 + 12 = 119. From 0x8C up to 254 the table expects 128, and 255 stays 255.
TEST(NoteRuleTest, Table) {
  struct Case { uint8_t psm, it; };
  const Case cases[] = {
      {0x00, 12},  {0x01, 13},  {0x0B, 23},  {0x10, 24},  {0x25, 41},   {0x8B, 119},
      {0x0F, 27},  // a low nibble above 11 is added as it stands
      {0x8C, 128}, {139, 119},  {140, 128},  {200, 128},  {254, 128},   {255, 255},
  };
  for (const Case& c : cases) EXPECT_EQ(psm::ConvertNote(c.psm), c.it) << "note " << int(c.psm);
}

// code and param are the PSM input; command and itParam are the expected IT output.
struct EffectCase {
  uint8_t code, param, command, itParam;
};

TEST(EffectTableTest, EveryRow) {
  // Rows come in pairs across each range edge. Code 22 becomes command 19 only for 0x30 to 0x3E
  // and 0x60 to 0x7E, while 0x2F, 0x3F, 0x40 and 0x7F come back as code 22 with the parameter
  // unchanged. Several codes halve the parameter, as code 12 turns 0xFF into 0x7F.
  const EffectCase cases[] = {
      {1, 0x03, 4, 0x3F},   {1, 0x1A, 4, 0xAF},  // 8-bit shift drops the high nibble
      {2, 0x05, 4, 0x50},   {3, 0x27, 4, 0xF7},   {4, 0x0C, 4, 0x0C},
      {11, 0x21, 6, 0x10},  {12, 0xFF, 6, 0x7F},  {13, 0x08, 5, 0x04},  {14, 0x03, 5, 0x01},
      {15, 0x40, 7, 0x40},
      {16, 3, 12, 8},       {16, 4, 12, 0},       {17, 0x7F, 12, 0x30}, {17, 0x21, 12, 0x10},
      {19, 0x91, 19, 0x91}, {21, 0x48, 8, 0x48},
      {22, 0x30, 19, 0x30}, {22, 0x3E, 19, 0x3E}, {22, 0x3F, 22, 0x3F}, {22, 0x2F, 22, 0x2F},
      {22, 0x60, 19, 0x60}, {22, 0x7E, 19, 0x7E}, {22, 0x7F, 22, 0x7F}, {22, 0x40, 22, 0x40},
      {23, 0x7F, 11, 0x30}, {24, 5, 11, 8},       {24, 6, 11, 0},
      {31, 0x44, 18, 0x44}, {42, 0x36, 17, 0x06},
      {43, 0xC0, 19, 0xC0}, {43, 0xCF, 19, 0xCF}, {43, 0xD0, 43, 0xD0}, {43, 0xBF, 43, 0xBF},
      {44, 0xD0, 19, 0xD0}, {44, 0xDF, 19, 0xDF}, {44, 0xE0, 44, 0xE0}, {44, 0xCF, 44, 0xCF},
      {45, 0x80, 15, 0x80}, {52, 0x10, 3, 0x10},
      {53, 0xB0, 19, 0xB0}, {53, 0xBE, 19, 0xBE}, {53, 0xBF, 53, 0xBF}, {53, 0xAF, 53, 0xAF},
      {54, 0xE0, 19, 0xE0}, {54, 0xFE, 19, 0xFE}, {54, 0xFF, 54, 0xFF}, {54, 0xDF, 54, 0xDF},
      {61, 0x04, 1, 0x04},  {62, 0x96, 20, 0x96}, {71, 0x37, 10, 0x37},
      {72, 0x20, 19, 0x20}, {72, 0x2F, 19, 0x2F}, {72, 0x60, 19, 0x60}, {72, 0x6F, 19, 0x6F},
      {72, 0xA0, 19, 0xA0}, {72, 0xAF, 19, 0xAF}, {72, 0x1F, 72, 0x1F}, {72, 0x30, 72, 0x30},
      {72, 0x70, 72, 0x70}, {72, 0xB0, 72, 0xB0},
      // Codes without a row pass through untouched.
      {0, 0x12, 0, 0x12},   {5, 0x20, 5, 0x20},   {18, 1, 18, 1},       {255, 0xFF, 255, 0xFF},
  };
  for (const EffectCase& c : cases) {
    // Both fields are compared, and each failure message names the input pair so the failing row
    // can be found in the table.
    const psm::ItEffect e = psm::ConvertEffect(c.code, c.param);
    EXPECT_EQ(e.command, c.command) << "code " << int(c.code) << " param " << int(c.param);
    EXPECT_EQ(e.param, c.itParam) << "code " << int(c.code) << " param " << int(c.param);
  }
}

}  // namespace
