// Reads and writes of the file layer on POSIX: whole or failing, at an offset, and the reservation
// of a file's space before a copy fills it.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64  // images of 2 GiB and more must measure and seek correctly
#endif

#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

#include <algorithm>
#include <cerrno>

#include "platform/screen.h"
#include "platform/system_calls.h"

namespace ctlx {
namespace {

static_assert(sizeof(off_t) >= 8, "file offsets must reach past 2 GiB");

// The parts of a scattered read from byte `skip` of them on, at most `room` bytes and as many parts
// as one call takes; the count of vectors filled.
constexpr std::size_t mostReadParts = 16;  // POSIX lets a call take at least 16 (IOV_MAX)

int partsFrom(std::span<const std::span<std::uint8_t>> parts, std::size_t skip, std::size_t room,
              std::array<iovec, mostReadParts>& vectors)
{
    std::size_t count = 0;
    for (const std::span<std::uint8_t> part : parts) {
        if (skip >= part.size()) {
            skip -= part.size();
            continue;
        }
        const std::size_t length = std::min(part.size() - skip, room);
        vectors[count++] = iovec{part.data() + skip, length};
        room -= length;
        skip = 0;
        if (room == 0 || count == vectors.size()) {
            break;
        }
    }
    return static_cast<int>(count);
}

#ifdef __linux__
// The space is reserved without growing the file: until the writes reach it, a run that fails
// leaves exactly what it wrote, as without the reservation.
constexpr int reserveMode = FALLOC_FL_KEEP_SIZE;

// tmpfs keeps its files in memory: reserving the pages first only adds to the copy's time there,
// and a full tmpfs fails the write as plainly. When the file system cannot be told, the reservation is made.
bool isInMemory(int descriptor)
{
    struct statfs info {};
    return systemCalls().fstatfs(descriptor, &info) == 0 && info.f_type == TMPFS_MAGIC;
}

// The file system or the kind of file has no reservation (tmpfs of old kernels, NFS, a pipe, a
// device): nothing is wrong with the file, so the copy goes on without it.
bool spaceCannotBeReserved(int error)
{
    return error == EOPNOTSUPP || error == ENOTSUP || error == ENOSYS || error == ENODEV || error == ESPIPE;
}
#endif

}  // namespace

namespace {

// One stretch of the file from the offset read into the parts in turn. A count the system cuts
// short goes on for the rest, and EINTR is retried.
Status readRunAt(const FileHandle& file, std::int64_t offset, std::span<const std::span<std::uint8_t>> parts)
{
    std::size_t total = 0;
    for (const std::span<std::uint8_t> part : parts) {
        total += part.size();
    }
    for (std::size_t done = 0; done < total;) {
        std::array<iovec, mostReadParts> vectors{};
        const int count = partsFrom(parts, done, total - done, vectors);
        const ssize_t got = systemCalls().preadv(file.descriptor, vectors.data(), count,
                                                 static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return failureOf(file, errno);
        }
        if (got == 0) {
            // No errno says so: "Input/output error" is what the machine would show.
            Status ended = failureOf(file, EIO);
            ended.failure().kind = FailureKind::endedEarly;
            return ended;
        }
        done += static_cast<std::size_t>(got);
    }
    return {};
}

}  // namespace

Result<std::int64_t> measureFile(const FileHandle& file)
{
    const off_t end = systemCalls().lseek(file.descriptor, 0, SEEK_END);
    if (end < 0) {
        return failureOf(file, errno);
    }
    return static_cast<std::int64_t>(end);
}

Status readAt(const FileHandle& file, std::span<FileStretch> stretches)
{
    std::sort(stretches.begin(), stretches.end(),
              [](const FileStretch& a, const FileStretch& b) { return a.offset < b.offset; });
    for (std::size_t first = 0; first < stretches.size();) {
        if (stretches[first].offset < 0) {
            return failureOf(file, EINVAL);
        }
        // The run of stretches from `first` that follow one another in the file.
        std::array<std::span<std::uint8_t>, mostReadParts> parts{};
        std::size_t count = 0;
        std::int64_t total = 0;
        for (std::size_t i = first;
             i < stretches.size() && count < parts.size() && stretches[i].offset == stretches[first].offset + total;
             ++i) {
            parts[count++] = stretches[i].into;
            total += static_cast<std::int64_t>(stretches[i].into.size());
        }
        if (Status read = readRunAt(file, stretches[first].offset, std::span(parts).first(count)); !read) {
            return read;
        }
        first += count;
    }
    return {};
}

Status readAt(const FileHandle& file, std::int64_t offset, std::span<std::uint8_t> buffer)
{
    if (offset < 0) {
        return failureOf(file, EINVAL);
    }
    const std::array<std::span<std::uint8_t>, 1> whole{buffer};
    return readRunAt(file, offset, whole);
}

Status writeAt(FileHandle& file, std::int64_t offset, std::span<const std::uint8_t> buffer)
{
    presentScreenIfDue();
    if (offset < 0) {
        return failureOf(file, EINVAL);
    }
    // A write the system cuts short goes on with the rest, one interrupted is made again.
    for (std::size_t done = 0; done < buffer.size();) {
        const ssize_t count = systemCalls().pwrite(file.descriptor, buffer.data() + done, buffer.size() - done,
                                                   static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return failureOf(file, errno);
        }
        if (count == 0) {  // no progress and no error: give up rather than spin
            return failureOf(file, EIO);
        }
        done += static_cast<std::size_t>(count);
    }
    return {};
}

Status reserveSpace(FileHandle& file, std::int64_t offset, std::int64_t length)
{
    if (offset < 0 || length < 0) {
        return failureOf(file, EINVAL);
    }
    if (length == 0) {
        return {};
    }
#ifdef __linux__
    if (isInMemory(file.descriptor)) {
        return {};
    }
    for (;;) {
        if (systemCalls().fallocate(file.descriptor, reserveMode, static_cast<off_t>(offset),
                                    static_cast<off_t>(length)) == 0) {
            return {};
        }
        if (errno != EINTR) {
            break;
        }
    }
    // Where the file system or the file cannot reserve, the writes find out for themselves.
    return spaceCannotBeReserved(errno) ? Status{} : failureOf(file, errno);
#else
    static_cast<void>(file);
    return {};
#endif
}

}  // namespace ctlx
