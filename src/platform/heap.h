// platform/heap: the emulated DOS heap, one fixed arena sized like the free conventional memory of a
// DOS machine. All of a run's buffers come from it, so free memory is what the run really left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace ctlx {

// 544 KiB: what a DOS machine typically had free for a program of this size.
constexpr std::size_t dosArenaSize = 544 * 1024;

// Start afresh with an empty arena of the given size (tests make smaller ones).
void resetHeap(std::size_t arenaSize = dosArenaSize);

// A zero-filled block of the given size, or an empty span when the arena cannot hold it.
std::span<std::uint8_t> heapAllocate(std::size_t bytes);

// Bytes still free in the arena.
std::uint32_t heapFreeBytes();

}  // namespace ctlx
