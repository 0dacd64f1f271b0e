/*
 * Puts functions in the table of system calls that report each path to one watcher and then make
 * the call from a saved copy of the table. The watcher runs first, so the errno a caller sees is
 * the call's own, and a watcher that throws keeps the call from being made.
 */
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64  // the table's offsets are those of files.cpp
#endif

#include "support/path_watch.h"

#include "platform/system_calls.h"

namespace ctlx {
namespace {

struct PathWatchState {
    PathWatcher watcher = nullptr;
    SystemCalls found{};  // the table as the watch found it, whose calls it makes
};
PathWatchState moduleState;

void watch(const char* path, PathUse use)
{
    // The watcher is called unchecked, so it must not be null while the watch is in place.
    moduleState.watcher(path, use);
}

const SystemCalls& found()
{
    return moduleState.found;
}

int watchedOpen(const char* path, int flags, mode_t mode)
{
    // An open counts as a change whatever its flags, even one that only reads.
    watch(path, PathUse::change);
    return found().open(path, flags, mode);
}

int watchedStat(const char* path, struct stat* info)
{
    watch(path, PathUse::look);
    return found().stat(path, info);
}

int watchedLstat(const char* path, struct stat* info)
{
    watch(path, PathUse::look);
    return found().lstat(path, info);
}

// The layer looks at names from the working directory (AT_FDCWD) only, so the path is whole.
int watchedFstatat(int directory, const char* path, struct stat* info, int flags)
{
    watch(path, PathUse::look);
    return found().fstatat(directory, path, info, flags);
}

int watchedFaccessat(int directory, const char* path, int mode, int flags)
{
    watch(path, PathUse::look);
    return found().faccessat(directory, path, mode, flags);
}

int watchedRename(const char* from, const char* to)
{
    watch(from, PathUse::change);
    watch(to, PathUse::change);
    return found().rename(from, to);
}

int watchedLink(const char* from, const char* to)
{
    watch(from, PathUse::change);
    watch(to, PathUse::change);
    return found().link(from, to);
}

int watchedUnlink(const char* path)
{
    watch(path, PathUse::change);
    return found().unlink(path);
}

DIR* watchedOpendir(const char* path)
{
    watch(path, PathUse::look);
    return found().opendir(path);
}

}  // namespace

void watchPaths(PathWatcher watcher)
{
    moduleState.watcher = watcher;
    // Saving the table a second time would save the watch's own functions as the found ones, and
    // each would then call itself without end.
    if (pathWatchInPlace()) {
        return;
    }
    SystemCalls& table = systemCalls();
    moduleState.found = table;
    table.open = watchedOpen;
    table.stat = watchedStat;
    table.lstat = watchedLstat;
    table.fstatat = watchedFstatat;
    table.faccessat = watchedFaccessat;
    table.rename = watchedRename;
    table.link = watchedLink;
    table.unlink = watchedUnlink;
    table.opendir = watchedOpendir;
}

bool pathWatchInPlace()
{
    // The open entry alone stands as the sign for all nine.
    return systemCalls().open == watchedOpen;
}

}  // namespace ctlx
