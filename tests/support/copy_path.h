// The way a copy's bytes go in a test, whatever file system the test's scratch directory is on:
// through the copy's own pipe, as on ext4, or through the copier's buffer, as where no pipe can be
// had (the destination's space is reserved either way). The choice replaces entries of the table
// of system calls: restoreSystemCalls or resetPlatformState puts them back.
#pragma once

namespace ctlx::testing {

enum class CopyPath { channel, buffer };
inline constexpr CopyPath bothCopyPaths[] = {CopyPath::channel, CopyPath::buffer};

void takeCopyPath(CopyPath path);
const char* nameOf(CopyPath path);

// A file system that cannot splice, as the system says it (EINVAL), from the nth move on of one
// side (a move out of a file into the channel, or one out of the channel into a file); the moves
// before it go through. Taken after takeCopyPath(CopyPath::channel).
enum class SpliceSide { fromFile, intoFile };
void refuseSplicing(SpliceSide side, int nth);

}  // namespace ctlx::testing
