// Zero pages: the slots read as their zero default state, keep what is
// written, and only the pages written take memory.

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include "it_image.h"
#include "zero_pages.h"

namespace {

// Pages of [data, data + bytes) that are resident, by the kernel's count.
std::size_t ResidentPages(const void* data, std::size_t bytes) {
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident((bytes + page - 1) / page);
  if (mincore(const_cast<void*>(data), bytes, resident.data()) != 0) return SIZE_MAX;
  std::size_t count = 0;
  for (unsigned char r : resident) count += r & 1;
  return count;
}

TEST(ZeroPages, SlotsReadAsDefaultAndOnlyWrittenPagesTakeMemory) {
  itimage::ZeroPageArray<itimage::PatternSlot, 64> slots;
  ASSERT_TRUE(slots.ok());
  const std::size_t bytes = sizeof(itimage::PatternSlot) * slots.size();
  EXPECT_EQ(ResidentPages(slots.data(), bytes), 0u);

  slots[9].packedLength = 3;
  slots[9].data[0] = 0xAB;
  // One page holds slot 9's head and first data byte.
  EXPECT_EQ(ResidentPages(slots.data(), bytes), 1u);

  for (const itimage::PatternSlot& slot : slots) {
    if (&slot == &slots[9]) continue;
    EXPECT_EQ(slot.packedLength, 0);
    EXPECT_EQ(slot.rows, 0);
    EXPECT_EQ(slot.reserved, 0u);
  }
  EXPECT_EQ(slots[9].packedLength, 3);
  EXPECT_EQ(slots[9].data[0], 0xAB);
  EXPECT_EQ(slots[9].data[1], 0);
  EXPECT_EQ(slots[63].data[itimage::kPatternDataCapacity - 1], 0);
}

}  // namespace
