#include "platform/heap.h"

#include <algorithm>
#include <memory>

#include "platform/platform_state.h"

namespace ctlx {
namespace {

// Blocks are rounded up like the paragraphs of the DOS allocator, so the figures stay whole.
constexpr std::size_t blockGranularity = 16;

// The arena is left unfilled: every block is zeroed when it is handed out, and the pages of the
// part never handed out are then never touched (filling all 544 KiB at start cost a run 137 page
// faults, a tenth of a 32 Mbit conversion's time).
struct Arena {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    std::size_t used = 0;
};

Arena makeArena(std::size_t size)
{
    return {std::unique_ptr<std::uint8_t[]>(new std::uint8_t[size]), size, 0};
}

// Made at its first use, so that a run that needs no buffer (the usage screen) never allocates it.
struct HeapModule {
    Arena arena;
};
HeapModule moduleState;

Arena& arena()
{
    if (moduleState.arena.bytes == nullptr) {
        moduleState.arena = makeArena(dosArenaSize);
    }
    return moduleState.arena;
}

std::size_t roundedToParagraphs(std::size_t bytes)
{
    return (bytes + blockGranularity - 1) / blockGranularity * blockGranularity;
}

}  // namespace

void resetHeap(std::size_t arenaSize)
{
    moduleState.arena = makeArena(arenaSize);
}

void resetHeapState()
{
    resetHeap();
}

std::span<std::uint8_t> heapAllocate(std::size_t bytes)
{
    Arena& a = arena();
    const std::size_t rounded = roundedToParagraphs(bytes);
    if (rounded > a.size - a.used) {
        return {};
    }
    std::span<std::uint8_t> block{a.bytes.get() + a.used, bytes};
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    a.used += rounded;
    return block;
}

bool heapSetAside(std::size_t bytes)
{
    Arena& a = arena();
    const std::size_t rounded = roundedToParagraphs(bytes);
    if (rounded > a.size - a.used) {
        return false;
    }
    a.used += rounded;
    return true;
}

std::uint32_t heapFreeBytes()
{
    return static_cast<std::uint32_t>(arena().size - arena().used);
}

}  // namespace ctlx
