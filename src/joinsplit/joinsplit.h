// joinsplit: names the parts of a multi-part image, asks for a disk when a part is missing on a
// floppy drive, joins the parts into the work file and splits one image into parts. Opens the part
// files itself; the driver opens the source, the work path and the target name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "console/console.h"
#include "platform/files.h"

namespace ctlx {

enum class DiskWaitState : std::int16_t { off = 100, armed = 0, retrying = 1 };

// Armed when the source's drive piece is exactly "A:" or "B:".
DiskWaitState detectFloppy(const PathPieces& sourcePieces);

// Part naming. The parts of a set differ only in the last character of one name piece, stepped as
// an 8-bit value with no carry into the character before it.
enum class StepDirection { forward, back };

// False, with the piece left alone, when there is no character to step or the step would give a
// zero byte (FF forward), which would cut the name short.
bool stepPiece(std::string& piece, StepDirection direction);

// Drive + directory + name + extension, nothing added between them.
std::string buildPartName(const PathPieces& pieces);

// The message of a join or split that cannot form the name of the part after `current`, whose
// numbering piece is `piece` (empty, or ending in FF hex).
std::string unsteppableNameMessage(const std::string& current, const std::string& piece);

// Pauses after a list item, in both languages.
constexpr int joinListPauseMs = 256;
constexpr int splitListPauseMs = 200;

// Blanks the progress row inside the frame and leaves the cursor at its column 3.
void resetProgressRow(int progressRow, Language language);

// "+NAME" as the next entry of the progress line; a name that would end beyond column 64 first
// clears the row and starts again at its column 3.
void showListItem(const std::string& partName, int progressRow, int pauseMilliseconds, Language language);

enum class PromptOutcome { tryAgain, giveUp };

// Asks for the disk that holds partName and waits for a key. Counts the prompts of one missing
// name in promptCount and gives up at the fourth prompt of a freshly stepped name (the third when
// the name was already being retried); the state is armed afterwards.
PromptOutcome showDiskPrompt(const std::string& partName, int progressRow, DiskWaitState& diskWaitState,
                             std::int16_t& promptCount, Language language);

// "--->Skipping [NAME] ..." where the cursor stands, or on the row below the progress row when the
// name would run too far; then three seconds for the user to read it.
void showSkipNotice(const std::string& partName, int progressRow, Language language);

// Tests only: stands for the user who changes the disk while a disk prompt waits. At the prompt
// numbered atPrompt (from 1, over the whole join) the file insertFrom is renamed to insertAs before
// the key is read. Empty (atPrompt 0) in every real run.
struct SimulatedDiskChange {
    std::string insertFrom;
    std::string insertAs;
    int atPrompt = 0;
};

struct JoinJob {
    FileHandle& source;       // the first part; after a join that created the work file, that file
    FileHandle& work;
    ImageLayout& layout;      // measured again on the joined file
    const CartridgeInfo& cartridge;
    PathPieces& sourcePieces; // stepped in place
    std::string workPath;
    std::span<std::uint8_t> copyBuffer;
    Language language = Language::english;
    bool joinRequested = false;
    bool& convertRequested;   // a join that gives up clears it
    DiskWaitState diskWaitState = DiskWaitState::off;
    // Outcome
    bool joinFinished = false;
    bool joinIncomplete = false;
    bool workCreated = false;
    std::vector<std::uint8_t> lastPartHeader{};
    // The work file could not be created: the message is the "Temp File Open Error!!" report and
    // the run ends with status 0, unlike every other failure of the join (status 1).
    bool workOpenFailed = false;
    // The multi-part naming state, as the join left it.
    std::string partName{};
    int progressRow = 1;
    std::int16_t promptCount = 0;
    int promptsShown = 0;
    SimulatedDiskChange diskChange{};
};

// The join of whichever family the layout says; runs only for a multi-part image. On failure the
// work file is removed and source is left closed or on the part being read; the driver ends.
IoStatus joinImage(JoinJob& job);

// After the operations of a /J run: the work file renamed to the target, the outcome line, and for
// the SWC family the joined file's copier header rewritten. A failed rename or header write is
// reported (the joined file would otherwise be lost or left with the header of its first part).
IoStatus showJoinResults(JoinJob& job, const std::string& targetName);

struct SplitJob {
    FileHandle& source;
    FileHandle& target;       // the slot each part is written through
    ImageLayout& layout;
    const CartridgeInfo& cartridge;
    PathPieces& targetPieces; // stepped in place
    std::string sourcePath;
    std::span<std::uint8_t> copyBuffer;
    Language language = Language::english;
    std::int16_t splitMbit = 0;
    // A part that could not be created was reported on screen and the split stopped there: a
    // regular end of the run (status 0), not an I/O failure.
    bool partOpenFailed = false;
    std::string partName{};
    int progressRow = 1;
};

// The split of whichever family the layout says. Refuses, before any part is written, a target
// whose name cannot be stepped as often as the parts need. On an I/O failure the part being
// written is removed; the parts already complete stay.
IoStatus splitImage(SplitJob& job);

}  // namespace ctlx
