#include "driver/file_set.h"

#include <cerrno>
#include <string>

#include "driver/driver.h"
#include "platform/cleanup.h"

namespace ctlx {
namespace {

constexpr const char* noFileHere = "No File Here";

// The directory part of a name, as the program holds it.
std::string directoryOf(const std::string& name)
{
    const PathPieces pieces = splitPath(name);
    return pieces.drive + pieces.dir;
}

}  // namespace

IoStatus FileSet::addInput(const FileHandle& input)
{
    const std::optional<FileIdentity> identity = identityOf(input);
    if (!identity) {
        return fileFailure(input.name);
    }
    inputs_.push_back(*identity);
    return {};
}

void FileSet::addReplacedName(const std::string& name)
{
    replacedNames_.push_back(name);
}

IoStatus FileSet::mayWrite(const std::string& finalName)
{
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

bool FileSet::createOutput(FileHandle& file, const std::string& besideName, const std::string& finalName)
{
    if (!finalName.empty() && !mayBeReplaced(finalName)) {
        file.name = finalName;
        return false;
    }
    const std::string directory = directoryOf(besideName);
    for (int number = 0; number < ownFileAttempts; ++number) {
        const std::string ownName = directory + ownFilePrefix + std::to_string(number) + ownFileSuffix;
        Output output;
        output.ownName = ownName;
        output.finalName = finalName;
        {
            // Made and held for the interrupt handler as one step: there is no moment with the
            // file on disk and the handler not knowing it.
            const InterruptsDeferred deferred;
            if (!createFresh(file, ownName)) {
                if (errno == EEXIST) {
                    continue;
                }
                return false;
            }
            output.hostPath = hostPath(ownName);
            output.cleanupSlot = holdForCleanup(output.hostPath);
            const std::optional<FileIdentity> identity = identityOf(file);
            if (output.cleanupSlot < 0 || !identity) {
                const int error = identity ? ENAMETOOLONG : errno;
                closeFile(file);
                removeFile(ownName);
                releaseCleanup(output.cleanupSlot);
                errno = error;
                return false;
            }
            output.identity = *identity;
            output.descriptor = file.descriptor;
        }
        // Messages about the output speak of the file the user asked for.
        file.name = finalName.empty() ? ownName : finalName;
        outputs_.push_back(output);
        return true;
    }
    errno = EEXIST;
    return false;
}

// The output is known by its open descriptor, not by what it is called: the handle may have moved
// (the join's work file becomes the source) and its name is the one messages use.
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
    output.live = false;
    if (!removeFile(output.ownName) && fileExists(output.ownName)) {
        const IoStatus failure = fileFailure(output.ownName);
        releaseCleanup(output.cleanupSlot);
        return failure;
    }
    releaseCleanup(output.cleanupSlot);
    return {};
}

IoStatus FileSet::commitOutput(FileHandle& file)
{
    Output* output = outputOf(file);
    if (output == nullptr || output->finalName.empty()) {
        return {false, file.name + ": not an output of this run"};
    }
    const std::string finalName = output->finalName;
    output->descriptor = -1;
    if (!closeFile(file)) {
        IoStatus failure = fileFailure(finalName);
        removeOutput(*output);
        return failure;
    }
    const InterruptsDeferred deferred;
    if (!renameFile(output->ownName, finalName)) {
        IoStatus failure = {false, output->ownName + " -> " + finalName + ": " + lastErrorText()};
        const IoStatus removed = removeOutput(*output);
        if (!removed.ok) {
            failure.message += "; " + removed.message;
        }
        return failure;
    }
    output->live = false;
    releaseCleanup(output->cleanupSlot);
    return {};
}

IoStatus FileSet::discardOutput(FileHandle& file)
{
    Output* output = outputOf(file);
    closeFile(file);
    if (output != nullptr) {
        output->descriptor = -1;
    }
    if (output == nullptr) {
        return {};
    }
    return removeOutput(*output);
}

IoStatus FileSet::mayRead(const FileHandle& input)
{
    const std::optional<FileIdentity> identity = identityOf(input);
    if (!identity) {
        return fileFailure(input.name);
    }
    for (const Output& output : outputs_) {
        if (output.live && output.identity == *identity) {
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

std::string resolveSourceName(const std::string& word)
{
    PathPieces pieces = splitPath(word);
    const bool currentDirectory = word == "*" || word == ".";
    if (currentDirectory) {
        pieces.drive.clear();
        pieces.dir.clear();
    }
    std::optional<std::string> found = findFirstFile(word);
    if (!found && !currentDirectory) {
        return word;
    }
    if (currentDirectory) {
        found = findFirstFile("*.*");
        if (!found) {
            found = noFileHere;
        }
    }
    return pieces.drive + pieces.dir + *found;
}

bool targetIsSource(const std::string& sourcePath, const std::string& target)
{
    return sourcePath == target || sameFile(sourcePath, target);
}

OpenOutcome openSource(RunState& run, OpenMode mode)
{
    if (!openFile(run.source, run.sourcePath, mode)) {
        return {OpenFailure::source, run.sourcePath + ": " + lastErrorText()};
    }
    const IoStatus known = run.files.addInput(run.source);
    if (!known.ok) {
        return {OpenFailure::source, known.message};
    }
    return {};
}

OpenOutcome openForSplit(RunState& run)
{
    OpenOutcome opened = openSource(run, OpenMode::read);
    if (opened.failure != OpenFailure::none) {
        return opened;
    }
    // Only checked here: each part is made under a name of its own and renamed when complete, so an
    // existing file of the target's name is left alone until its part replaces it.
    if (!mayBeReplaced(run.args[3])) {
        return {OpenFailure::target, "Target File Error !!: " + run.args[3] + ": " + lastErrorText()};
    }
    const IoStatus probed = run.files.probeDirectoryOf(run.args[3]);
    if (!probed.ok) {
        return {OpenFailure::target, "Target File Error !!: " + probed.message};
    }
    return {};
}

OpenOutcome openForJoin(RunState& run)
{
    // The target is not deleted: the work file is renamed onto it when the join is complete, and a
    // join that is not leaves it as it was.
    run.files.addReplacedName(run.args[3]);
    return openSource(run, OpenMode::read);
}

OpenOutcome openForConvert(RunState& run)
{
    OpenOutcome opened = openSource(run, OpenMode::read);
    if (opened.failure != OpenFailure::none) {
        return opened;
    }
    run.files.addReplacedName(run.args[3]);
    if (!run.files.createOutput(run.target, run.args[3], run.args[3])) {
        return {OpenFailure::target, "Target File Open Error!!: " + run.args[3] + ": " + lastErrorText()};
    }
    return {};
}

OpenOutcome openOneNameSource(RunState& run)
{
    run.sourcePath = resolveSourceName(run.args[1 + (run.cardNameMode ? 1 : 0)]);
    // Only a new card name is written into the source; the report only reads it.
    OpenOutcome opened = openSource(run, run.cardNameMode ? OpenMode::readWrite : OpenMode::read);
    if (opened.failure == OpenFailure::none) {
        run.sourcePieces = splitPath(run.sourcePath);
    }
    return opened;
}

void splitRunNames(RunState& run)
{
    run.sourcePieces = splitPath(run.sourcePath);
    if (run.argCount >= 4) {
        run.targetPieces = splitPath(run.args[3]);
    }
}

}  // namespace ctlx
