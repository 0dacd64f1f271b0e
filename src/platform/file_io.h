// platform/file_io: the one read and the one write of the file layer, each whole or failing (a
// file that ends inside a read fails as endedEarly), at an offset of the file, never at a position
// kept by the system; the size of a file; and the reservation of its space.
#pragma once

#include <cstdint>
#include <span>

#include "platform/files.h"

namespace ctlx {

// The size of the open file.
Result<std::int64_t> measureFile(const FileHandle& file);

// A stretch of a file and the place in memory it is read into.
struct FileStretch {
    std::int64_t offset = 0;
    std::span<std::uint8_t> into;
};

// Reads the whole span from the offset (pread): a count the system cuts short goes on for the
// rest, EINTR is retried; a negative offset fails as EINVAL. It draws nothing and keeps no state,
// so that several threads may read their own files at once.
Status readAt(const FileHandle& file, std::int64_t offset, std::span<std::uint8_t> buffer);
// Every stretch read whole into its place, as readAt reads one: stretches that follow one another
// in the file, in whatever order they stand, are one call (preadv). The stretches are left sorted
// by offset.
Status readAt(const FileHandle& file, std::span<FileStretch> stretches);

// Writes the whole span at the offset (pwrite), on the same terms. The work between two screen
// writes is made of these: a change of the screen waiting to be shown goes out here once its frame
// is due.
Status writeAt(FileHandle& file, std::int64_t offset, std::span<const std::uint8_t> buffer);

// Reserves the file's space for the range that writes will fill (fallocate, the file's size left
// to the writes), so that a full disk is found before any data moves and the file system can lay
// the file out in one go. A file system or file that cannot reserve passes silently, and so does
// tmpfs, where reserving only costs time; a full disk, a file size limit or a file not open for
// writing fails.
Status reserveSpace(FileHandle& file, std::int64_t offset, std::int64_t length);

}  // namespace ctlx
