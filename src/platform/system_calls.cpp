/*
 * Gives file operations a table of function pointers to call the operating system through. Callers
 * get the mutable table by reference, so a replaced entry takes effect at the next call made
 * through it. A constant table of the real calls stays beside it as the source for restoring.
 */
#ifndef _FILE_OFFSET_BITS
// Must precede every system header, since glibc fixes the width of off_t from it.
#define _FILE_OFFSET_BITS 64  // the table's offsets are those of files.cpp
#endif

#include "platform/system_calls.h"

#include <sys/file.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>  // rename

#include "platform/platform_state.h"

namespace ctlx {
namespace {

// Lambdas where the call is variadic or a macro may stand for it; the rest are the calls themselves.
constexpr SystemCalls realCalls{
    [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
    ::close,
    ::pwrite,
    ::preadv,
    ::lseek,
    [](const char* path, struct stat* info) { return ::stat(path, info); },
    [](const char* path, struct stat* info) { return ::lstat(path, info); },
    [](int directory, const char* path, struct stat* info, int flags) {
        return ::fstatat(directory, path, info, flags);
    },
    [](int descriptor, struct stat* info) { return ::fstat(descriptor, info); },
    [](int descriptor, int command, int argument) { return ::fcntl(descriptor, command, argument); },
    ::faccessat,
    ::fchown,
    ::fchmod,
    ::rename,
    ::link,
    ::unlink,
    ::flock,
    ::opendir,
    ::readdir,
    ::closedir,
#ifdef __linux__
    ::fallocate,
    [](int descriptor, struct statfs* info) { return ::fstatfs(descriptor, info); },
#endif
};

struct SystemCallsModule {
    SystemCalls table = realCalls;
};
SystemCallsModule moduleState;

}  // namespace

SystemCalls& systemCalls()
{
    return moduleState.table;
}

const SystemCalls& realSystemCalls()
{
    return realCalls;
}

void restoreSystemCalls()
{
    // Assigns in place: every replacement is undone at once, and references from systemCalls()
    // stay valid.
    moduleState.table = realCalls;
}

void resetSystemCallsState()
{
    restoreSystemCalls();
}

}  // namespace ctlx
