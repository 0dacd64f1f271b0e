#include "platform/heap.h"

#include <algorithm>
#include <vector>

namespace ctlx {
namespace {

// Blocks are rounded up like the paragraphs of the DOS allocator, so the figures stay whole.
constexpr std::size_t blockGranularity = 16;

struct Arena {
    std::vector<std::uint8_t> bytes;
    std::size_t used = 0;
};

Arena& arena()
{
    static Arena theArena{std::vector<std::uint8_t>(dosArenaSize), 0};
    return theArena;
}

}  // namespace

void resetHeap(std::size_t arenaSize)
{
    arena().bytes.assign(arenaSize, 0);
    arena().used = 0;
}

std::span<std::uint8_t> heapAllocate(std::size_t bytes)
{
    Arena& a = arena();
    const std::size_t rounded = (bytes + blockGranularity - 1) / blockGranularity * blockGranularity;
    if (rounded > a.bytes.size() - a.used) {
        return {};
    }
    std::span<std::uint8_t> block{a.bytes.data() + a.used, bytes};
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    a.used += rounded;
    return block;
}

std::uint32_t heapFreeBytes()
{
    return static_cast<std::uint32_t>(arena().bytes.size() - arena().used);
}

}  // namespace ctlx
