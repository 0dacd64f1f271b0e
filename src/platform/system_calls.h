// platform/system_calls: the one seam between the file layer (names.h, files.h, file_io.h) and the
// operating system.
// Every system call that the layer's operations on files and names make goes through this table;
// each entry is the real call unless a test, or the tests' fault plan (tests/support/fault_plan.h),
// has put another in its place (the program itself never does). The cleanup of a run's own files in
// a signal handler (cleanup.h), the standard streams and the terminal call the system themselves:
// the fault plan is not meant to reach them, and the outside fault walk
// (tests/e2e/strace_fault_walk.sh) fails their calls. Internal to the platform layer and its tests.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#ifdef __linux__
#include <sys/vfs.h>
#endif

#include <cstddef>

namespace ctlx {

static_assert(sizeof(off_t) >= 8, "file offsets must reach past 2 GiB");

// One entry per call, named as the call; fcntl only as the layer uses it (F_GETFL, F_SETFL).
struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int descriptor);
    ssize_t (*pwrite)(int descriptor, const void* buffer, std::size_t size, off_t offset);
    ssize_t (*preadv)(int descriptor, const iovec* vectors, int count, off_t offset);
    off_t (*lseek)(int descriptor, off_t offset, int whence);
    int (*stat)(const char* path, struct stat* info);
    int (*lstat)(const char* path, struct stat* info);
    // The look at one spelling of a name while a name is resolved, made as lstat is made
    // (AT_SYMLINK_NOFOLLOW): an entry of its own, so that a plan's looks leave resolution alone.
    int (*fstatat)(int directory, const char* path, struct stat* info, int flags);
    int (*fstat)(int descriptor, struct stat* info);
    int (*fcntl)(int descriptor, int command, int argument);
    int (*faccessat)(int directory, const char* path, int mode, int flags);
    int (*fchown)(int descriptor, uid_t owner, gid_t group);
    int (*fchmod)(int descriptor, mode_t mode);
    int (*rename)(const char* from, const char* to);
    // A second name for a file a set keeps while its replacement goes in place (file_sets.h).
    int (*link)(const char* from, const char* to);
    int (*unlink)(const char* path);
    // The hold on a directory that a set is written in (file_sets.h).
    int (*flock)(int descriptor, int operation);
    DIR* (*opendir)(const char* path);
    dirent* (*readdir)(DIR* listing);
    int (*closedir)(DIR* listing);
#ifdef __linux__
    int (*fallocate)(int descriptor, int mode, off_t offset, off_t length);
    int (*fstatfs)(int descriptor, struct statfs* info);
#endif
};

// The table the layer calls through; tests may replace entries and must put them back
// (restoreSystemCalls, or resetPlatformState of platform_state.h).
SystemCalls& systemCalls();
// The real calls, for a replacement that adds to the real one.
const SystemCalls& realSystemCalls();
void restoreSystemCalls();

}  // namespace ctlx
