// console/window.h: the window as the operations see it. The conversion, the join and the split
// say what they did (a part listed, a disk missing, a step of the copy done) in their own terms;
// the window owns the language, the rows and columns, the progress cells and every pause. Reads
// and writes no file.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/files.h"
#include "platform/path_pieces.h"

namespace ctlx {

// The window of one operation: its language, and the rows it keeps for the operation's progress
// line and bar.
struct OperationWindow {
    Language language = Language::english;
    int progressRow = 1;
    int barRow = 1;
};

// The progress policy: how the cells of a conversion's bar follow the steps of its copy. A bar of
// k steps fills p = 50 - k cells before any data moves (30 ms each in Chinese); a step's cell
// then follows the step's data, by the rules the program has always drawn its bars by:
// - blocks in order: with a pre-fill every block draws (cell k, 50 ms); without one the first
//   block only arms the bar and blocks from -p on draw, so that only the last 50 do (a bar of
//   exactly 50 blocks draws 49);
// - LOCK ROM steps (a pair or a block of the second pass): step k draws cell p + k where that is
//   on the bar (30 ms), and the first cell of a bar without a pre-fill goes out without a pause;
// - silent: the copies of the join and the split, and a conversion's tail, draw nothing.
// A Chinese cell is one byte of a double-width block, chosen by the parity of its index.
struct BarRule {
    int prefill = 0;              // cells 0 .. prefill - 1, drawn before the first step
    int firstStep = 0;            // the steps before it draw nothing
    int cellOffset = 0;           // step k draws cell cellOffset + k
    int stepPauseMs = 0;          // after a step's cell, in Chinese
    bool firstCellPaused = true;  // false: the step that draws cell 0 has no pause
    bool silent = false;
};
enum class BarSteps { blocksInOrder, lockRomSteps, silent };
BarRule planBar(BarSteps steps, int stepCount);

// What one step of a bar draws, as the policy says: nothing, or cell `index` and then (in Chinese)
// pauseMs.
struct StepCell {
    bool drawn = false;
    int index = 0;
    int pauseMs = 0;
};
StepCell cellOfStep(const BarRule& rule, int step);
constexpr int prefillPauseMs = 30;

// The conversion's window: the separator (unless a join drew it), the heading of the direction,
// the empty bar, and the cells in the highlight colour.
enum class ConversionHeading { mgdToSwc, swcToMgd };
enum class SeparatorRow { draw, alreadyDrawn };
void openConversionBar(OperationWindow& window, ConversionHeading heading, SeparatorRow separator);
void drawBarPrefill(const OperationWindow& window, const BarRule& rule);
void drawBarStep(const OperationWindow& window, const BarRule& rule, int step);
// "(100%)" after the bar.
void closeConversionBar(const OperationWindow& window);

// The progress line of a join or a split: the opening text, then "+NAME" for each part named.
// A name that would end beyond column 64 first clears the row and starts again at its column 3.
constexpr int joinListPauseMs = 256;
constexpr int splitListPauseMs = 200;
void showListItem(OperationWindow& window, const std::string& partName, int pauseMilliseconds);
// The separator row; the progress line goes below it.
void showSeparator(OperationWindow& window);

// The join. "Append" with the first part's pieces and the second part's name.
void showJoinOpening(OperationWindow& window, const PathPieces& firstPart, const std::string& secondPart);
// Asks for the disk that holds partName, waits for a key and blanks the progress row.
void askForDisk(OperationWindow& window, const std::string& partName);
// "--->Skipping [NAME] ..." where the cursor stands, or on the row below the progress row when the
// name would run too far; then three seconds for the user to read it.
void showSkipNotice(OperationWindow& window, const std::string& partName);
// The files that went in, on the progress line, shortened to fit inside the frame.
void showJoinedList(OperationWindow& window, const std::vector<std::string>& names);
// The list as it fits in columns: all names, else the first two and the last, the first and the
// last, the last alone, each with "..." for what is left out.
std::string fitJoinedList(const std::vector<std::string>& names, std::size_t columns);
enum class JoinOutcomeLine { success, failure, notNeeded };
// At column 3 of the cursor's row, padded to cover what the row held.
void showJoinOutcome(OperationWindow& window, JoinOutcomeLine outcome);

// The split. "Split[SOURCE]=>PART" on a new progress line.
void showSplitOpening(OperationWindow& window, const std::string& sourcePath, const std::string& firstPart);
// A part that could not be created, below a separator; the text names the family's part.
enum class PartWording { swcFamily, mgdFamily };
void showPartOpenError(OperationWindow& window, const std::string& partName, PartWording wording);
// Below a separator: the split is complete.
void showSplitFinished(OperationWindow& window);

}  // namespace ctlx
