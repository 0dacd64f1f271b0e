#include "platform/file_sets.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "platform/names.h"
#include "platform/path_pieces.h"
#include "platform/system_calls.h"

namespace ctlx {
namespace {

constexpr int asideAttempts = 1000;

std::string directoryPathOf(const std::string& hostFile)
{
    const std::size_t slash = hostFile.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : hostFile.substr(0, slash);
}

// The file now under hostTo, kept beside it under a name of the run's own until the set is in
// place. A second name (a hard link) leaves the file where it is, so the name never stands empty;
// where the file system has no hard links (FAT, exFAT, some network file systems) the file is
// renamed aside instead, and the name stands empty until the new file takes it. Nothing when no
// file is there.
struct Aside {
    std::string path;    // empty: nothing was under the name
    bool moved = false;  // renamed aside, not linked: only a rename back puts it under its name
};

// The refusals of a file system that cannot give a file a second name.
bool hasNoHardLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == EMLINK || error == ENOSYS;
}

// The name is taken first, made empty with O_EXCL, so that the rename can only ever replace a file
// of the run's own, never somebody's file that came to be under that name.
// 0 once moved, else the errno of the call that failed (the rename's, where the name was taken).
int moveAside(const std::string& hostTo, const std::string& path)
{
    const SystemCalls& calls = systemCalls();
    const int made = calls.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (made < 0) {
        return errno;
    }
    calls.close(made);  // empty, so nothing written can be lost by a failing close
    if (calls.rename(hostTo.c_str(), path.c_str()) != 0) {
        const int error = errno;
        calls.unlink(path.c_str());
        return error;
    }
    return 0;
}

// nextNumber goes on from the last name taken, so that a set of many parts tries each name once.
Result<Aside> keepAside(const std::string& hostTo, const std::string& name, int& nextNumber)
{
    struct stat info {};
    if (systemCalls().lstat(hostTo.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return Aside{};
        }
        return systemFailure(errno, name);
    }
    const std::string directory = directoryPathOf(hostTo);
    bool linksRefused = false;
    for (int attempt = 0; attempt < asideAttempts; ++attempt) {
        std::string path = directory + "/CTLX" + std::to_string(nextNumber++) + ".OLD";
        int error = 0;
        if (!linksRefused) {
            if (systemCalls().link(hostTo.c_str(), path.c_str()) == 0) {
                return Aside{std::move(path)};  // moved: nothing may fail once the link is there
            }
            error = errno;
            linksRefused = error != EEXIST && hasNoHardLinks(error);
        }
        if (linksRefused) {
            error = moveAside(hostTo, path);
            if (error == 0) {
                return Aside{std::move(path), true};
            }
        }
        if (error != EEXIST) {
            return systemFailure(error, name);
        }
    }
    return systemFailure(EEXIST, name);
}

// A file kept aside goes back under its name: over the new file, when that had already taken it.
void restoreAside(const Aside& aside, const std::string& hostTo)
{
    if (aside.path.empty()) {
        return;
    }
    systemCalls().rename(aside.path.c_str(), hostTo.c_str());
}

struct Done {
    std::string hostTo;
    Aside aside;
};

// What a failed rename leaves: each name put back to what it held, newest first.
void putBack(const std::vector<Done>& done)
{
    for (auto entry = done.rbegin(); entry != done.rend(); ++entry) {
        if (entry->aside.path.empty()) {
            systemCalls().unlink(entry->hostTo.c_str());
        } else {
            restoreAside(entry->aside, entry->hostTo);
        }
    }
}

// A removal that failed once is tried again: the run must not leave its own file behind for one
// failed call.
bool removeAside(const std::string& path)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (systemCalls().unlink(path.c_str()) == 0 || errno == ENOENT) {
            return true;
        }
    }
    return false;
}

// A second name that cannot be removed is named, as any file of the run's own that stays.
Status dropAsides(const std::vector<Done>& done)
{
    Status status;
    for (const Done& entry : done) {
        if (!entry.aside.path.empty() && !removeAside(entry.aside.path) && status.ok()) {
            const std::size_t slash = entry.aside.path.find_last_of('/');
            status = systemFailure(errno, entry.aside.path.substr(slash + 1));
        }
    }
    return status;
}

