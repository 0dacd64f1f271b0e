#include "platform/file_sets.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <optional>
#include <utility>
#include <vector>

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

// A second name of the run's own for the file now under hostTo, beside it; the file itself stays
// where it is, so the name never stands empty. Nothing when no file is there.
struct Aside {
    std::string path;  // empty: nothing was under the name
};

// nextNumber goes on from the last name taken, so that a set of many parts tries each name once.
// On failure, error gets the errno.
std::optional<Aside> keepAside(const std::string& hostTo, int& nextNumber, int& error)
{
    struct stat info {};
    if (::lstat(hostTo.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            return Aside{};
        }
        error = errno;
        return std::nullopt;
    }
    const std::string directory = directoryPathOf(hostTo);
    for (int attempt = 0; attempt < asideAttempts; ++attempt) {
        std::string path = directory + "/CTLX" + std::to_string(nextNumber++) + ".OLD";
        if (::link(hostTo.c_str(), path.c_str()) == 0) {
            return Aside{std::move(path)};  // moved: nothing may fail once the link is there
        }
        if (errno != EEXIST) {
            error = errno;
            return std::nullopt;
        }
    }
    error = EEXIST;
    return std::nullopt;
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
            ::unlink(entry->hostTo.c_str());
        } else {
            ::rename(entry->aside.path.c_str(), entry->hostTo.c_str());
        }
    }
}

// A second name that cannot be removed is named, as any file of the run's own that stays.
IoStatus dropAsides(const std::vector<Done>& done)
{
    IoStatus status;
    for (const Done& entry : done) {
        if (!entry.aside.path.empty() && ::unlink(entry.aside.path.c_str()) != 0 && status.ok) {
            const std::size_t slash = entry.aside.path.find_last_of('/');
            status = {false, describeFailure({errno, {}, entry.aside.path.substr(slash + 1)})};
        }
    }
    return status;
}

}  // namespace

bool isRegularFile(const FileHandle& file)
{
    struct stat info {};
    return file.descriptor >= 0 && ::fstat(file.descriptor, &info) == 0 && S_ISREG(info.st_mode);
}

HoldOutcome holdDirectoryOf(DirectoryHold& hold, std::string_view dosName, std::string& errorText)
{
    releaseDirectory(hold);
    const std::string host = hostPath(dosName);
    if (host.empty()) {
        errorText = failureText({ENOENT, {}, {}});
        return HoldOutcome::failed;
    }
    const std::string directory = directoryPathOf(host);
    const int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        errorText = failureText({errno, {}, {}});
        return HoldOutcome::failed;
    }
    int result = 0;
    do {
        result = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        const int error = errno;
        ::close(descriptor);
        if (error == EWOULDBLOCK) {
            return HoldOutcome::heldByAnother;
        }
        errorText = failureText({error, {}, {}});
        return HoldOutcome::failed;
    }
    hold.descriptor = descriptor;
    return HoldOutcome::held;
}

void releaseDirectory(DirectoryHold& hold)
{
    if (hold.descriptor >= 0) {
        ::close(hold.descriptor);
        hold.descriptor = -1;
    }
}

IoStatus renameAsGroup(std::span<const GroupRename> renames)
{
    std::vector<Done> done;
    done.reserve(renames.size());
    int nextAside = 0;
    std::optional<Aside> aside;
    try {
        for (const GroupRename& rename : renames) {
            std::string hostTo = hostPath(rename.to);
            int error = ENOENT;  // a name that leads nowhere has nothing to keep aside
            aside = hostTo.empty() ? std::nullopt : keepAside(hostTo, nextAside, error);
            if (!aside) {
                putBack(done);
                return {false, describeFailure({error, {}, rename.to})};
            }
            if (!renameFile(rename.from, rename.to)) {
                FileError failed = lastFailure();
                failed.name = rename.from + " -> " + rename.to;
                const IoStatus failure{false, describeFailure(failed)};
                if (!aside->path.empty()) {
                    ::unlink(aside->path.c_str());
                }
                putBack(done);
                return failure;
            }
            done.push_back({std::move(hostTo), std::move(*aside)});  // room reserved: no allocation
            aside.reset();
        }
    } catch (const std::bad_alloc&) {
        // Memory ran out halfway: the set goes back to what it was, as after a failed rename, and
        // the second name just made goes with it.
        if (aside && !aside->path.empty()) {
            ::unlink(aside->path.c_str());
        }
        putBack(done);
        throw;
    }
    return dropAsides(done);
}

}  // namespace ctlx
