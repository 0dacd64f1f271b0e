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
constexpr const char* targetFileError = "Target File Error !!";

}  // namespace

std::string resolveSourceName(const std::string& word)
{
    PathPieces pieces = splitPath(word);
    const bool currentDirectory = word == "*" || word == ".";
    if (currentDirectory) {
        pieces.drive.clear();
        pieces.dir.clear();
    }
    Result<std::string> found = findFirstFile(word);
    if (!found && !currentDirectory) {
        return word;
    }
    if (currentDirectory) {
        found = findFirstFile("*.*");
        if (!found) {
            found = std::string(noFileHere);
        }
    }
    return pieces.drive + pieces.dir + *found;
}

bool targetIsSource(const std::string& sourcePath, const std::string& target)
{
    if (sourcePath == target) {
        return true;
    }
    const Result<bool> same = sameFile(sourcePath, target);
    return same && *same;
}

namespace {

Status openSource(RunState& run, OpenMode mode)
{
    if (Status opened = openFile(run.source, run.sourcePath, mode); !opened) {
        return opened;
    }
    return run.files.addInput(run.source);
}

// The same-name check before the slide compares names; this one, with the source open, asks the
// file itself, so that a look that failed there cannot let the source be replaced.
Status refuseTargetThatIsSource(RunState& run)
{
    return run.files.admitOutputName(run.args[3]);
}

}  // namespace

Status openForSplit(RunState& run)
{
    if (Status opened = openSource(run, OpenMode::read); !opened) {
        return opened;
    }
    // Only checked here: each part is made under a name of its own and renamed when complete, so an
    // existing file of the target's name is left alone until its part replaces it.
    if (Status replaceable = mayBeReplaced(run.args[3]); !replaceable) {
        return std::move(replaceable).named(displayName(run.args[3])).headed(targetFileError);
    }
    if (Status probed = run.files.probeDirectoryOf(run.args[3]); !probed) {
        return std::move(probed).headed(targetFileError);
    }
    return {};
}

Status openForJoin(RunState& run)
{
    // The target is not deleted: the work file is renamed onto it when the join is complete, and a
    // join that is not leaves it as it was.
    run.files.addReplacedName(run.args[3]);
    Status opened = openSource(run, OpenMode::read);
    return opened ? refuseTargetThatIsSource(run) : opened;
}

Status openForConvert(RunState& run)
{
    if (Status opened = openSource(run, OpenMode::read); !opened) {
        return opened;
    }
    run.files.addReplacedName(run.args[3]);
    if (Status refused = refuseTargetThatIsSource(run); !refused) {
        return refused;
    }
    if (Status created = run.files.createOutput(run.target, run.args[3], run.args[3]); !created) {
        return std::move(created).named(displayName(run.args[3])).headed("Target File Open Error!!");
    }
    return {};
}

Status openOneNameSource(RunState& run)
{
    const bool newCardName = readsNewCardName(run);
    run.sourcePath = resolveSourceName(run.args[newCardName ? 2 : 1]);
    // Only a new card name is written into the source; the report only reads it.
    Status opened = openSource(run, newCardName ? OpenMode::readWrite : OpenMode::read);
    if (opened) {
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
