// What a file that an output replaces by a rename must be (one the user may write, never a link
// into the system's trees), and what it passes on to the new file that takes its place.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64  // the stat calls must reach files of 2 GiB and more
#endif

#include "platform/replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/files_internal.h"
#include "platform/names.h"
#include "platform/system_calls.h"

namespace ctlx {
namespace {

bool isUnderSystemTree(std::string_view path)
{
    for (const std::string_view tree : {std::string_view("/dev"), std::string_view("/proc")}) {
        if (path.starts_with(tree) && (path.size() == tree.size() || path[tree.size()] == '/')) {
            return true;
        }
    }
    return false;
}

// /dev/stdout, /dev/fd/1 and /proc/self/fd/1 are links to whatever the run's streams are: the
// output would replace the link in /dev rather than reach the stream, however regular the file
// behind it is. An ordinary link, lying elsewhere and leading elsewhere, is replaced as a link.
bool isLinkIntoSystemTree(const std::string& path)
{
    struct stat info {};
    if (systemCalls().lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return false;
    }
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string lies;
    if (char* resolved = ::realpath(directory.c_str(), nullptr)) {
        lies = resolved;
        std::free(resolved);
    }
    std::string leads(static_cast<std::size_t>(PATH_MAX), '\0');
    const ssize_t length = ::readlink(path.c_str(), leads.data(), leads.size());
    leads.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    if (!leads.empty() && leads.front() != '/') {
        leads = lies + "/" + leads;
    }
    return isUnderSystemTree(lies) || isUnderSystemTree(leads);
}

}  // namespace

Status mayBeReplaced(std::string_view dosName)
{
    const Result<HostName> name = findHostName(dosName);
    if (!name) {
        // An unmapped drive: the make that follows says so. A look that failed says so now.
        return isAbsence(name.failure()) ? Status{} : name.status();
    }
    return mayBeReplaced(*name);
}

Status mayBeReplaced(const HostName& name)
{
    const std::string& path = name.path;
    if (isLinkIntoSystemTree(path)) {
        return refusal(name.display, "a link into /dev or /proc, not a file to replace");
    }
    struct stat info {};
    if (systemCalls().stat(path.c_str(), &info) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? Status{} : Status{systemFailure(errno, name.display)};
    }
    if (Status regular = unlessRegular(info.st_mode, name.display); !regular) {
        return regular;
    }
    if (systemCalls().faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return systemFailure(errno, name.display);
    }
    return {};
}

Status takeOverAttributes(FileHandle& file, const HostName& replaced)
{
    struct stat info {};
    if (systemCalls().stat(replaced.path.c_str(), &info) != 0) {
        // Nothing to replace: the new file keeps what it was made with (0666 less the umask).
        return errno == ENOENT || errno == ENOTDIR ? Status{} : Status{systemFailure(errno, replaced.display)};
    }
    // Owner and group first, since a change of owner may clear bits the mode then sets. Only a
    // privileged run may give a file away; for others the new file stays theirs, which is no loss
    // of protection, as the permission bits still say who may read it. The group is still kept
    // where the run is a member of it: in a shared folder the others of the group must go on
    // reading the file.
    if (systemCalls().fchown(file.descriptor, info.st_uid, info.st_gid) != 0) {
        if (errno != EPERM) {
            return failureOf(file, errno);
        }
        if (systemCalls().fchown(file.descriptor, static_cast<uid_t>(-1), info.st_gid) != 0 && errno != EPERM) {
            return failureOf(file, errno);
        }
    }
    // The permission bits alone: a set-user-ID or sticky bit is no business of an image file.
    if (systemCalls().fchmod(file.descriptor, info.st_mode & 0777) != 0) {
        return failureOf(file, errno);
    }
    return {};
}

}  // namespace ctlx
