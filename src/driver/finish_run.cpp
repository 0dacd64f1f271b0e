// The end of a run carried out, whatever end it is: the screen its rule gives (left as it is, the
// starting screen back, the cursor below the window, the usage screen), the end's text on its
// stream, the reasons on standard error, the closing summary, and the removal of every output the
// run did not commit. Apart from the steps of the run, since every step's end comes here.
#include <algorithm>
#include <optional>
#include <string>

#include "driver/driver.h"
#include "platform/heap.h"
#include "platform/names.h"
#include "platform/terminal.h"

namespace ctlx {
namespace {

constexpr int summaryRows = 22;
// clang-format off
constexpr const char* usageLines[] = {
    "Cartolux Ver 1.61 By Brenwick \r\n",
    "This Program is made for SFC/SNES Image File !!\r\n",
    "<Usage>CTLX [Command] SourceFileName  TargetFileName\n\n\r",
    "Command List:\r\n\n",
    "  /C = Convert Image Format Between SWC(SMC) and MGD-II \r\n",
    "  /F = Force to Convert Image Format \r\n",
    "  /J = Join Multi Image File to Single Image File !!\r\n",
    "/Sxx = Split Single Image File to Multi Image File !!\n\r",
    "       xx=01-99 Mega bit(s) !!\r\n",
    "  /N = Modify the Card Name of Image File !!\r\n",
    "  /M = Modify the Card Name Using Chinese !!\r\n",
    "None = Check the Image File Information !!\r\n",
    "\n\n           Thanks for Your Using !!\n\r",
};
// clang-format on

// "本程式記憶體使用了 %lu K Bytes"
constexpr MessagePair memoryUsedLine{
    "Memory Used %lu K Bytes", "\xA5\xBB\xB5\x7B\xA6\xA1\xB0\x4F\xBE\xD0\xC5\xE9\xA8\xCF\xA5\xCE\xA4\x46 %lu K Bytes",
    0};

// The screen as it was when the command was typed, the cursor on the command's row.
void restoreStartingScreen(const RunState& run)
{
    clearScreen();
    restoreRows(1, run.startRow, run.screenSave);
    if (run.startRow > 1) {
        moveCursor(1, run.startRow - 1);
    }
}

void showUsageScreen()
{
    clearScreen();
    setTextColor(colour::lightGrey);
    for (const char* line : usageLines) {
        writeText(line);
    }
}

// Below the usage screen, which ends on row 17: the program's own options, one row each, so that
// the last stands on row 23 and nothing scrolls.
void showOptionLines()
{
    writeText("\r\nOptions:\r\n");
    for (const LongOptionRow& row : longOptions) {
        const std::string form = std::string(row.word) + (row.operands.empty() ? "" : " ") + std::string(row.operands);
        writeText(formatText("  %-23s %s\r\n", form.c_str(), std::string(row.summary).c_str()));
    }
    writeText(
        formatText("  %-23s %s", std::string(endOfOptions).c_str(), "ends the options: every word after it is a name"));
}

void showClosingSummary(RunState& run)
{
    setBackgroundColor(colour::black);
    setTextColor(colour::lightGrey);
    saveRows(1, summaryRows, run.screenSave);
    clearScreenMemory();
    restoreRows(1, summaryRows, run.screenSave);
    moveCursor(run.language == Language::chinese ? 16 : 20, summaryRows);
    // What the run took from the heap since its start (the buffers it holds, those set aside for
    // it, the copier header, a join's last-part header) on top of the base.
    const unsigned long usedKiB = (run.memoryBase - heapFreeBytes()) >> 10;
    showMessage(run.language, memoryUsedLine, usedKiB);
}

}  // namespace

int finishRun(RunState& run, const std::optional<RunEnd>& end)
{
    const RunEnd outcome = end.value_or(RunEnd{EndKind::done});
    const EndRule& rule = endRule(outcome.kind);
    int status = rule.status;
    switch (rule.screen) {
    case EndScreen::asLeft: break;
    case EndScreen::restored:
        if (run.slideDone) {
            restoreStartingScreen(run);
        }
        break;
    case EndScreen::belowWindow:
        if (run.slideDone) {
            setBackgroundColor(0);
            setTextColor(7);
            moveCursor(1, screenRows - 2);
        }
        break;
    case EndScreen::usage: showUsageScreen(); break;
    case EndScreen::usageWithOptions:
        showUsageScreen();
        showOptionLines();
        break;
    }
    // What goes to standard error: on a terminal it is the console, so where the window stays (the
    // closing summary follows) it is written below the summary, never over the window's rows.
    std::string said;
    const std::string text = endText(outcome);
    switch (rule.stream) {
    case EndStream::none: break;
    case EndStream::standardOutput: writeStandardOutput(text); break;
    case EndStream::standardError: said += text; break;
    case EndStream::screenText: writeText(text); break;
    }
    if (!outcome.reason.empty()) {
        said += outcome.reason + "\n";
    } else if (outcome.kind == EndKind::sameFileInWork) {
        said +=
            namedMessage(typedSpelling(run.sourcePath),
                         "the run would write a file it reads (the source, or a part of its set); nothing written\n");
    } else if (outcome.kind == EndKind::lackOfMemory) {
        said += "ctlx: not enough memory: the run needs at least 200 K\n";
    }
    // The one file written in place: its close is the last word on whether the new name reached it.
    if (readsNewCardName(run) && isOpen(run.source)) {
        if (Status closed = closeFile(run.source); !closed) {
            said += closed.message() + "\n";
            status = statusNotDone;
        }
    }
    const bool summary = rule.closingSummary && run.layout.fileSize != 0;
    if (!summary && !said.empty()) {
        writeStandardError(said);
    }
    if (summary) {
        showClosingSummary(run);
        if (!said.empty()) {
            moveCursor(1, std::min(cursorRow() + 1, screenRows));  // the row below the memory line
            writeStandardError(said);
        }
    }
    const Status removed = run.files.discardAll();
    for (const std::string& notice : run.files.leftoverNotices()) {
        writeStandardError(notice + "\n");
    }
    if (!removed.ok()) {
        writeStandardError(removed.message() + "\n");
        if (status == statusDone) {
            status = statusNotDone;
        }
    }
    return status;
}

}  // namespace ctlx
