// Test support: the fault plan, which makes one call of the file layer fail as the system may fail
// it. It is built on the platform's table of system calls (platform/system_calls.h) and lives
// here, beside the tests, so that the program itself carries no fault injection at all.
#pragma once

#include <optional>

namespace ctlx {

// The nth system call (1-based, counted from when the plan is set) of the given kind fails with the
// given errno, once, without doing anything. The plan stands in for the kind's entries of the table
// of system calls, so it reaches every call of the file layer and nothing else: FileCall::open is
// open; read is preadv and write is pwrite (the layer's one read and one write); seek is lseek;
// rename is rename; remove is unlink; stat is every look at a name or an open file (stat, lstat, fstat); reserve is
// fallocate; attributes is the owner and mode a replacing file takes over (fchown, fchmod). For reads and writes, errno
// 0 does not fail the call but makes it move only half of what it asks (at least one byte), as the system may, so that
// the rest must follow.
enum class FileCall { open, read, write, seek, rename, remove, stat, reserve, attributes };
struct FaultPlan {
    FileCall call = FileCall::read;
    int nth = 0;
    int error = 0;
};
// The plan counts its calls without a lock: a run that reads on several threads (the catalog's
// hashes) is not one to set it for.
// A plan replaces the one before it; no plan puts back the entries as the first plan found them.
// resetPlatformState (or restoreSystemCalls) puts back the real calls, which ends a plan too.
void setFaultPlan(std::optional<FaultPlan> plan);
// The calls of the plan's kind counted so far, up to its nth: a plan whose nth is never reached
// counts every call of its kind, which is how far a walk over them must go.
int faultPlanCallsCounted();
// A plan is set and its stand-ins are still in the table (no reset has put back the real calls).
bool faultPlanInPlace();

}  // namespace ctlx
