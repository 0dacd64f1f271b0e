#include "platform/heap.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ctlx {
namespace {

TEST(ResetHeap, StartsWithTheWholeArenaFree)
{
    resetHeap();
    EXPECT_EQ(heapFreeBytes(), dosArenaSize);
    resetHeap(4096);
    EXPECT_EQ(heapFreeBytes(), 4096U);
}

TEST(DosArenaSize, LiesInTheRangeOfAFreeConventionalMemory)
{
    EXPECT_GE(dosArenaSize, 400U * 1024);
    EXPECT_LE(dosArenaSize, 600U * 1024);
}

TEST(HeapAllocate, CountsEachBlockAgainstTheArena)
{
    resetHeap(64 * 1024);
    const auto block = heapAllocate(32768);
    ASSERT_EQ(block.size(), 32768U);
    EXPECT_EQ(heapFreeBytes(), 32U * 1024);
    const auto small = heapAllocate(512);
    ASSERT_EQ(small.size(), 512U);
    EXPECT_EQ(heapFreeBytes(), 32U * 1024 - 512);
    EXPECT_GE(small.data(), block.data() + block.size());  // blocks do not overlap
}

TEST(HeapAllocate, RoundsUpToWholeParagraphs)
{
    resetHeap(1024);
    const auto block = heapAllocate(3);
    EXPECT_EQ(block.size(), 3U);
    EXPECT_EQ(heapFreeBytes(), 1024U - 16);
}

TEST(HeapAllocate, GivesZeroFilledBlocks)
{
    resetHeap(1024);
    auto first = heapAllocate(64);
    std::fill(first.begin(), first.end(), std::uint8_t{0xAA});
    resetHeap(1024);
    const auto again = heapAllocate(64);
    EXPECT_TRUE(std::all_of(again.begin(), again.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST(HeapAllocate, FailsWhenTheArenaCannotHoldTheBlock)
{
    resetHeap(1024);
    EXPECT_EQ(heapAllocate(1024).size(), 1024U);
    EXPECT_EQ(heapFreeBytes(), 0U);
    EXPECT_TRUE(heapAllocate(1).empty());
    resetHeap(1024);
    EXPECT_TRUE(heapAllocate(1025).empty());
    EXPECT_EQ(heapFreeBytes(), 1024U);  // a refused block takes nothing
}

TEST(HeapAllocate, TheDefaultArenaRefusesWhatASmallMachineLacks)
{
    resetHeap();
    EXPECT_FALSE(heapAllocate(400 * 1024).empty());
    EXPECT_TRUE(heapAllocate(200 * 1024).empty());
    resetHeap();
}

}  // namespace
}  // namespace ctlx
