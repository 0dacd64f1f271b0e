// The operations' window: the conversion's heading and bar, the progress line of the join and the
// split, and every text, column and pause they show.
#include "console/window.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/keyboard.h"
#include "platform/path_pieces.h"

namespace ctlx {
namespace {

// Text on the progress row starts inside the frame's left border and ends before its right one.
constexpr int progressColumn = textColumn;
constexpr int listItemLastColumn = lastTextColumn;
// Past this column a skip notice would run into the frame; it goes on the row below instead.
constexpr int skipNoticeLastColumn = 30;
constexpr int skipNoticeSeconds = 3;
// Columns 3 to 64, inside the frame: what the joined list may take, its word included.
constexpr std::size_t listColumns = lastTextColumn - textColumn + 1;
static_assert(listColumns == 62);
constexpr int outcomePauseMs = 50;
// The heading starts over the bar's first cell.
constexpr int headingColumn = barFirstColumn;
constexpr int cellColor = colour::yellow;

// A cell drawn as the data of a block goes out is given the time the display system needs to
// draw half a double-width glyph; pre-fill and LOCK ROM cells, drawn by the conversion itself,
// are shorter.
constexpr int blockCellPauseMs = 50;
constexpr int lockRomCellPauseMs = prefillPauseMs;

// clang-format off
constexpr MessagePair mgdToSwcHeading{
    "Converting Image File : MGD FORMAT ===> SWC FORMAT !!\n",
    // 轉  換  檔  案  中 : 遊戲博士格式 ===> 超魔寶格式 !!
    "\xC2\xE0  \xB4\xAB  \xC0\xC9  \xAE\xD7  \xA4\xA4 : \xB9" "C\xC0\xB8\xB3\xD5\xA4h\xAE\xE6\xA6\xA1 ===> \xB6W\xC5]\xC4_\xAE\xE6\xA6\xA1 !!\n",
    90};
constexpr MessagePair swcToMgdHeading{
    "Converting Image File : SWC FORMAT ===> MGD FORMAT !!\n",
    // 轉  換  檔  案  中 : 超魔寶格式 ===> 遊戲博士格式 !!
    "\xC2\xE0  \xB4\xAB  \xC0\xC9  \xAE\xD7  \xA4\xA4 : \xB6W\xC5]\xC4_\xAE\xE6\xA6\xA1 ===> \xB9" "C\xC0\xB8\xB3\xD5\xA4h\xAE\xE6\xA6\xA1 !!\n",
    90};
// clang-format on

constexpr MessagePair diskPromptText{
    "File [%-16s] Not Found ! Change Disk !! Hit a Key !",
    // 檔案 [%-16s] 找不到 !! 換磁片 !! 按任意鍵繼續 !!
    "\xC0\xC9\xAE\xD7 [%-16s] \xA7\xE4\xA4\xA3\xA8\xEC !! \xB4\xAB\xBA\xCF\xA4\xF9 !! "
    "\xAB\xF6\xA5\xF4\xB7N\xC1\xE4\xC4~\xC4\xF2 !!",
    50,
};

constexpr MessagePair skipNoticeText{
    "--->Skipping [%s] File not Found !!",
    // --->跳過 [%s] 檔案找不到 !!
    "--->\xB8\xF5\xB9L [%s] \xC0\xC9\xAE\xD7\xA7\xE4\xA4\xA3\xA8\xEC !!",
    50,
};

constexpr MessagePair appendText{
    "Append %s%s%s%s+%s",
    // 合併檔案  %s%s%s%s+%s
    "\xA6X\xA8\xD6\xC0\xC9\xAE\xD7  %s%s%s%s+%s",
    90,
};

// The files a join took, as the opening line named the first two, left on the progress row at the
// end so that the user sees what went in.
constexpr MessagePair joinedListText{
    "Append %s",
    // 合併檔案  %s
    "\xA6X\xA8\xD6\xC0\xC9\xAE\xD7  %s",
    90,
};

// Each outcome line is padded with spaces to a fixed width so that it covers what the row held.
struct OutcomeLine {
    JoinOutcomeLine outcome;
    const char* english;
    std::size_t englishWidth;
    const char* chinese;
    std::size_t chineseWidth;
};

// clang-format off
constexpr std::array<OutcomeLine, 3> outcomeLines{{
    // 合併檔案成功 !!
    {JoinOutcomeLine::success,   "Joining Image File Success !!",       56, "\xA6X\xA8\xD6\xC0\xC9\xAE\xD7\xA6\xA8\xA5\x5C !!",  55},
    // 合併檔案失敗  !!
    {JoinOutcomeLine::failure,   "Joining Image File Failed !!",        56, "\xA6X\xA8\xD6\xC0\xC9\xAE\xD7\xA5\xA2\xB1\xD1  !!", 56},
    // 此檔不需要合併  !!
    {JoinOutcomeLine::notNeeded, "This Image File NOT Need to JOIN !!", 56, "\xA6\xB9\xC0\xC9\xA4\xA3\xBB\xDD\xADn\xA6X\xA8\xD6  !!", 56},
}};
// clang-format on

constexpr bool outcomeLinesFit()
{
    for (std::size_t index = 0; index < outcomeLines.size(); ++index) {
        const OutcomeLine& line = outcomeLines[index];
        if (static_cast<std::size_t>(line.outcome) != index ||
            std::char_traits<char>::length(line.english) > line.englishWidth ||
            std::char_traits<char>::length(line.chinese) > line.chineseWidth) {
            return false;
        }
    }
    return true;
}
static_assert(outcomeLinesFit(), "one row per outcome, in order, each text within its width");
// What the widest outcome line covers of the progress row.
constexpr std::size_t outcomeWidth = 55;

constexpr MessagePair splitText{
    "Split[%s]=>%s",
    // 分割檔案[%s]為%s
    "\xA4\xC0\xB3\xCE\xC0\xC9\xAE\xD7[%s]\xAC\xB0%s",
    90,
};

constexpr MessagePair splitFinishedText{
    "Split Image File Finished !!",
    // 分割檔案完成 !!
    "\xA4\xC0\xB3\xCE\xC0\xC9\xAE\xD7\xA7\xB9\xA6\xA8 !!",
    50,
};

// These have no Chinese form: the same English text in both modes.
constexpr const char* swcPartOpenError = "Spile File [%s] Open Error!!";
constexpr const char* mgdPartOpenError = "Split File [%s] Open Error!!";

// The cells a name may take in a message of the progress row: what the row holds less the
// message's own text, shared among the names it shows. A longer name is shortened in the middle.
std::size_t nameCells(const char* format, std::size_t names)
{
    const std::size_t own = std::strlen(format) - 2 * names;
    return own < listColumns ? (listColumns - own) / names : 1;
}

std::string fitted(const std::string& name, const char* format, std::size_t names = 1)
{
    return fitFileName(name, nameCells(format, names));
}

const char* formatOf(const OperationWindow& window, const MessagePair& pair)
{
    return window.language == Language::chinese ? pair.chinese : pair.english;
}

int nameColumns(const std::string& name)
{
    return static_cast<int>(name.size());
}

// Blanks the progress row inside the frame and leaves the cursor at its column 3.
void resetProgressRow(const OperationWindow& window)
{
    drawSideRow(window.progressRow, window.language);
    moveCursor(progressColumn, window.progressRow);
}

// A new progress line starts at column 3 of the cursor's row.
void startProgressLine(OperationWindow& window)
{
    window.progressRow = cursorRow();
    moveCursor(progressColumn, window.progressRow);
}

}  // namespace

BarRule planBar(BarSteps steps, int stepCount)
{
    // A count that overflowed its 16 bits comes in negative; no step is then made, and the
    // pre-fill must still stay within the bar.
    const int count = stepCount > 0 ? stepCount : 0;
    const int prefill = barCellCount - count;
    switch (steps) {
    case BarSteps::blocksInOrder:
        if (prefill > 0) {
            return {.prefill = prefill, .stepPauseMs = blockCellPauseMs};
        }
        return {.firstStep = std::max(1, -prefill), .stepPauseMs = blockCellPauseMs};
    case BarSteps::lockRomSteps:
        return {.prefill = std::max(prefill, 0),
                .firstStep = std::max(0, -prefill),
                .cellOffset = prefill,
                .stepPauseMs = lockRomCellPauseMs,
                .firstCellPaused = prefill > 0};
    case BarSteps::silent: break;
    }
    return {.silent = true};
}

StepCell cellOfStep(const BarRule& rule, int step)
{
    if (rule.silent || step < rule.firstStep) {
        return {};
    }
    const int index = rule.cellOffset + step;
    const bool paused = rule.firstCellPaused || index != 0;
    return {true, index, paused ? rule.stepPauseMs : 0};
}

void openConversionBar(OperationWindow& window, ConversionHeading heading, SeparatorRow separator)
{
    if (separator == SeparatorRow::draw) {
        drawSeparator(window.language);
    }
    moveCursor(headingColumn, cursorRow());
    showMessage(window.language, heading == ConversionHeading::mgdToSwc ? mgdToSwcHeading : swcToMgdHeading);
    window.barRow = cursorRow();
    drawBarFrame(window.barRow, window.language);
    setTextColor(cellColor);
}

void drawBarPrefill(const OperationWindow& window, const BarRule& rule)
{
    for (int cell = 0; cell < rule.prefill; ++cell) {
        drawProgressCell(cell, window.language);
        if (window.language == Language::chinese) {
            pauseMs(prefillPauseMs);
        }
    }
}

void drawBarStep(const OperationWindow& window, const BarRule& rule, int step)
{
    const StepCell cell = cellOfStep(rule, step);
    if (!cell.drawn) {
        return;
    }
    drawProgressCell(cell.index, window.language);
    if (window.language == Language::chinese && cell.pauseMs > 0) {
        pauseMs(cell.pauseMs);
    }
}

void closeConversionBar(const OperationWindow& window)
{
    drawBarEnd(window.barRow);
}

void showListItem(OperationWindow& window, const std::string& partName, int pauseMilliseconds)
{
    const std::string shown = fitted(partName, "+%s");
    if (cursorColumn() + nameColumns(shown) > listItemLastColumn) {
        resetProgressRow(window);
    }
    writeText("+");
    writeGlyphs(shown);
    pauseMs(pauseMilliseconds);
}

void showSeparator(OperationWindow& window)
{
    drawSeparator(window.language);
}

void showJoinOpening(OperationWindow& window, const PathPieces& firstPart, const std::string& secondPart)
{
    startProgressLine(window);
    // Four pieces of the first name and the second name: two names to fit.
    const char* format = formatOf(window, appendText);
    const std::size_t fixed = std::strlen(format) - 2 * 5;
    const std::size_t cells = fixed < listColumns ? (listColumns - fixed) / 2 : 1;
    const std::string first = firstPart.drive + firstPart.dir + firstPart.name + firstPart.ext;
    showNamedMessage(window.language, appendText,
                     {fitFileName(first, cells), "", "", "", fitFileName(secondPart, cells)});
}

void askForDisk(OperationWindow& window, const std::string& partName)
{
    moveCursor(progressColumn, window.progressRow);
    // The name's field is 16 wide; a longer name takes what the rest of the row leaves.
    const char* format = formatOf(window, diskPromptText);
    const std::size_t own = std::strlen(format) - std::strlen("%-16s");
    showNamedMessage(window.language, diskPromptText,
                     {fitFileName(partName, own < listColumns ? listColumns - own : 1)});
    readKeyNoEcho();
    resetProgressRow(window);
}

void showSkipNotice(OperationWindow& window, const std::string& partName)
{
    // Within the width of the outcome line that follows it on the row, which covers it whole.
    const std::size_t own = std::strlen(formatOf(window, skipNoticeText)) - 2;
    const std::string shown = fitFileName(partName, own < outcomeWidth ? outcomeWidth - own : 1);
    if (cursorColumn() + nameColumns(shown) > skipNoticeLastColumn) {
        moveCursor(progressColumn, window.progressRow + 1);
        showNamedMessage(window.language, skipNoticeText, {shown});
        moveCursor(progressColumn, window.progressRow);
    } else {
        showNamedMessage(window.language, skipNoticeText, {shown});
    }
    sleepSeconds(skipNoticeSeconds);
}

std::string fitJoinedList(const std::vector<std::string>& names, std::size_t columns)
{
    std::string all;
    for (const std::string& name : names) {
        all += (all.empty() ? "" : "+") + name;
    }
    // Too many to show: the first parts and the last tell what the set was, then the last alone.
    const std::vector<std::string> shorter{
        all,
        names.size() > 3 ? names[0] + "+" + names[1] + "+...+" + names.back() : all,
        names.size() > 2 ? names[0] + "+...+" + names.back() : all,
        names.size() > 1 ? "...+" + names.back() : all,
    };
    for (const std::string& list : shorter) {
        if (list.size() <= columns) {
            return list;
        }
    }
    // Even the last name alone is too long: it is shortened in the middle, as every name on a row.
    const std::string lead = names.size() > 1 ? "...+" : "";
    return lead + fitFileName(names.back(), columns > lead.size() ? columns - lead.size() : 1);
}

// Where the separator once went over the progress line, the files that went in are listed.
void showJoinedList(OperationWindow& window, const std::vector<std::string>& names)
{
    resetProgressRow(window);
    const std::size_t word = window.language == Language::chinese ? std::strlen(joinedListText.chinese) - 2
                                                                  : std::strlen(joinedListText.english) - 2;
    showNamedMessage(window.language, joinedListText, {fitJoinedList(names, listColumns - word)});
    moveCursor(1, window.progressRow + 1);
}

void showJoinOutcome(OperationWindow& window, JoinOutcomeLine outcome)
{
    moveCursor(progressColumn, cursorRow());
    const OutcomeLine& line = outcomeLines[static_cast<std::size_t>(outcome)];
    std::string english = line.english;
    english.resize(line.englishWidth, ' ');
    std::string chinese = line.chinese;
    chinese.resize(line.chineseWidth, ' ');
    showMessage(window.language, MessagePair{english.c_str(), chinese.c_str(), outcomePauseMs});
}

void showSplitOpening(OperationWindow& window, const std::string& sourcePath, const std::string& firstPart)
{
    startProgressLine(window);
    const char* format = formatOf(window, splitText);
    showNamedMessage(window.language, splitText, {fitted(sourcePath, format, 2), fitted(firstPart, format, 2)});
}

void showPartOpenError(OperationWindow& window, const std::string& partName, PartWording wording)
{
    drawSeparator(window.language);
    startProgressLine(window);
    const char* format = wording == PartWording::swcFamily ? swcPartOpenError : mgdPartOpenError;
    writeNamedText(format, {fitted(partName, format)});
}

void showSplitFinished(OperationWindow& window)
{
    drawSeparator(window.language);
    startProgressLine(window);
    showMessage(window.language, splitFinishedText);
}

}  // namespace ctlx
