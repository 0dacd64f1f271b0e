// Reads and writes of the file layer on POSIX: whole or failing, at the position or at an offset,
// and the reservation of a file's space before a copy fills it.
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

#include "platform/files_internal.h"
#include "platform/screen.h"
#include "platform/system_calls.h"

namespace ctlx {
namespace {

static_assert(sizeof(off_t) >= 8, "file offsets must reach past 2 GiB");

std::int64_t readUntilFull(int descriptor, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count = systemCalls().read(descriptor, buffer.data() + done, buffer.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            failWithErrno();
            return -1;
        }
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    return static_cast<std::int64_t>(done);
}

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

ReadAtResult readAt(const FileHandle& file, std::int64_t offset, std::span<std::uint8_t> buffer)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count = systemCalls().pread(file.descriptor, buffer.data() + done, buffer.size() - done,
                                                  static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return {static_cast<std::int64_t>(done), errno};
        }
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    return {static_cast<std::int64_t>(done), 0};
}

namespace {

// One stretch of the file from the offset read into the parts in turn, keeping no state of the
// layer: 0, or the errno of the call that failed (EIO where the file ends inside the stretch). A
// count the system cuts short goes on for the rest, and EINTR is retried.
int readRunAt(int descriptor, std::int64_t offset, std::span<const std::span<std::uint8_t>> parts)
{
    std::size_t total = 0;
    for (const std::span<std::uint8_t> part : parts) {
        total += part.size();
    }
    for (std::size_t done = 0; done < total;) {
        std::array<iovec, mostReadParts> vectors{};
        const int count = partsFrom(parts, done, total - done, vectors);
        const ssize_t got = systemCalls().preadv(descriptor, vectors.data(), count,
                                                 static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {  // the file ends inside the span: "Input/output error", as for readExact
            return EIO;
        }
        done += static_cast<std::size_t>(got);
    }
    return 0;
}

}  // namespace

int readStretches(const FileHandle& file, std::span<FileStretch> stretches)
{
    std::sort(stretches.begin(), stretches.end(),
              [](const FileStretch& a, const FileStretch& b) { return a.offset < b.offset; });
    for (std::size_t first = 0; first < stretches.size();) {
        if (stretches[first].offset < 0) {
            return EINVAL;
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
        if (const int error = readRunAt(file.descriptor, stretches[first].offset, std::span(parts).first(count));
            error != 0) {
            return error;
        }
        first += count;
    }
    return 0;
}

bool seekFile(FileHandle& file, std::int64_t offset)
{
    if (offset < 0) {
        return fail(EINVAL);
    }
    return systemCalls().lseek(file.descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0 || failWithErrno();
}

std::int64_t measureFile(FileHandle& file)
{
    const off_t end = systemCalls().lseek(file.descriptor, 0, SEEK_END);
    if (end < 0 || systemCalls().lseek(file.descriptor, 0, SEEK_SET) < 0) {
        failWithErrno();
        return -1;
    }
    return static_cast<std::int64_t>(end);
}

std::int64_t readSome(FileHandle& file, std::span<std::uint8_t> buffer)
{
    // The work between two screen writes is made of these calls: a change waiting to be shown
    // goes out here once its frame is due.
    presentScreenIfDue();
    return readUntilFull(file.descriptor, buffer);
}

bool readExact(FileHandle& file, std::span<std::uint8_t> buffer)
{
    presentScreenIfDue();
    const std::int64_t count = readUntilFull(file.descriptor, buffer);
    if (count < 0) {
        return false;
    }
    // The file ended early: no errno says so, and "Input/output error" is what DOS would show.
    return static_cast<std::size_t>(count) == buffer.size() || fail(EIO);
}

// Writes until the whole buffer is out: a write the system cuts short goes on with the rest, one
// interrupted is made again. writeCall(done, size) makes one call for the bytes from done on.
template <typename WriteCall>
bool writeUntilDone(std::span<const std::uint8_t> buffer, WriteCall writeCall)
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t count = writeCall(done, buffer.size() - done);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return failWithErrno();
        }
        if (count == 0) {  // no progress and no error: give up rather than spin
            return fail(EIO);
        }
        done += static_cast<std::size_t>(count);
    }
    return true;
}

bool writeAll(FileHandle& file, std::span<const std::uint8_t> buffer)
{
    presentScreenIfDue();
    return writeUntilDone(buffer, [&](std::size_t done, std::size_t size) {
        return systemCalls().write(file.descriptor, buffer.data() + done, size);
    });
}

bool readExactAt(FileHandle& file, std::int64_t offset, std::span<std::uint8_t> buffer)
{
    const std::array<std::span<std::uint8_t>, 1> whole{buffer};
    return readExactAt(file, offset, whole);
}

bool readExactAt(FileHandle& file, std::int64_t offset, std::span<const std::span<std::uint8_t>> parts)
{
    presentScreenIfDue();
    if (offset < 0) {
        return fail(EINVAL);
    }
    const int error = readRunAt(file.descriptor, offset, parts);
    return error == 0 || fail(error);
}

bool writeAllAt(FileHandle& file, std::int64_t offset, std::span<const std::uint8_t> buffer)
{
    presentScreenIfDue();
    if (offset < 0) {
        return fail(EINVAL);
    }
    return writeUntilDone(buffer, [&](std::size_t done, std::size_t size) {
        return systemCalls().pwrite(file.descriptor, buffer.data() + done, size,
                                    static_cast<off_t>(offset) + static_cast<off_t>(done));
    });
}

bool reserveSpace(FileHandle& file, std::int64_t offset, std::int64_t length)
{
    if (offset < 0 || length < 0) {
        return fail(EINVAL);
    }
    if (length == 0) {
        return true;
    }
#ifdef __linux__
    if (isInMemory(file.descriptor)) {
        return true;
    }
    for (;;) {
        if (systemCalls().fallocate(file.descriptor, reserveMode, static_cast<off_t>(offset),
                                    static_cast<off_t>(length)) == 0) {
            return true;
        }
        if (errno != EINTR) {
            break;
        }
    }
    // Where the file system or the file cannot reserve, the writes find out for themselves.
    return spaceCannotBeReserved(errno) || failWithErrno();
#else
    static_cast<void>(file);
    return true;
#endif
}

std::int64_t filePosition(FileHandle& file)
{
    const off_t position = systemCalls().lseek(file.descriptor, 0, SEEK_CUR);
    if (position < 0) {
        failWithErrno();
        return -1;
    }
    return static_cast<std::int64_t>(position);
}

}  // namespace ctlx
