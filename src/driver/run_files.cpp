#include "driver/run_files.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <string>
#include <utility>

#include "driver/driver.h"
#include "platform/cleanup.h"
#include "platform/file_sets.h"
#include "platform/names.h"
#include "platform/path_pieces.h"
#include "platform/replacement.h"

namespace ctlx {
namespace {

std::string lastComponentOf(const std::string& name)
{
    const PathPieces pieces = splitPath(name);
    return upperCased(pieces.name + pieces.ext);
}

// A part of a set differs from its first part in one place: every part of a set named in the run
// is covered by the one name the run holds, without forming the names ahead.
bool isNameOrStepOf(const std::string& candidate, const std::string& used)
{
    if (candidate.size() != used.size()) {
        return false;
    }
    int differences = 0;
    for (std::size_t i = 0; i < candidate.size(); ++i) {
        differences += candidate[i] == used[i] ? 0 : 1;
    }
    return differences <= 1;
}

// A look at a file that failed once is asked again before the file is given up: the end of the
// run must not leave its own file behind for one failed stat.
constexpr int removalAttempts = 2;

}  // namespace

Status sameFileRefusal()
{
    return refusal({}, sameFileMessage, FailureKind::sameFile);
}

void FileSet::noteName(const std::string& name)
{
    namesOfTheRun_.push_back(lastComponentOf(name));
}

bool FileSet::isNameOfTheRun(const std::string& ownFile) const
{
    const std::string candidate = upperCased(ownFile);
    for (const std::string& used : namesOfTheRun_) {
        if (isNameOrStepOf(candidate, used)) {
            return true;
        }
    }
    return false;
}

Status FileSet::addInput(const FileHandle& input)
{
    noteName(input.name);
    const Result<FileIdentity> identity = identityOf(input);
    if (!identity) {
        return identity.status();
    }
    inputs_.push_back(*identity);
    return {};
}

void FileSet::addReplacedName(const std::string& name)
{
    noteName(name);
    replacedNames_.push_back(name);
}

Status FileSet::admitOutputName(const std::string& finalName)
{
    noteName(finalName);
    const Result<FileIdentity> identity = identityOf(finalName);
    if (!identity) {
        // A name that leads nowhere is no input; one that cannot be looked at might be.
        return isAbsence(identity.failure()) ? Status{} : identity.status();
    }
    for (const FileIdentity& input : inputs_) {
        if (input == *identity) {
            return sameFileRefusal();
        }
    }
    return {};
}

// Looked for once a directory, before the run's first own file there: what is found then is no file
// of this run.
void FileSet::noteFilesLeftBeside(const std::string& besideName, const std::string& besidePath)
{
    const std::string directory = besidePath.substr(0, besidePath.rfind('/') + 1);
    for (const std::string& looked : directoriesLooked_) {
        if (looked == directory) {
            return;
        }
    }
    directoriesLooked_.push_back(directory);
    for (const OwnFileLeft& left : ownFilesLeftBeside(besideName, besidePath)) {
        // A name the user gave the run (a target called CTLX1.TMP) is theirs, not a file left.
        if (std::find(namesOfTheRun_.begin(), namesOfTheRun_.end(), lastComponentOf(left.name)) ==
            namesOfTheRun_.end()) {
            leftoverNotices_.push_back(ownFileLeftNotice(left));
        }
    }
}

Status FileSet::createOutput(FileHandle& file, const std::string& besideName, const std::string& finalName)
{
    if (!finalName.empty()) {
        noteName(finalName);
    }
    // Each name is looked up once here: what the output replaces, where it is renamed to and the
    // folder it is made in are the file found now.
    const Result<HostName> beside = findHostName(besideName);
    noteFilesLeftBeside(besideName, beside ? beside->path : std::string());
    HostName finalHost;
    if (!finalName.empty()) {
        const Result<HostName> found = finalName == besideName ? beside : findHostName(finalName);
        // An unmapped drive is left to the make below, which says so.
        if (!found && !isAbsence(found.failure())) {
            file.name = finalName;
            return found.status();
        }
        if (found) {
            if (Status replaceable = mayBeReplaced(*found); !replaceable) {
                file.name = finalName;
                return replaceable;
            }
            finalHost = *found;
        }
    }
    for (int number = 0; number < ownFileAttempts; ++number) {
        const std::string ownFile = ownFilePrefix + std::to_string(number) + ownFileSuffix;
        if (isNameOfTheRun(ownFile)) {
            continue;  // the target, a part or the source: the end of the run would remove it
        }
        Output output;
        output.finalName = finalName;
        output.finalHost = finalHost;
        // Room for the record is taken before the file is made: an allocation that fails after it
        // would leave a file that nothing knows of.
        outputs_.reserve(outputs_.size() + 1);
        {
            // Made and held for the interrupt handler as one step: there is no moment with the
            // file on disk and the handler not knowing it.
            const InterruptsDeferred deferred;
            const Result<FreshFile> made = createFresh(file, besideName, ownFile);
            if (!made) {
                if (made.failure().error == EEXIST) {
                    continue;
                }
                return made.status();
            }
            output.cleanupSlot = holdForCleanup(*made);
            if (output.cleanupSlot < 0) {
                letGo(file);                            // removed next, never written
                static_cast<void>(removeFresh(*made));  // the failure to tell is the one before
                return systemFailure(ENAMETOOLONG, file.name);
            }
            try {
                output.made = *made;
                output.ownName = file.name;
                // Messages about the output speak of the file the user asked for.
                file.name = finalName.empty() ? output.ownName : finalName;
            } catch (const std::bad_alloc&) {
                letGo(file);  // removed next, never written
                static_cast<void>(removeFresh(*made));
                releaseCleanup(output.cleanupSlot);
                throw;
            }
            output.descriptor = file.descriptor;
        }
        outputs_.push_back(std::move(output));
        return {};
    }
    return systemFailure(EEXIST, file.name);
}

// The output is known by its open descriptor, not by what it is called: its name is the one
// messages use (the join's work file is named for the target).
FileSet::Output* FileSet::outputOf(const FileHandle& file)
{
    if (!isOpen(file)) {
        return nullptr;
    }
    for (Output& output : outputs_) {
        if (output.live && output.descriptor == file.descriptor) {
            return &output;
        }
    }
    return nullptr;
}

Status FileSet::removeOutput(Output& output)
{
    const InterruptsDeferred deferred;
    Status removed = removeFresh(output.made);
    for (int attempt = 1; attempt < removalAttempts && !removed; ++attempt) {
        removed = removeFresh(output.made);
    }
    // Live until the removal has been tried, so that one that could not be tried (no memory for
    // its message) is tried again at the end of the run.
    output.live = false;
    Status result = removed ? Status{} : std::move(removed).named(output.ownName);
    releaseCleanup(output.cleanupSlot);
    return result;
}

// The output ends as it is only once nothing can fail any more before the rename, and a failure
// on the way removes it, so that the user's name holds the old file or the complete new one.
// A complete output closed: it takes the attributes of the file it is to replace while it is still
// open, and on any failure it is removed, so that the user's name keeps the old file.
Status FileSet::closeComplete(FileHandle& file, Output& output)
{
    if (Status taken = takeOverAttributes(file, output.finalHost); !taken) {
        letGo(file);  // removed next: what its close might lose is given up anyway
        output.descriptor = -1;
        static_cast<void>(removeOutput(output));  // the failure to tell is the one before
        return std::move(taken).named(output.finalHost.display);
    }
    output.descriptor = -1;
    if (Status closed = closeFile(file); !closed) {
        static_cast<void>(removeOutput(output));
        return std::move(closed).named(output.finalHost.display);
    }
    return {};
}

Status FileSet::commitOutput(FileHandle& file)
{
    Output* output = outputOf(file);
    if (output == nullptr || output->finalName.empty()) {
        return refusal(file.name, "not an output of this run");
    }
    if (Status closed = closeComplete(file, *output); !closed) {
        return closed;
    }
    const InterruptsDeferred deferred;
    if (Status renamed = renameFresh(output->made, output->finalHost); !renamed) {
        Status failure = std::move(renamed).named(output->ownName + " -> " + output->finalHost.display);
        failure.alsoFailed(removeOutput(*output));
        return failure;
    }
    output->live = false;
    releaseCleanup(output->cleanupSlot);
    return {};
}

Status FileSet::discardOutput(FileHandle& file)
{
    Output* output = outputOf(file);
    letGo(file);  // a file given up: what its close might lose is lost anyway
    if (output == nullptr) {
        return {};
    }
    output->descriptor = -1;
    return removeOutput(*output);
}

Status FileSet::holdOutput(FileHandle& file)
{
    Output* output = outputOf(file);
    if (output == nullptr || output->finalName.empty()) {
        return refusal(file.name, "not an output of this run");
    }
    // Closed now, its attributes taken: the renames of the set come later, all at once.
    if (Status closed = closeComplete(file, *output); !closed) {
        return closed;
    }
    output->held = true;
    return {};
}

Status FileSet::commitHeldOutputs()
{
    std::vector<GroupRename> renames;
    std::vector<Output*> held;
    for (Output& output : outputs_) {
        if (output.live && output.held) {
            renames.push_back({output.ownName, output.finalName, output.made.hostPath, output.finalHost.path});
            held.push_back(&output);
        }
    }
    const InterruptsDeferred deferred;
    Status status = renameAsGroup(renames);
    for (Output* output : held) {
        if (status.ok()) {
            output->live = false;
            releaseCleanup(output->cleanupSlot);
            continue;
        }
        status.alsoFailed(removeOutput(*output));
    }
    return status;
}

Status FileSet::admitInput(const FileHandle& input)
{
    noteName(input.name);
    const Result<FileIdentity> identity = identityOf(input);
    if (!identity) {
        return identity.status();
    }
    for (const Output& output : outputs_) {
        if (output.live && output.made.identity == *identity) {
            return sameFileRefusal();
        }
    }
    for (const std::string& name : replacedNames_) {
        const Result<FileIdentity> replaced = identityOf(name);
        if (replaced && *replaced == *identity) {
            return sameFileRefusal();
        }
    }
    inputs_.push_back(*identity);
    return {};
}

bool FileSet::isKnownInput(const FileHandle& input)
{
    const Result<FileIdentity> identity = identityOf(input);
    if (!identity) {
        return false;
    }
    for (const FileIdentity& known : inputs_) {
        if (known == *identity) {
            return true;
        }
    }
    return false;
}

Status FileSet::discardAll()
{
    Status result;
    for (Output& output : outputs_) {
        if (!output.live) {
            continue;
        }
        const Status removed = removeOutput(output);
        if (!removed.ok() && result.ok()) {
            result = removed;
        }
    }
    return result;
}

Status FileSet::probeDirectoryOf(const std::string& name)
{
    FileHandle probe;
    if (Status created = createOutput(probe, name, std::string()); !created) {
        return std::move(created).named(displayName(name));
    }
    return discardOutput(probe);
}

std::vector<std::string> FileSet::liveOutputNames() const
{
    std::vector<std::string> names;
    for (const Output& output : outputs_) {
        if (output.live) {
            names.push_back(output.ownName);
        }
    }
    return names;
}

}  // namespace ctlx
