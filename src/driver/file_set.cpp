#include "driver/file_set.h"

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

IoStatus FileSet::addInput(const FileHandle& input)
{
    noteName(input.name);
    const std::optional<FileIdentity> identity = identityOf(input);
    if (!identity) {
        return fileFailure(input.name);
    }
    inputs_.push_back(*identity);
    return {};
}

void FileSet::addReplacedName(const std::string& name)
{
    noteName(name);
    replacedNames_.push_back(name);
}

IoStatus FileSet::admitOutputName(const std::string& finalName)
{
    noteName(finalName);
    const std::optional<FileIdentity> identity = identityOf(finalName);
    if (!identity) {
        // A name that leads nowhere is no input; one that cannot be looked at might be.
        if (errno == ENOENT || errno == ENOTDIR) {
            return {};
        }
        return fileFailure(finalName);
    }
    for (const FileIdentity& input : inputs_) {
        if (input == *identity) {
            return {false, sameFileMessage};
        }
    }
    return {};
}

// Looked for once a directory, before the run's first own file there: what is found then is no file
// of this run.
void FileSet::noteFilesLeftBeside(const std::string& besideName)
{
    const std::string host = hostPath(besideName);
    const std::string directory = host.substr(0, host.rfind('/') + 1);
    for (const std::string& looked : directoriesLooked_) {
        if (looked == directory) {
            return;
        }
    }
    directoriesLooked_.push_back(directory);
    for (const OwnFileLeft& left : ownFilesLeftBeside(besideName)) {
        // A name the user gave the run (a target called CTLX1.TMP) is theirs, not a file left.
        if (std::find(namesOfTheRun_.begin(), namesOfTheRun_.end(), lastComponentOf(left.name)) ==
            namesOfTheRun_.end()) {
            leftoverNotices_.push_back(ownFileLeftNotice(left));
        }
    }
}

