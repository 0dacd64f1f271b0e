#include <string>

#include "driver/driver.h"
#include "platform/terminal.h"

namespace ctlx {
namespace {

constexpr const char* workFileName = "brenwick.sfc";
constexpr const char* noFileHere = "No File Here";

// A temporary output in the target's directory, so that the final rename stays on one file system.
std::string temporaryNameBeside(const PathPieces& target, int attempt)
{
    return target.drive + target.dir + "CTLX" + std::to_string(attempt) + ".TMP";
}

// An existing target must be writable, as opening it for writing would have required; a missing
// one is made by the rename at the end.
bool existingTargetWritable(const std::string& target)
{
    if (!fileExists(target)) {
        return true;
    }
    FileHandle probe;
    if (!openFile(probe, target, OpenMode::readWrite)) {
        return false;
    }
    closeFile(probe);
    return true;
}

}  // namespace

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

OpenFailure openForSplit(RunState& run)
{
    if (!openFile(run.source, run.sourcePath, OpenMode::read)) {
        return OpenFailure::source;
    }
    // The target is only checked here: the split itself creates its parts, and an existing file of
    // the target's name is left alone until then.
    if (fileExists(run.args[3])) {
        return existingTargetWritable(run.args[3]) ? OpenFailure::none : OpenFailure::target;
    }
    FileHandle probe;
    if (!openFile(probe, run.args[3], OpenMode::createWrite)) {
        return OpenFailure::target;
    }
    closeFile(probe);
    removeFile(run.args[3]);
    return OpenFailure::none;
}

OpenFailure openForJoin(RunState& run)
{
    // The target is not deleted: the rename at the end of the join replaces it, and a join that
    // writes nothing leaves it as it was.
    return openFile(run.source, run.sourcePath, OpenMode::read) ? OpenFailure::none : OpenFailure::source;
}

OpenFailure openForConvert(RunState& run)
{
    if (!openFile(run.source, run.sourcePath, OpenMode::read)) {
        return OpenFailure::source;
    }
    if (!existingTargetWritable(run.args[3])) {
        return OpenFailure::target;
    }
    const PathPieces target = splitPath(run.args[3]);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = temporaryNameBeside(target, attempt);
        if (fileExists(name)) {
            continue;
        }
        // Registered before it is made: an interrupt right after the create would otherwise leave
        // it behind. No file of the name is there yet, so removing the name early harms nothing.
        setInterruptCleanupPath(CleanupSlot::target, hostPath(name));
        if (!createExclusive(run.target, name)) {
            clearInterruptCleanupPath(CleanupSlot::target);
            return OpenFailure::target;
        }
        run.targetTempPath = name;
        // Messages about the output speak of the file the user asked for; the temporary name is
        // gone by the time they are read.
        run.target.name = run.args[3];
        return OpenFailure::none;
    }
    return OpenFailure::target;
}

bool openOneNameSource(RunState& run)
{
    run.sourcePath = resolveSourceName(run.args[1 + (run.cardNameMode ? 1 : 0)]);
    if (!openFile(run.source, run.sourcePath, OpenMode::readWrite)) {
        return false;
    }
    run.sourcePieces = splitPath(run.sourcePath);
    return true;
}

void splitRunNames(RunState& run)
{
    run.sourcePieces = splitPath(run.sourcePath);
    if (run.argCount >= 4) {
        run.targetPieces = splitPath(run.args[3]);
        run.workPath = run.targetPieces.drive + run.targetPieces.dir + workFileName;
    }
}

bool commitTarget(RunState& run)
{
    if (run.targetTempPath.empty()) {
        return true;
    }
    if (!closeFile(run.target) || !renameFile(run.targetTempPath, run.args[3])) {
        return false;
    }
    run.targetTempPath.clear();
    clearInterruptCleanupPath(CleanupSlot::target);
    return true;
}

void discardTemporaryTarget(RunState& run)
{
    if (run.targetTempPath.empty()) {
        return;
    }
    closeFile(run.target);
    removeFile(run.targetTempPath);
    run.targetTempPath.clear();
    clearInterruptCleanupPath(CleanupSlot::target);
}

}  // namespace ctlx
