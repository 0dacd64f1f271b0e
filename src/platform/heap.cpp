#include "platform/heap.h"

#include <cstdlib>
#include <memory>
#include <new>

#include "platform/platform_state.h"

namespace ctlx {
namespace {

// Blocks are rounded up like the paragraphs of the DOS allocator, so the figures stay whole.
constexpr std::size_t blockGranularity = 16;

struct FreeBytes {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
};

// The arena comes zeroed from the system and a block is handed out only once, so every block is
// zero-filled without the program writing it: the pages of a block that the run never uses (the
// join's copy buffer in a conversion) are never touched: filling the arena at start, or zeroing
// each block as it went out, cost every run page faults for memory it never used.
struct Arena {
    std::unique_ptr<std::uint8_t[], FreeBytes> bytes;
    std::size_t size = 0;
    std::size_t used = 0;
};

Arena makeArena(std::size_t size)
{
    // One byte at least: an empty arena is still an arena, never "not made yet".
    auto* bytes = static_cast<std::uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    if (bytes == nullptr) {
        throw std::bad_alloc();
    }
    return {std::unique_ptr<std::uint8_t[], FreeBytes>(bytes), size, 0};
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
