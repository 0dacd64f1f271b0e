// A test's say in which file system the files it copies are on, whatever file system its scratch
// directory is on: a copy reserves its target's space except on tmpfs, so a test of the reservation
// or of the calls a copy makes pretends a file system that is not tmpfs. The choice replaces an
// entry of the table of system calls: restoreSystemCalls or resetPlatformState puts it back.
#pragma once

namespace ctlx::testing {

// Every file said to be on the file system of this type (fstatfs's f_type).
void pretendFileSystem(long type);
// ext4, where a copy reserves its target's space first.
void pretendExt4();

}  // namespace ctlx::testing
