// Test support: a watch on every path the file layer hands to the system, made as a stand-in for
// the entries of the table of system calls (platform/system_calls.h) that take a path. The fuzzers
// keep their runs inside a scratch directory with it, and tests see which names a run reaches.
// The watch stands in until restoreSystemCalls or resetPlatformState puts back the real calls.
#pragma once

#include <string>

namespace ctlx {

// What a call does with its path: looks at it (stat and its kin, an access test, a listing; the
// resolution of a name looks at every directory on its way, from the root for a whole path), or
// opens, renames, links or removes it.
enum class PathUse { look, change };
// Called with each path before the call that takes it is made (both paths of a rename or a link).
using PathWatcher = void (*)(const std::string& hostPath, PathUse use);
// Puts the watch in place over the table as it stands, or, when it is in place already, only
// changes who is called. A fault plan set before the watch still fires under it; the watch ends
// with the next reset, which also ends the plan.
void watchPaths(PathWatcher watcher);
bool pathWatchInPlace();

}  // namespace ctlx
