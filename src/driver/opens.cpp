// driver/opens: the files the run opens for its command, once its command line is read: the
// source (a wildcard, "*" and "." found first), and for each command what it reads and what it
// will replace, given to the run's file set before any work begins.
#include <optional>
#include <string>

#include "driver/driver.h"
#include "platform/names.h"
#include "platform/path_pieces.h"
#include "platform/replacement.h"

namespace ctlx {
namespace {

constexpr const char* noFileHere = "No File Here";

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

namespace {

IoStatus openSource(RunState& run, OpenMode mode)
{
    if (!openFile(run.source, run.sourcePath, mode)) {
        return {false, lastFailureOf(displayName(run.sourcePath))};
    }
    return run.files.addInput(run.source);
}

// The same-name check before the slide compares names; this one, with the source open, asks the
// file itself, so that a look that failed there cannot let the source be replaced.
IoStatus refuseTargetThatIsSource(RunState& run)
{
    return run.files.admitOutputName(run.args[3]);
}

}  // namespace

IoStatus openForSplit(RunState& run)
{
    IoStatus opened = openSource(run, OpenMode::read);
    if (!opened.ok) {
        return opened;
    }
    // Only checked here: each part is made under a name of its own and renamed when complete, so an
    // existing file of the target's name is left alone until its part replaces it.
    if (!mayBeReplaced(run.args[3])) {
        return {false, "Target File Error !!: " + lastFailureOf(displayName(run.args[3]))};
    }
    const IoStatus probed = run.files.probeDirectoryOf(run.args[3]);
    if (!probed.ok) {
        return {false, "Target File Error !!: " + probed.message};
    }
    return {};
}

IoStatus openForJoin(RunState& run)
{
    // The target is not deleted: the work file is renamed onto it when the join is complete, and a
    // join that is not leaves it as it was.
    run.files.addReplacedName(run.args[3]);
    const IoStatus opened = openSource(run, OpenMode::read);
    return opened.ok ? refuseTargetThatIsSource(run) : opened;
}

IoStatus openForConvert(RunState& run)
{
    IoStatus opened = openSource(run, OpenMode::read);
    if (!opened.ok) {
        return opened;
    }
    run.files.addReplacedName(run.args[3]);
    opened = refuseTargetThatIsSource(run);
    if (!opened.ok) {
        return opened;
    }
    if (!run.files.createOutput(run.target, run.args[3], run.args[3])) {
        return {false, "Target File Open Error!!: " + lastFailureOf(displayName(run.args[3]))};
    }
    return {};
}

IoStatus openOneNameSource(RunState& run)
{
    const bool newCardName = commandIs(run, Command::cardName);
    run.sourcePath = resolveSourceName(run.args[newCardName ? 2 : 1]);
    // Only a new card name is written into the source; the report only reads it.
    const IoStatus opened = openSource(run, newCardName ? OpenMode::readWrite : OpenMode::read);
    if (opened.ok) {
        run.sourcePieces = splitPath(run.sourcePath);
    }
    return opened;
}

void splitRunNames(RunState& run)
{
    run.sourcePieces = splitPath(run.sourcePath);
    if (run.args.size() >= 4) {
        run.targetPieces = splitPath(run.args[3]);
    }
}

}  // namespace ctlx