bool FileSet::createOutput(FileHandle& file, const std::string& besideName, const std::string& finalName)
{
    if (!finalName.empty()) {
        noteName(finalName);
    }
    noteFilesLeftBeside(besideName);
    if (!finalName.empty()) {
        if (!mayBeReplaced(finalName)) {
            file.name = finalName;
            return false;
        }
    }
    for (int number = 0; number < ownFileAttempts; ++number) {
        const std::string ownFile = ownFilePrefix + std::to_string(number) + ownFileSuffix;
        if (isNameOfTheRun(ownFile)) {
            continue;  // the target, a part or the source: the end of the run would remove it
        }
        Output output;
        output.finalName = finalName;
        // Room for the record is taken before the file is made: an allocation that fails after it
        // would leave a file that nothing knows of.
        outputs_.reserve(outputs_.size() + 1);
        {
            // Made and held for the interrupt handler as one step: there is no moment with the
            // file on disk and the handler not knowing it.
            const InterruptsDeferred deferred;
            const std::optional<FreshFile> made = createFresh(file, besideName, ownFile);
            if (!made) {
                if (errno == EEXIST) {
                    continue;
                }
                return false;
            }
            output.cleanupSlot = holdForCleanup(*made);
            if (output.cleanupSlot < 0) {
                closeFile(file);  // removed next, never written
                removeFresh(*made);
                errno = ENAMETOOLONG;
                return false;
            }
            try {
                output.made = *made;
                output.ownName = file.name;
                // Messages about the output speak of the file the user asked for.
                file.name = finalName.empty() ? output.ownName : finalName;
            } catch (const std::bad_alloc&) {
                closeFile(file);  // removed next, never written
                removeFresh(*made);
                releaseCleanup(output.cleanupSlot);
                throw;
            }
            output.descriptor = file.descriptor;
        }
        outputs_.push_back(std::move(output));
        return true;
    }
    errno = EEXIST;
    return false;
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

IoStatus FileSet::removeOutput(Output& output)
{
    const InterruptsDeferred deferred;
    bool removed = false;
    for (int attempt = 0; attempt < removalAttempts && !removed; ++attempt) {
        removed = removeFresh(output.made);
    }
    // Live until the removal has been tried, so that one that could not be tried (no memory for
    // its message) is tried again at the end of the run.
    output.live = false;
    const IoStatus result = removed ? IoStatus{} : IoStatus{false, lastFailureOf(output.ownName)};
    releaseCleanup(output.cleanupSlot);
    return result;
}

// The output ends as it is only once nothing can fail any more before the rename, and a failure
// on the way removes it, so that the user's name holds the old file or the complete new one.
// A complete output closed: it takes the attributes of the file it is to replace while it is still
// open, and on any failure it is removed, so that the user's name keeps the old file.
IoStatus FileSet::closeComplete(FileHandle& file, Output& output)
{
    if (!takeOverAttributes(file, output.finalName)) {
        IoStatus failure = fileFailure(output.finalName);
        closeFile(file);  // removed next: what its close might lose is given up anyway
        output.descriptor = -1;
        removeOutput(output);
        return failure;
    }
    output.descriptor = -1;
    if (!closeFile(file)) {
        IoStatus failure = fileFailure(output.finalName);
        removeOutput(output);
        return failure;
    }
    return {};
}

IoStatus FileSet::commitOutput(FileHandle& file)
{
    Output* output = outputOf(file);
    if (output == nullptr || output->finalName.empty()) {
        return {false, namedMessage(file.name, "not an output of this run")};
    }
    const std::string finalName = output->finalName;
    if (IoStatus closed = closeComplete(file, *output); !closed.ok) {
        return closed;
    }
    const InterruptsDeferred deferred;
    if (!renameFresh(output->made, finalName)) {
        IoStatus failure = {false, output->ownName + " -> " + lastFailureOf(displayName(finalName))};
        addFailure(failure, removeOutput(*output));
        return failure;
    }
    output->live = false;
    releaseCleanup(output->cleanupSlot);
    return {};
}

IoStatus FileSet::discardOutput(FileHandle& file)
{
    Output* output = outputOf(file);
    closeFile(file);  // a file given up: what its close might lose is lost anyway
    if (output == nullptr) {
        return {};
    }
    output->descriptor = -1;
    return removeOutput(*output);
}

IoStatus FileSet::holdOutput(FileHandle& file)
{
    Output* output = outputOf(file);
    if (output == nullptr || output->finalName.empty()) {
        return {false, namedMessage(file.name, "not an output of this run")};
    }
    // Closed now, its attributes taken: the renames of the set come later, all at once.
    if (IoStatus closed = closeComplete(file, *output); !closed.ok) {
        return closed;
    }
    output->held = true;
    return {};
}

IoStatus FileSet::commitHeldOutputs()
{
    std::vector<GroupRename> renames;
    std::vector<Output*> held;
    for (Output& output : outputs_) {
        if (output.live && output.held) {
            renames.push_back({output.ownName, output.finalName});
            held.push_back(&output);
        }
    }
    const InterruptsDeferred deferred;
    IoStatus status = renameAsGroup(renames);
    for (Output* output : held) {
        if (status.ok) {
            output->live = false;
            releaseCleanup(output->cleanupSlot);
            continue;
        }
        addFailure(status, removeOutput(*output));
    }
    return status;
}

IoStatus FileSet::admitInput(const FileHandle& input)
{
    noteName(input.name);
    const std::optional<FileIdentity> identity = identityOf(input);
    if (!identity) {
        return fileFailure(input.name);
    }
    for (const Output& output : outputs_) {
        if (output.live && output.made.identity == *identity) {
            return {false, sameFileMessage};
        }
    }
    for (const std::string& name : replacedNames_) {
        const std::optional<FileIdentity> replaced = identityOf(name);
        if (replaced && *replaced == *identity) {
            return {false, sameFileMessage};
        }
    }
    inputs_.push_back(*identity);
    return {};
}

bool FileSet::isKnownInput(const FileHandle& input)
{
    const std::optional<FileIdentity> identity = identityOf(input);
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

IoStatus FileSet::discardAll()
{
    IoStatus result;
    for (Output& output : outputs_) {
        if (!output.live) {
            continue;
        }
        const IoStatus removed = removeOutput(output);
        if (!removed.ok && result.ok) {
            result = removed;
        }
    }
    return result;
}

IoStatus FileSet::probeDirectoryOf(const std::string& name)
{
    FileHandle probe;
    if (!createOutput(probe, name, std::string())) {
        return fileFailure(name);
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
