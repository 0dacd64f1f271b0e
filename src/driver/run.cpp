#include <algorithm>
#include <cstdint>
#include <string>

#include "convert/convert.h"
#include "driver/driver.h"
#include "platform/heap.h"
#include "platform/terminal.h"

namespace ctlx {
namespace {

constexpr std::size_t streamBufferSize = 32768;
constexpr std::size_t modeTextSize = 50;
constexpr std::size_t workPathSize = 80;
constexpr std::size_t cardNameSize = 22;
constexpr std::size_t sourcePathSize = 81;
constexpr int summaryRows = 22;
// The image's block count is a 16-bit number: from 1 GiB on (8192 Mbit, 32768 blocks) it would
// wrap, and a conversion would write a header and no data. No cartridge comes near that size.
constexpr std::int64_t largestImageSize = (std::int64_t{1} << 30) - 1;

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

// "     Cartolux    版本:1.61   作者:Brenwick \n"
constexpr MessagePair windowTitle{"Cartolux Ver 1.61 by Brenwick\n",
                                  "     Cartolux    \xAA\xA9\xA5\xBB:1.61   \xA7\x40\xAA\xCC:Brenwick \n", 50};
// "本程式記憶體使用了 %lu K Bytes"
constexpr MessagePair memoryUsedLine{"Memory Used %lu K Bytes",
                                     "\xA5\xBB\xB5\x7B\xA6\xA1\xB0\x4F\xBE\xD0\xC5\xE9\xA8\xCF\xA5\xCE\xA4\x46 %lu K Bytes",
                                     0};

void deleteWorkFile(const RunState& run)
{
    if (!run.workPath.empty()) {
        removeFile(run.workPath);
    }
}

// At the normal end a work file that stays behind (a joined copy of the source) is reported: a
// missing one is no error.
int finalWorkFileRemoval(const RunState& run)
{
    if (run.workPath.empty() || removeFile(run.workPath)) {
        return 0;
    }
    const std::string message = run.workPath + ": " + lastErrorText() + "\n";
    if (!fileExists(run.workPath)) {
        return 0;
    }
    writeStandardError(message);
    return 1;
}

// The screen as it was when the command was typed, the cursor on the command's row.
void restoreStartingScreen(const RunState& run)
{
    clearScreen();
    restoreRows(1, run.startRow, run.screenSave);
    if (run.startRow > 1) {
        moveCursor(1, run.startRow - 1);
    }
}

[[noreturn]] void endEarly(RunState& run)
{
    discardTemporaryTarget(run);
    endProgram(0);
}

[[noreturn]] void endWithMessage(RunState& run, const std::string& message)
{
    if (run.slideDone) {
        restoreStartingScreen(run);
    }
    writeStandardOutput(message + "\n");
    endEarly(run);
}

[[noreturn]] void endWithErrorReport(RunState& run, const std::string& text)
{
    const std::string report = text + ": " + lastErrorText() + "\n";
    if (run.slideDone) {
        restoreStartingScreen(run);
    }
    writeStandardError(report);
    endEarly(run);
}

// A failure during the work: what was drawn stays, the message goes below the window, nothing
// incomplete is left behind, and the status says it failed.
[[noreturn]] void endWithFailure(RunState& run, const std::string& message)
{
    discardTemporaryTarget(run);
    deleteWorkFile(run);
    setBackgroundColor(0);
    setTextColor(7);
    moveCursor(1, screenRows - 2);
    writeStandardError(message + "\n");
    endProgram(1);
}

void showUsageScreen()
{
    clearScreen();
    setTextColor(7);
    for (const char* line : usageLines) {
        writeText(line);
    }
}

bool takeBuffers(RunState& run)
{
    for (auto& buffer : run.streamBuffers) {
        buffer = heapAllocate(streamBufferSize);
    }
    run.screenSave = heapAllocate(videoBufferSize);
    run.modeTextBuffer = heapAllocate(modeTextSize);
    run.copyBuffer = heapAllocate(blockSize);
    run.workPathBuffer = heapAllocate(workPathSize);
    run.newCardName = heapAllocate(cardNameSize);
    run.sourcePathBuffer = heapAllocate(sourcePathSize);
    return !run.copyBuffer.empty() && !run.sourcePathBuffer.empty();
}

void upperCaseArguments(RunState& run)
{
    for (std::string& arg : run.args) {
        std::transform(arg.begin(), arg.end(), arg.begin(),
                       [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    }
}

// The decimal number from the third character of the command word on: an optional sign and the
// digits up to the first non-digit; no digits gives 0.
int splitSizeOf(const std::string& word)
{
    std::size_t i = 2;
    bool negative = false;
    if (i < word.size() && (word[i] == '+' || word[i] == '-')) {
        negative = word[i] == '-';
        ++i;
    }
    int value = 0;
    for (; i < word.size() && word[i] >= '0' && word[i] <= '9' && value < 100000; ++i) {
        value = value * 10 + (word[i] - '0');
    }
    return negative ? -value : value;
}

void drawWindow(const RunState& run)
{
    if (run.language == Language::chinese) {
        drawWideFrame(1, 1, 65, 21, 9);
    } else {
        drawFrame(1, 1, 65, 21, 0x1F, 0x11);
    }
    setTextColor(15);
    setBackgroundColor(9);
    moveCursor(8, 2);
    showMessage(run.language, windowTitle);
    moveCursor(1, 3);
    drawSeparator(run.language);
}

void analyseImage(RunState& run)
{
    IoStatus status = readCopierHeader(run.source, run.layout);
    if (status.ok) {
        CardNameWrite cardName;
        if (run.cardNameMode) {
            cardName.mode = CardNameMode::on;
            cardName.newName = run.newCardName.first(cardNameLength);
        }
        status = selectHeader(run.source, run.layout, cardName, run.language, run.cartridge);
    }
    if (!status.ok) {
        endWithFailure(run, status.message);
    }
    decideMultiFile(run.layout, run.cartridge);
}

void reportImage(RunState& run)
{
    ReportRequest request;
    request.language = run.language;
    request.forceConvert = run.forceConvert;
    request.convertRequested = run.convertRequested;
    request.joinRequested = run.joinRequested;
    request.splitRequested = run.splitRequested;
    request.sourceName = run.sourcePieces.name;
    request.sourceExt = run.sourcePieces.ext;
    if (printInformationReport(request, run.layout, run.cartridge) == ReportOutcome::cancelled) {
        run.splitRequested = false;
        run.joinRequested = false;
        run.convertRequested = false;
    }
}

void convertSource(RunState& run, FileHandle& source, bool joinFinished)
{
    ConvertJob job{.source = source,
                   .target = run.target,
                   .layout = run.layout,
                   .cartridge = run.cartridge,
                   .copyBuffer = run.copyBuffer,
                   .language = run.language,
                   .joinFinished = joinFinished};
    const IoStatus status = convertImage(job);
    if (!status.ok) {
        endWithFailure(run, status.message);
    }
    if (!commitTarget(run)) {
        endWithFailure(run, run.args[3] + ": " + lastErrorText());
    }
}

void runOperations(RunState& run)
{
    run.diskWaitState = detectFloppy(run.sourcePieces);
    JoinJob join{.source = run.source,
                 .work = run.work,
                 .layout = run.layout,
                 .cartridge = run.cartridge,
                 .sourcePieces = run.sourcePieces,
                 .workPath = run.workPath,
                 .copyBuffer = run.copyBuffer,
                 .language = run.language,
                 .joinRequested = run.joinRequested,
                 .convertRequested = run.convertRequested,
                 .diskWaitState = run.diskWaitState};
    if (run.layout.multiFile && (run.joinRequested || run.convertRequested)) {
        const IoStatus status = joinImage(join);
        if (!status.ok) {
            if (join.workOpenFailed) {
                writeStandardError(status.message + "\n");
                endEarly(run);
            }
            endWithFailure(run, status.message);
        }
    }
    if (run.splitRequested && !run.layout.multiFile) {
        SplitJob split{.source = run.source,
                       .target = run.target,
                       .layout = run.layout,
                       .cartridge = run.cartridge,
                       .targetPieces = run.targetPieces,
                       .sourcePath = run.sourcePath,
                       .copyBuffer = run.copyBuffer,
                       .language = run.language,
                       .splitMbit = run.splitMbit};
        const IoStatus status = splitImage(split);
        if (!status.ok) {
            endWithFailure(run, status.message);
        }
    }
    if (!run.joinRequested && run.convertRequested) {
        convertSource(run, run.source, join.joinFinished);
    }
    if (run.joinRequested) {
        const IoStatus status = showJoinResults(join, run.args[3]);
        if (!status.ok) {
            endWithFailure(run, status.message);
        }
    }
}

void showClosingSummary(RunState& run)
{
    setBackgroundColor(0);
    setTextColor(7);
    saveRows(1, summaryRows, run.screenSave);
    clearScreenMemory();
    restoreRows(1, summaryRows, run.screenSave);
    moveCursor(run.language == Language::chinese ? 16 : 20, summaryRows);
    const unsigned long usedKiB = (run.memoryBase - heapFreeBytes()) >> 10;
    showMessage(run.language, memoryUsedLine, usedKiB);
}

// Everything up to the slide: the same-name check, the split's files and the name editor. Returns
// false when the usage screen has been shown.
bool decodeBeforeSlide(RunState& run)
{
    if (run.argCount >= 4) {
        run.sourcePath = resolveSourceName(run.args[2]);
        if (targetIsSource(run.sourcePath, run.args[3])) {
            endWithMessage(run, "TargetFileName is THE SAME with SourceFileName !!");
        }
    }
    if (run.argCount == 4 && run.args[1].find("/S") != std::string::npos) {
        const int size = splitSizeOf(run.args[1]);
        if (size < 1 || size > 99) {
            return false;
        }
        run.splitMbit = static_cast<std::int16_t>(size);
        switch (openForSplit(run)) {
        case OpenFailure::source:
            endWithErrorReport(run, run.sourcePath);
        case OpenFailure::target:
            endWithErrorReport(run, "Target File Error !!");
        case OpenFailure::none:
            break;
        }
        run.splitRequested = true;
    }
    if (run.args[1] == "/N" || run.args[1] == "/M") {
        if (run.argCount < 3) {
            return false;
        }
        const auto name = readNewCardName(run.args[1] == "/N" ? NameKeys::printable : NameKeys::anyByte);
        std::copy(name.begin(), name.end(), run.newCardName.begin());
        run.cardNameMode = true;
        run.argCount = 2;
    }
    return true;
}

// After the slide: the join and convert opens, the names, the one-name source. Returns false when
// the usage screen has been shown.
bool decodeAfterSlide(RunState& run)
{
    if (run.args[1] == "/J") {
        run.joinRequested = true;
        if (run.argCount != 4) {
            endWithMessage(run, "I Need Target File Name !!");
        }
        if (openForJoin(run) == OpenFailure::source) {
            endWithErrorReport(run, run.sourcePath);
        }
    }
    if (run.args[1] == "/C" || run.args[1] == "/F") {
        run.convertRequested = true;
        run.forceConvert = run.args[1] == "/F";
        if (run.argCount < 4) {
            endWithMessage(run, "I Need Target File Name !!");
        }
        switch (openForConvert(run)) {
        case OpenFailure::source:
            endWithErrorReport(run, run.sourcePath);
        case OpenFailure::target:
            endWithErrorReport(run, "Target File Open Error!!");
        case OpenFailure::none:
            break;
        }
    }
    splitRunNames(run);
    if (run.argCount == 2 && !openOneNameSource(run)) {
        endWithErrorReport(run, run.sourcePath);
    }
    if (!run.splitRequested && !run.convertRequested && !run.joinRequested && run.argCount > 2) {
        run.argCount = 1;
        return false;
    }
    return true;
}

void measureSource(RunState& run)
{
    const std::int64_t size = measureFile(run.source);
    if (size < 0) {
        endWithFailure(run, run.sourcePath + ": " + lastErrorText());
    }
    if (size > largestImageSize) {
        restoreStartingScreen(run);
        writeStandardError(run.sourcePath + ": the file is 1 GiB or larger, too large for a cartridge image\n");
        discardTemporaryTarget(run);
        deleteWorkFile(run);
        endProgram(1);
    }
    measureImage(static_cast<std::int32_t>(size), run.layout);
    if (run.splitMbit >= run.layout.sizeMbit) {
        restoreStartingScreen(run);
        writeText("The Split File is The Same or Larger than Source File\n\r");
        endEarly(run);
    }
}

}  // namespace

int runCtlx(int argc, char** argv)
{
    RunState run;
    run.argCount = argc;
    run.args.assign(argv, argv + argc);
    run.memoryBase = heapFreeBytes() + memoryBaseExtra;
    if (run.memoryBase < memoryNeeded || !takeBuffers(run)) {
        writeText("Sorry,I can't Execute !!\n\rBecause I need Memory at least 200 K !!\n");
        return 0;
    }
    run.startRow = cursorRow();
    if (run.argCount == 1) {
        showUsageScreen();
        return 0;
    }
    saveRows(1, run.startRow, run.screenSave);
    upperCaseArguments(run);
    if (!decodeBeforeSlide(run)) {
        showUsageScreen();
        return 0;
    }
    selectVideoMemory();
    queryChineseDisplay('A', 0);
    slideScreenRight(4, 4);
    run.slideDone = true;
    if (!decodeAfterSlide(run)) {
        showUsageScreen();
        deleteWorkFile(run);
        return 0;
    }
    measureSource(run);
    run.language = queryChineseDisplay('a', 1) != 0 ? Language::chinese : Language::english;
    drawWindow(run);
    analyseImage(run);
    reportImage(run);
    runOperations(run);
    if (run.argCount > 1 && run.layout.fileSize != 0) {
        showClosingSummary(run);
    }
    discardTemporaryTarget(run);
    return finalWorkFileRemoval(run);
}

}  // namespace ctlx
