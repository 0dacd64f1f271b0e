// The way a copy's bytes go in a test, whatever file system the test's scratch directory is on:
// through the copy's own pipe, as on ext4, or through the copier's buffers, as where no pipe can be
// had (the destination's space is reserved either way), each piece read in turn or, as a long copy
// does it, read ahead on a thread while the one before it is written (the copy's readAheadFrom).
// The choice replaces entries of the table of system calls: restoreSystemCalls or
// resetPlatformState puts them back.
#pragma once

namespace ctlx::testing {

enum class CopyPath { channel, buffer, bufferReadAhead };
inline constexpr CopyPath everyCopyPath[] = {CopyPath::channel, CopyPath::buffer, CopyPath::bufferReadAhead};

void takeCopyPath(CopyPath path);
const char* nameOf(CopyPath path);
// The fewest blocks of a copy that reads ahead on the path: none on the buffer path read in turn.
int readAheadFromOn(CopyPath path);
// Every file said to be on the file system of this type (fstatfs's f_type: ext4 after takeCopyPath).
void pretendFileSystem(long type);
// The pipes made since takeCopyPath.
int pipesMade();

// A file system that cannot splice, as the system says it (EINVAL), from the nth move on of one
// side (a move out of a file into the channel, or one out of the channel into a file); the moves
// before it go through. Taken after takeCopyPath(CopyPath::channel).
enum class SpliceSide { fromFile, intoFile };
void refuseSplicing(SpliceSide side, int nth);

}  // namespace ctlx::testing