// CTLX, a number, then .TMP or .OLD, in any case: the names the run's own files are made under.
std::optional<bool> ownFileKind(std::string_view entry)
{
    const std::string name = upperCased(entry);
    if (name.size() < 9 || !name.starts_with("CTLX")) {
        return std::nullopt;
    }
    const std::string_view number = std::string_view(name).substr(4, name.size() - 8);
    const std::string_view suffix = std::string_view(name).substr(name.size() - 4);
    if (!std::all_of(number.begin(), number.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    if (suffix == ".TMP") {
        return false;
    }
    if (suffix == ".OLD") {
        return true;
    }
    return std::nullopt;
}

}  // namespace

std::vector<OwnFileLeft> ownFilesLeftBeside(std::string_view besideName, const std::string& besidePath)
{
    std::vector<OwnFileLeft> found;
    const std::string& host = besidePath;
    if (host.empty()) {
        return found;
    }
    // Closed however the look ends: an allocation that fails on the way must not leave it open.
    struct Closer {
        void operator()(DIR* listing) const { systemCalls().closedir(listing); }
    };
    const std::unique_ptr<DIR, Closer> listing(systemCalls().opendir(directoryPathOf(host).c_str()));
    if (!listing) {
        return found;
    }
    const PathPieces pieces = splitPath(besideName);
    const std::string directory = typedSpelling(pieces.drive + pieces.dir);
    while (const dirent* entry = systemCalls().readdir(listing.get())) {
        if (const std::optional<bool> keptAside = ownFileKind(entry->d_name)) {
            found.push_back({directory + entry->d_name, *keptAside});
        }
    }
    std::sort(found.begin(), found.end(), [](const OwnFileLeft& a, const OwnFileLeft& b) { return a.name < b.name; });
    return found;
}

std::string ownFileLeftNotice(const OwnFileLeft& left)
{
    const char* holds = left.keptAside ? "an old file kept aside while a set was replaced (the set beside it may be "
                                         "mixed), left by a run that was killed or is still running; left as it is"
                                       : "an unfinished output, left by a run that was killed or is still running; "
                                         "left as it is";
    return left.name + ": " + holds;
}

Result<bool> isRegularFile(const FileHandle& file)
{
    struct stat info {};
    if (systemCalls().fstat(file.descriptor, &info) != 0) {
        return failureOf(file, errno);
    }
    return S_ISREG(info.st_mode);
}

Result<HoldOutcome> holdDirectoryOf(DirectoryHold& hold, std::string_view dosName)
{
    releaseDirectory(hold);
    const std::string host = hostPath(dosName);
    if (host.empty()) {
        return systemFailure(ENOENT, std::string(dosName));
    }
    const std::string directory = directoryPathOf(host);
    const SystemCalls& calls = systemCalls();
    const int descriptor = calls.open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (descriptor < 0) {
        if (errno == EACCES) {
            return HoldOutcome::notPossible;
        }
        return systemFailure(errno, std::string(dosName));
    }
    int result = 0;
    do {
        result = calls.flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        calls.close(descriptor);  // only read: nothing to lose
        if (error == EWOULDBLOCK) {
            return HoldOutcome::heldByAnother;
        }
        return systemFailure(error, std::string(dosName));
    }
    hold.descriptor = descriptor;
    return HoldOutcome::held;
}

void releaseDirectory(DirectoryHold& hold)
{
    if (hold.descriptor >= 0) {
        systemCalls().close(hold.descriptor);
        hold.descriptor = -1;
    }
}

Status renameAsGroup(std::span<const GroupRename> renames)
{
    std::vector<Done> done;
    done.reserve(renames.size());
    int nextAside = 0;
    std::optional<Aside> aside;
    std::string hostTo;
    try {
        for (const GroupRename& rename : renames) {
            hostTo = rename.toPath;
            Result<Aside> kept = keepAside(hostTo, rename.to, nextAside);
            if (!kept) {
                putBack(done);
                return kept.status();
            }
            aside = *kept;
            if (systemCalls().rename(rename.fromPath.c_str(), hostTo.c_str()) != 0) {
                const Failure renamed = systemFailure(errno, rename.from + " -> " + rename.to);
                if (aside->moved) {
                    restoreAside(*aside, hostTo);  // the name stood empty: the old file goes back
                } else if (!aside->path.empty()) {
                    systemCalls().unlink(aside->path.c_str());
                }
                putBack(done);
                return renamed;
            }
            done.push_back({std::move(hostTo), std::move(*aside)});  // room reserved: no allocation
            aside.reset();
        }
    } catch (const std::bad_alloc&) {
        // Memory ran out halfway: the set goes back to what it was, as after a failed rename, and
        // the second name just made goes with it (or the file renamed aside goes back).
        if (aside && aside->moved) {
            restoreAside(*aside, hostTo);
        } else if (aside && !aside->path.empty()) {
            systemCalls().unlink(aside->path.c_str());
        }
        putBack(done);
        throw;
    }
    return dropAsides(done);
}

}  // namespace ctlx
