/*
 * Replaces entries of the system call table on Linux, so that a test decides whether a pipe can be
 * had, which file system type is reported and when splicing starts to fail. The replacements
 * capture nothing and share their settings and counts through the globals here. On other systems
 * the table is left alone.
 */
#include "support/copy_path.h"

#include <cerrno>

#include "platform/system_calls.h"

namespace ctlx::testing {
namespace {

struct Refusal {
    SpliceSide side = SpliceSide::fromFile;
    int nth = 0;
    int moves = 0;
};
Refusal refusal;
int pipes = 0;
long pretendedFileSystem = 0;

#ifdef __linux__
ssize_t refusingSplice(int from, loff_t* fromOffset, int to, loff_t* toOffset, std::size_t length, unsigned flags)
{
    const bool ofTheSide = refusal.side == SpliceSide::fromFile ? fromOffset != nullptr : toOffset != nullptr;
    // With nth 3 the first two moves of the chosen side go through, and the third and all later
    // ones fail. A move of the other side stops at the first operand, so it is not counted.
    if (ofTheSide && ++refusal.moves >= refusal.nth) {
        errno = EINVAL;
        return -1;
    }
    return realSystemCalls().splice(from, fromOffset, to, toOffset, length, flags);
}
#endif

}  // namespace

void takeCopyPath(CopyPath path)
{
#ifdef __linux__
    // A file system that is not tmpfs, where a copy reserves its space and reads ahead only without
    // a channel.
    pretendFileSystem(0xEF53);  // ext4
    pipes = 0;
    if (path == CopyPath::channel) {
        systemCalls().pipe2 = [](int* ends, int flags) {
            ++pipes;
            return realSystemCalls().pipe2(ends, flags);
        };
    } else {
        // Fails as pipe2 does when the process has no descriptors left; pipes stays 0.
        systemCalls().pipe2 = [](int*, int) {
            errno = EMFILE;
            return -1;
        };
    }
#else
    static_cast<void>(path);
#endif
}

void pretendFileSystem(long type)
{
#ifdef __linux__
    pretendedFileSystem = type;
    systemCalls().fstatfs = [](int, struct statfs* info) {
        *info = {};
        info->f_type = pretendedFileSystem;
        return 0;
    };
#else
    static_cast<void>(type);
#endif
}

int pipesMade()
{
    return pipes;
}

void refuseSplicing(SpliceSide side, int nth)
{
    // The zero restarts the count of moves.
    refusal = Refusal{side, nth, 0};
#ifdef __linux__
    systemCalls().splice = refusingSplice;
#endif
}

const char* nameOf(CopyPath path)
{
    switch (path) {
    case CopyPath::channel: return "through the channel";
    case CopyPath::buffer: return "through the buffer";
    case CopyPath::bufferReadAhead: return "through the buffers, read ahead";
    }
    return "";
}

int readAheadFromOn(CopyPath path)
{
    return path == CopyPath::bufferReadAhead ? 0 : 1 << 30;
}

}  // namespace ctlx::testing
