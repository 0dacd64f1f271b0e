// platform/heap: the emulated DOS heap, one fixed arena sized like the free conventional memory of a
// DOS machine. All of a run's buffers come from it, and what the DOS program held beyond them is set
// aside in it, so free memory is what the run really left.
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

// Counts the bytes as taken, rounded as a block is, without handing out a block: memory that the
// DOS program held and this one has no use for, so that free memory stays what the DOS program
// would have left. False, and nothing counted, when the arena cannot hold them.
bool heapSetAside(std::size_t bytes);

// Bytes still free in the arena.
std::uint32_t heapFreeBytes();

}  // namespace ctlx
