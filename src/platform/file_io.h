// platform/file_io: reads and writes of the file layer, each whole or failing (a short count is a
// failure), at the file's position or at an offset, and the reservation of a file's space.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/files.h"

namespace ctlx {

// Absolute seek from the start of the file.
bool seekFile(FileHandle& file, std::int64_t offset);

// Size of the open file by seeking to its end; the position is left at the start. -1 on failure.
std::int64_t measureFile(FileHandle& file);

// Reads up to buffer.size() bytes at the current position; the count read, or -1 on an error.
// Only a short read at the end of the file is short.
std::int64_t readSome(FileHandle& file, std::span<std::uint8_t> buffer);

// Reads or writes the whole span at the current position; false on an error or a short count.
bool readExact(FileHandle& file, std::span<std::uint8_t> buffer);
bool writeAll(FileHandle& file, std::span<const std::uint8_t> buffer);

// Reads or writes the whole span at an explicit offset, the file's position left where it was
// (pread, pwrite): a count the system cuts short goes on for the rest, EINTR is retried, and a file
// that ends inside the span fails as EIO. A negative offset fails as EINVAL.
bool readExactAt(FileHandle& file, std::int64_t offset, std::span<std::uint8_t> buffer);
// One stretch of the file from the offset read into the parts in turn (preadv), as one read.
bool readExactAt(FileHandle& file, std::int64_t offset, std::span<const std::span<std::uint8_t>> parts);
bool writeAllAt(FileHandle& file, std::int64_t offset, std::span<const std::uint8_t> buffer);

// Reserves the file's space for the range that writes will fill (fallocate, the file's size left
// to the writes), so that a full disk is found before any data moves and the file system can lay
// the file out in one go. A file system or file that cannot reserve passes silently, and so does
// tmpfs, where reserving only costs time; a full disk, a file size limit or a file not open for
// writing fails.
bool reserveSpace(FileHandle& file, std::int64_t offset, std::int64_t length);

// The current position, or -1 on failure.
std::int64_t filePosition(FileHandle& file);

// Reads up to buffer.size() bytes at an offset, leaving the file's position alone; short only at
// the end of the file. It keeps no state of the layer (no fault plan, no last error: the errno
// comes back in the result), so that several threads may read their own files at once.
struct ReadAtResult {
    std::int64_t count = 0;
    int error = 0;
};
ReadAtResult readAt(const FileHandle& file, std::int64_t offset, std::span<std::uint8_t> buffer);
// A stretch of a file and the place in memory it is read into.
struct FileStretch {
    std::int64_t offset = 0;
    std::span<std::uint8_t> into;
};
// Reads every stretch whole into its place: stretches that follow one another in the file, in
// whatever order they stand, are one call (preadv), and a count the system cuts short goes on for
// the rest. Like readAt it keeps no state of the layer: the result is 0, or the errno of the call
// that failed (EIO where the file ends inside a stretch, EINVAL for a negative offset), which
// fileFailure(file, error) makes the layer's failure. The stretches are left sorted by offset.
int readStretches(const FileHandle& file, std::span<FileStretch> stretches);

}  // namespace ctlx
