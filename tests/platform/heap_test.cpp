/*
 * Checks the accounting of one memory arena whose free bytes shrink with each block handed out or
 * set aside, in steps of 16 bytes. A test picks the arena size with resetHeap, makes requests, and
 * reads heapFreeBytes to see what they cost. The arena outlives a single test, so every test that
 * counts bytes resets it first.
 */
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
    // Three bytes cost one 16-byte paragraph, while the block itself keeps the requested size.
    EXPECT_EQ(heapFreeBytes(), 1024U - 16);
}

TEST(HeapAllocate, GivesZeroFilledBlocks)
{
    resetHeap(1024);
    auto first = heapAllocate(64);
    // Without this fill the check below could pass on memory that was never dirtied; now a reused
    // byte shows as 0xAA unless it is cleared.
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
    resetHeap(0);                       // an empty arena stays empty: it is never taken for one not made yet
    EXPECT_TRUE(heapAllocate(1).empty());
    EXPECT_EQ(heapFreeBytes(), 0U);
}

TEST(HeapSetAside, CountsTheBytesAsABlockWouldWithoutHandingOneOut)
{
    // freeAfter follows from the rounding: 50 bytes cost 64, so 1024 - 64 leaves 960. 1010 bytes
    // would fit into 1020, but they round up to 1024, so the request is refused and the count
    // stays.
    struct SetAsideCase {
        const char* label;
        std::size_t arena;
        std::size_t bytes;
        bool counted;
        std::uint32_t freeAfter;
    };
    // clang-format off
    const SetAsideCase cases[] = {
        {"a whole paragraph",       1024, 32,   true,  992},
        {"rounded up",              1024, 50,   true,  960},
        {"nothing",                 1024, 0,    true,  1024},
        {"the whole arena",         1024, 1024, true,  0},
        {"more than the arena",     1024, 1025, false, 1024},
        {"rounded past the arena",  1020, 1010, false, 1020},
    };
    // clang-format on
    for (const SetAsideCase& c : cases) {
        SCOPED_TRACE(c.label);
        resetHeap(c.arena);
        EXPECT_EQ(heapSetAside(c.bytes), c.counted);
        EXPECT_EQ(heapFreeBytes(), c.freeAfter);
    }
    resetHeap();
}

TEST(HeapSetAside, LeavesTheRestForBlocks)
{
    resetHeap(1024);
    // 500 bytes round up to 512 and leave 512.
    ASSERT_TRUE(heapSetAside(500));
    EXPECT_TRUE(heapAllocate(513).empty()) << "512 bytes are left";
    const auto block = heapAllocate(512);
    ASSERT_EQ(block.size(), 512U);
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0; }));
    EXPECT_EQ(heapFreeBytes(), 0U);
    resetHeap();
}

TEST(HeapAllocate, TheDefaultArenaRefusesWhatASmallMachineLacks)
{
    resetHeap();
    EXPECT_FALSE(heapAllocate(400 * 1024).empty());
    // Together the two requests come to 600 KiB, so this refusal needs a default arena strictly
    // below that, although the range test above still admits 600 KiB itself.
    EXPECT_TRUE(heapAllocate(200 * 1024).empty());
    resetHeap();
}

}  // namespace
}  // namespace ctlx
