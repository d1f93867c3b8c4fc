// Size rule, block order, offsets and sample placement of assembled images,
// and what a failed assembly leaves behind.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "image_parts_fixture.h"
#include "it_image.h"
#include "it_reader.h"

namespace {

// Turns a case label into a test name by replacing each character that is not a letter or digit
// with an underscore, because gtest parameter names accept only those characters.
std::string TestName(const char* label) {
  std::string name = label;
  for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

struct LayoutCase {
  const char* label;
  PartsDescription parts;
};

// Computes the expected image size on its own terms. It counts 192 header bytes, one byte per
// order, a 4-byte offset per instrument, sample and pattern, 554 bytes per instrument, 80 per
// sample header, 8 plus the packed bytes per pattern, and one or two bytes per sample point.
// Example: 3 orders, samples of 10 and 20 points and one 5-byte pattern give 192+3+12+160+13+30 =
// 410.
uint64_t SizeRule(const PartsDescription& d) {
  uint64_t size = 192 + d.ordNum + 4ull * (d.instruments + d.sampleLengths.size() + d.packedLengths.size()) +
                  554ull * d.instruments + 80ull * d.sampleLengths.size();
  for (uint16_t p : d.packedLengths) size += 8 + p;
  for (std::size_t s = 0; s < d.sampleLengths.size(); ++s) {
    const bool wide = s < d.sixteenBit.size() && d.sixteenBit[s];
    size += uint64_t{d.sampleLengths[s]} * (wide ? 2 : 1);
  }
  return size;
}

class LayoutTest : public testing::TestWithParam<LayoutCase> {};

// The size from ComputeImageSize, the assembled size and SizeRule must all agree. CheckItLayout
// returns an empty string when it finds nothing wrong.
TEST_P(LayoutTest, FollowsSizeRuleAndBlockOrder) {
  ImagePartsFixture fixture(GetParam().parts);
  itimage::ModuleImage image;
  uint64_t computed = 0;
  ASSERT_TRUE(itimage::ComputeImageSize(fixture.Parts(), &computed));
  ASSERT_EQ(image.Assemble(fixture.Parts()), itimage::AssembleResult::kOk);
  EXPECT_EQ(computed, SizeRule(GetParam().parts));
  EXPECT_EQ(image.size(), computed);
  EXPECT_EQ(fixtures::CheckItLayout(image.data(), image.size()), "");

  fixtures::ItImage parsed;
  ASSERT_TRUE(fixtures::ParseItImage(image.data(), image.size(), &parsed, nullptr));
  // Each sample's bytes read back from the image must equal the data the fixture made for it.
  for (std::size_t s = 0; s < fixture.samples.size(); ++s) {
    EXPECT_EQ(parsed.samples[s].data, fixture.data[s]) << "sample " << s;
    // The record carries the pointer it was given, so callers can read it back.
    EXPECT_EQ(fixture.samples[s].samplePointer, parsed.samples[s].samplePointer);
  }
  // Each pattern is compared by its packed bytes and by the 64 rows the fixture gives every slot.
  for (std::size_t p = 0; p < parsed.patterns.size(); ++p) {
    const auto& slot = fixture.patterns[p];
    EXPECT_EQ(parsed.patterns[p].data,
              std::vector<uint8_t>(slot.data, slot.data + slot.packedLength));
    EXPECT_EQ(parsed.patterns[p].rows, 64);
  }
}

// The cases range from a bare order list up to full tables of 256 orders, 99 instruments, 99
// one-point samples and 200 patterns.
INSTANTIATE_TEST_SUITE_P(
    Images, LayoutTest,
    testing::Values(
        LayoutCase{"order list only", {1, 0, {}, {}, {}}},
        LayoutCase{"no instruments: sample table follows the orders", {3, 0, {10, 20}, {}, {5}}},
        LayoutCase{"empty sample takes no data and keeps pointer 0", {2, 0, {100, 0, 50}, {}, {5, 7}}},
        LayoutCase{"16-bit sample of 1000 points takes 2000 bytes", {2, 0, {1000, 3}, {true}, {5}}},
        LayoutCase{"instruments before the sample headers", {4, 3, {16, 16}, {}, {12, 2, 9}}},
        LayoutCase{"patterns only: image ends after the last block", {2, 0, {0}, {}, {65535}}},
        LayoutCase{"full tables", {256, 99, std::vector<uint32_t>(99, 1), {}, std::vector<uint16_t>(200, 2)}}),
    [](const testing::TestParamInfo<LayoutCase>& p) { return TestName(p.param.label); });

// Assembles the same samples with and without an empty one between them, to show that the empty
// sample adds no data bytes.
TEST(LayoutTest, EmptySampleDoesNotMoveTheNextOnesData) {
  ImagePartsFixture withEmpty({2, 0, {100, 0, 50}, {}, {5}});
  ImagePartsFixture without({2, 0, {100, 50}, {}, {5}});
  itimage::ModuleImage a, b;
  ASSERT_EQ(a.Assemble(withEmpty.Parts()), itimage::AssembleResult::kOk);
  ASSERT_EQ(b.Assemble(without.Parts()), itimage::AssembleResult::kOk);
  // The empty sample has no data, so its pointer stays 0.
  EXPECT_EQ(withEmpty.samples[1].samplePointer, 0u);
  // One more header (80) and one more table entry (4) push it along, nothing else.
  EXPECT_EQ(withEmpty.samples[2].samplePointer, without.samples[1].samplePointer + 84);
}

// Each case breaks one capacity; the previous image must survive untouched.
struct RefusalCase {
  const char* label;
  // Changes a good fixture so that its parts break exactly one capacity.
  void (*spoil)(ImagePartsFixture&);
  itimage::AssembleResult expected;
};

class RefusalTest : public testing::TestWithParam<RefusalCase> {};

// First assembles a good image, then checks that a refused assembly keeps the same buffer pointer,
// the same size and the same bytes.
TEST_P(RefusalTest, LeavesThePreviousImage) {
  ImagePartsFixture good({2, 0, {10}, {}, {4}});
  itimage::ModuleImage image;
  ASSERT_EQ(image.Assemble(good.Parts()), itimage::AssembleResult::kOk);
  const std::vector<uint8_t> before(image.data(), image.data() + image.size());
  const uint8_t* pointer = image.data();

  ImagePartsFixture bad({2, 0, {10}, {}, {4}});
  GetParam().spoil(bad);
  EXPECT_EQ(image.Assemble(bad.Parts()), GetParam().expected);
  EXPECT_EQ(image.data(), pointer);
  ASSERT_EQ(image.size(), before.size());
  EXPECT_EQ(std::memcmp(image.data(), before.data(), before.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, RefusalTest,
    testing::Values(
        RefusalCase{"orders", [](ImagePartsFixture& f) { f.header.song.ordNum = 257; },
                    itimage::AssembleResult::kOverCapacity},
        RefusalCase{"instruments", [](ImagePartsFixture& f) {
                      // The vector and insNum are both raised to 100, so the parts really point at
                      // 100 records.
                      f.instruments.resize(100);
                      f.header.song.insNum = 100;
                    }, itimage::AssembleResult::kOverCapacity},
        RefusalCase{"samples", [](ImagePartsFixture& f) { f.header.song.smpNum = 100; },
                    itimage::AssembleResult::kOverCapacity},
        RefusalCase{"patterns", [](ImagePartsFixture& f) { f.header.song.patNum = 201; },
                    itimage::AssembleResult::kOverCapacity},
        RefusalCase{"missing sample data", [](ImagePartsFixture& f) { f.pointers[0] = nullptr; },
                    itimage::AssembleResult::kOverCapacity},
        RefusalCase{"over 32 bits", [](ImagePartsFixture& f) {
                      // A length of 0x90000000 points at two bytes each is 0x120000000 bytes,
                      // which does not fit in 32 bits. This case therefore expects kTooLarge
                      // rather than kOverCapacity.
                      f.samples[0].flags = 0x03;
                      f.samples[0].length = 0x90000000u;  // 4.5 GB of 16-bit data
                    }, itimage::AssembleResult::kTooLarge}),
    [](const testing::TestParamInfo<RefusalCase>& p) { return TestName(p.param.label); });

TEST(LayoutTest, FailedAllocationLeavesThePreviousImage) {
  // Static, so the lambda can read and the test can flip it without a capture.
  static bool fail = false;
  itimage::ModuleImage image([](std::size_t size) -> uint8_t* {
    return fail ? nullptr : itimage::AllocateImageBuffer(size);
  });
  ImagePartsFixture fixture({2, 0, {10}, {}, {4}});
  ASSERT_EQ(image.Assemble(fixture.Parts()), itimage::AssembleResult::kOk);
  const uint8_t* pointer = image.data();
  const uint32_t size = image.size();
  fail = true;
  // This image needs more bytes than the first one. With the allocator returning null, Assemble
  // must report kOutOfMemory and keep the old buffer and size.
  ImagePartsFixture bigger({2, 0, {1000}, {}, {4, 4}});
  EXPECT_EQ(image.Assemble(bigger.Parts()), itimage::AssembleResult::kOutOfMemory);
  EXPECT_EQ(image.data(), pointer);
  EXPECT_EQ(image.size(), size);
  // Resets the static so it does not stay set after this test.
  fail = false;
}

// A default-constructed image holds no buffer, with null data and size 0.
TEST(LayoutTest, NewImageStartsEmpty) {
  itimage::ModuleImage image;
  EXPECT_TRUE(image.empty());
  EXPECT_EQ(image.data(), nullptr);
  EXPECT_EQ(image.size(), 0u);
}

}  // namespace
