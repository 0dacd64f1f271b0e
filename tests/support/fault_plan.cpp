// The fault plan as a replacement of entries in the table of system calls: the calls of the plan's
// kind go through a stand-in that counts them and makes the planned one fail (or come up short),
// and every other call is the entry the plan found there. The layer's own code knows nothing of it.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64  // the table's offsets are those of files.cpp
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "support/fault_plan.h"

#include "platform/system_calls.h"

namespace ctlx {
namespace {

struct FaultPlanState {
    std::optional<FaultPlan> plan;
    int calls = 0;
    bool fired = false;
    SystemCalls found{};  // the table as the plan found it, put back when the plan goes
};
FaultPlanState moduleState;

// Whether this call of the plan's kind is the planned one; counted either way, up to it.
bool plannedNow()
{
    if (moduleState.fired || ++moduleState.calls != moduleState.plan->nth) {
        return false;
    }
    moduleState.fired = true;
    return true;
}

int plannedError()
{
    return moduleState.plan->error;
}

template <typename Result>
Result failWith(int error)
{
    errno = error;
    return static_cast<Result>(-1);
}

// A read or write planned with errno 0 moves only half of what it asks (at least one byte), as
// the system may: whoever asked must go on for the rest.
std::size_t shortened(std::size_t size)
{
    return std::min(size, std::max<std::size_t>(1, size / 2));
}

const SystemCalls& found()
{
    return moduleState.found;
}

// The stand-ins of a call that fails: the planned one fails with the plan's errno, without doing
// anything.
int plannedOpen(const char* path, int flags, mode_t mode)
{
    return plannedNow() ? failWith<int>(plannedError()) : found().open(path, flags, mode);
}

off_t plannedLseek(int descriptor, off_t offset, int whence)
{
    return plannedNow() ? failWith<off_t>(plannedError()) : found().lseek(descriptor, offset, whence);
}

int plannedRename(const char* from, const char* to)
{
    return plannedNow() ? failWith<int>(plannedError()) : found().rename(from, to);
}

int plannedUnlink(const char* path)
{
    return plannedNow() ? failWith<int>(plannedError()) : found().unlink(path);
}

int plannedStat(const char* path, struct stat* info)
{
    return plannedNow() ? failWith<int>(plannedError()) : found().stat(path, info);
}

int plannedLstat(const char* path, struct stat* info)
{
    return plannedNow() ? failWith<int>(plannedError()) : found().lstat(path, info);
}

int plannedFstat(int descriptor, struct stat* info)
{
    return plannedNow() ? failWith<int>(plannedError()) : found().fstat(descriptor, info);
}

int plannedFchown(int descriptor, uid_t owner, gid_t group)
{
    return plannedNow() ? failWith<int>(plannedError()) : found().fchown(descriptor, owner, group);
}

int plannedFchmod(int descriptor, mode_t mode)
{
    return plannedNow() ? failWith<int>(plannedError()) : found().fchmod(descriptor, mode);
}

#ifdef __linux__
int plannedFallocate(int descriptor, int mode, off_t offset, off_t length)
{
    return plannedNow() ? failWith<int>(plannedError()) : found().fallocate(descriptor, mode, offset, length);
}
#endif

// The stand-ins of a call that moves bytes: the planned one fails, or with errno 0 comes up short.
ssize_t plannedPwrite(int descriptor, const void* buffer, std::size_t size, off_t offset)
{
    if (!plannedNow()) {
        return found().pwrite(descriptor, buffer, size, offset);
    }
    if (plannedError() != 0) {
        return failWith<ssize_t>(plannedError());
    }
    return found().pwrite(descriptor, buffer, shortened(size), offset);
}

// POSIX lets a call take at least 16 parts (IOV_MAX), and the layer never asks for more.
constexpr int mostParts = 16;

ssize_t plannedPreadv(int descriptor, const iovec* vectors, int count, off_t offset)
{
    if (!plannedNow()) {
        return found().preadv(descriptor, vectors, count, offset);
    }
    if (plannedError() != 0) {
        return failWith<ssize_t>(plannedError());
    }
    std::array<iovec, mostParts> cut{};
    const int kept = std::min(count, mostParts);
    std::size_t total = 0;
    for (int i = 0; i < kept; ++i) {
        total += vectors[i].iov_len;
    }
    std::size_t room = shortened(total);
    int parts = 0;
    for (; parts < kept && room > 0; ++parts) {
        cut[static_cast<std::size_t>(parts)] = {vectors[parts].iov_base, std::min(vectors[parts].iov_len, room)};
        room -= cut[static_cast<std::size_t>(parts)].iov_len;
    }
    return found().preadv(descriptor, cut.data(), parts, offset);
}

// The entries of each kind of call. A read is preadv, the layer's one read; a write is pwrite, its
// one write; a look at a name or an open file is stat, lstat or fstat; the attributes a
// replacing file takes over are its owner and its mode.
void standIn(SystemCalls& table, FileCall call)
{
    switch (call) {
    case FileCall::open: table.open = plannedOpen; break;
    case FileCall::read: table.preadv = plannedPreadv; break;
    case FileCall::write: table.pwrite = plannedPwrite; break;
    case FileCall::seek: table.lseek = plannedLseek; break;
    case FileCall::rename: table.rename = plannedRename; break;
    case FileCall::remove: table.unlink = plannedUnlink; break;
    case FileCall::stat:
        table.stat = plannedStat;
        table.lstat = plannedLstat;
        table.fstat = plannedFstat;
        break;
    case FileCall::reserve:
#ifdef __linux__
        table.fallocate = plannedFallocate;
#endif
        break;
    case FileCall::attributes:
        table.fchown = plannedFchown;
        table.fchmod = plannedFchmod;
        break;
    }
}

// Whether the table still holds the stand-in of the plan's kind: a reset of the platform puts back
// the real calls without telling the plan, and the table it found then is no longer to be put back.
bool standingIn(const SystemCalls& table, FileCall call)
{
    switch (call) {
    case FileCall::open: return table.open == plannedOpen;
    case FileCall::read: return table.preadv == plannedPreadv;
    case FileCall::write: return table.pwrite == plannedPwrite;
    case FileCall::seek: return table.lseek == plannedLseek;
    case FileCall::rename: return table.rename == plannedRename;
    case FileCall::remove: return table.unlink == plannedUnlink;
    case FileCall::stat: return table.stat == plannedStat;
    case FileCall::reserve:
#ifdef __linux__
        return table.fallocate == plannedFallocate;
#else
        return true;
#endif
    case FileCall::attributes: return table.fchown == plannedFchown;
    }
    return false;
}

}  // namespace

void setFaultPlan(std::optional<FaultPlan> plan)
{
    if (faultPlanInPlace()) {
        systemCalls() = moduleState.found;
    }
    moduleState = FaultPlanState{plan, 0, false, systemCalls()};
    if (plan) {
        standIn(systemCalls(), plan->call);
    }
}

int faultPlanCallsCounted()
{
    return moduleState.calls;
}

bool faultPlanInPlace()
{
    return moduleState.plan && standingIn(systemCalls(), moduleState.plan->call);
}

}  // namespace ctlx
