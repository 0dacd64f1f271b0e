#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "catalog/catalog.h"
#include "convert/convert.h"
#include "driver/driver.h"
#include "platform/heap.h"
#include "platform/terminal.h"

namespace ctlx {
namespace {

constexpr int summaryRows = 22;
constexpr const char* versionLine = "ctlx 1.61\n";
constexpr char startUpQueryLetter = 'A';
constexpr char runQueryLetter = 'a';

// The window: columns 1 to 65, rows 1 to 21, white on blue; the title on row 2 from column 8, the
// separator on row 3.
constexpr int windowLeft = 1;
constexpr int windowTop = 1;
constexpr int windowRight = 65;
constexpr int windowBottom = 21;
constexpr int windowText = windowTextColour;
constexpr int windowBackground = windowBackgroundColour;  // as the Chinese frame takes it
constexpr std::uint8_t englishFrameAttribute = 0x1F;  // white on blue
constexpr std::uint8_t englishFillAttribute = 0x11;  // blue on blue
constexpr int titleColumn = 8;
constexpr int titleRow = 2;
constexpr int separatorRow = 3;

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

// How a run ends: what the screen shows, what is said and where, and the exit status. Every step
// that can end the run returns one; runCtlx carries it out in one place.
enum class EndScreen { asLeft, restored, belowWindow, usage };
enum class EndStream { none, standardOutput, standardError, screenText };
struct RunEnd {
    int status = statusDone;
    EndScreen screen = EndScreen::asLeft;
    EndStream stream = EndStream::none;
    std::string message{};
    bool closingSummary = false;  // the run reached its end with the window drawn
};
using Step = std::optional<RunEnd>;

// The run went to its end, its window and report drawn, without the job being done: a doubtful
// reading without /F, a join that was not needed or failed, a part that could not be made.
RunEnd notDone()
{
    return {statusNotDone, EndScreen::asLeft, EndStream::none, {}, true};
}

RunEnd usageEnd(int status)
{
    return {status, EndScreen::usage};
}

// An early end that puts back the screen as it was when the command was typed (once the slide
// has moved it away) and says why on standard output.
RunEnd refusal(const std::string& message, int status = statusNotDone)
{
    return {status, EndScreen::restored, EndStream::standardOutput, message + "\n"};
}

RunEnd errorReport(const std::string& report)
{
    return {statusNotDone, EndScreen::restored, EndStream::standardError, report + "\n"};
}

// A failure during the work: what was drawn stays, the message goes below the window, nothing
// incomplete is left behind, and the status says it failed. The same-file refusal is told on
// standard output wherever it is found (a part of a set, a split part), as it is for the named
// target, so that a script finds it in one place.
RunEnd failure(const std::string& message)
{
    const EndStream stream = message == sameFileMessage ? EndStream::standardOutput : EndStream::standardError;
    return {statusNotDone, EndScreen::belowWindow, stream, message + "\n"};
}

// A join that was refused has said so in the window; why, naming the file, goes to standard error.
RunEnd joinRefused(const std::string& reason)
{
    return {statusNotDone, EndScreen::asLeft, EndStream::standardError, reason + "\n", true};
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

void showUsageScreen()
{
    clearScreen();
    setTextColor(colour::lightGrey);
    for (const char* line : usageLines) {
        writeText(line);
    }
}

// The buffers that the DOS program takes at its start, in its order and sizes; free memory and
// "Memory Used" count every one of them. The run holds three. It has no use for the others (the
// system buffers the streams, and the mode text and the paths are strings of their own), so the
// heap only sets their bytes aside.
struct StartBuffer {
    const char* what;
    std::size_t bytes;
    std::span<std::uint8_t> RunState::*heldIn;  // nullptr: set aside, not held
};

// clang-format off
constexpr std::array<StartBuffer, 9> startBuffers{{
    {"source stream buffer", 32768,               nullptr},
    {"target stream buffer", 32768,               nullptr},
    {"work stream buffer",   32768,               nullptr},
    {"saved screen rows",    videoBufferSize,     &RunState::screenSave},
    {"mode text",            50,                  nullptr},
    {"copy buffer",          blockSize,           &RunState::copyBuffer},
    {"work file path",       80,                  nullptr},
    {"new card name",        cardNameLength + 1,  &RunState::newCardName},  // and its terminating zero
    {"source path",          81,                  nullptr},
}};
// clang-format on

// The memory check leaves room for every one of them; should one not fit all the same, the run
// cannot start.
bool takeBuffers(RunState& run)
{
    bool taken = true;
    for (const StartBuffer& buffer : startBuffers) {
        if (buffer.heldIn == nullptr) {
            taken = heapSetAside(buffer.bytes) && taken;
            continue;
        }
        std::span<std::uint8_t>& held = run.*buffer.heldIn;
        held = heapAllocate(buffer.bytes);
        taken = !held.empty() && taken;
    }
    return taken;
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
        drawWideFrame(windowLeft, windowTop, windowRight, windowBottom, windowBackground);
    } else {
        drawFrame(windowLeft, windowTop, windowRight, windowBottom, englishFrameAttribute, englishFillAttribute);
    }
    setTextColor(windowText);
    setBackgroundColor(windowBackground);
    moveCursor(titleColumn, titleRow);
    showMessage(run.language, windowTitle);
    moveCursor(windowLeft, separatorRow);
    drawSeparator(run.language);
}

Step analyseImage(RunState& run)
{
    IoStatus status = readCopierHeader(run.source, run.layout);
    if (status.ok) {
        CardNameWrite cardName;
        if (run.cardNameMode) {
            cardName.mode = CardNameMode::on;
            cardName.newName = run.newCardName.first(cardNameLength);
        }
        status = selectHeader(run.source, run.layout, cardName, run.language, run.cartridge);
        // The new name goes into the image only once the choice has found where, and trusts it.
        if (status.ok && run.cartridge.cardName == CardNameOutcome::written) {
            status = writeCardName(run.source, run.cartridge.reading, cardName);
        }
    }
    if (!status.ok) {
        return failure(status.message);
    }
    decideMultiFile(run.layout, run.cartridge);
    return std::nullopt;
}

// A report asked for is done once shown; an operation that the report cancels (a doubtful reading
// without /F) is not, and neither is a new card name that a doubtful reading did not get.
Step reportImage(RunState& run)
{
    ReportRequest request;
    request.language = run.language;
    request.forceConvert = run.forceConvert;
    request.convertRequested = run.convertRequested;
    request.joinRequested = run.joinRequested;
    request.splitRequested = run.splitRequested;
    request.sourceName = run.sourcePieces.name;
    request.sourceExt = run.sourcePieces.ext;
    const bool operationRequested = run.splitRequested || run.joinRequested || run.convertRequested;
    if (printInformationReport(request, run.layout, run.cartridge) == ReportOutcome::cancelled) {
        run.splitRequested = false;
        run.joinRequested = false;
        run.convertRequested = false;
        if (operationRequested) {
            return notDone();
        }
    }
    if (run.cartridge.cardName == CardNameOutcome::leftAlone) {
        return notDone();
    }
    return std::nullopt;
}

Step convertSource(RunState& run, bool joinFinished)
{
    ConvertJob job{.source = run.source,
                   .target = run.target,
                   .layout = run.layout,
                   .cartridge = run.cartridge,
                   .copyBuffer = run.copyBuffer,
                   .window = {.language = run.language},
                   .joinFinished = joinFinished};
    const IoStatus converted = convertImage(job);
    if (!converted.ok) {
        return failure(converted.message);
    }
    const IoStatus committed = run.files.commitOutput(run.target);
    if (!committed.ok) {
        return failure(committed.message);
    }
    return std::nullopt;
}

Step splitSource(RunState& run)
{
    SplitJob split{.source = run.source,
                   .target = run.target,
                   .layout = run.layout,
                   .cartridge = run.cartridge,
                   .targetPieces = run.targetPieces,
                   .files = run.files,
                   .sourcePath = run.sourcePath,
                   .copyBuffer = run.copyBuffer,
                   .window = {.language = run.language},
                   .splitMbit = run.splitMbit};
    const IoStatus status = splitImage(split);
    if (!status.ok) {
        return failure(status.message);
    }
    if (split.partOpenFailed) {
        return notDone();  // the screen says which part
    }
    return std::nullopt;
}

Step runOperations(RunState& run)
{
    run.diskWaitState = detectFloppy(run.sourcePieces);
    const bool joinWanted = run.joinRequested;
    const bool convertWanted = run.convertRequested;
    JoinJob join{.source = run.source,
                 .work = run.work,
                 .layout = run.layout,
                 .cartridge = run.cartridge,
                 .sourcePieces = run.sourcePieces,
                 .files = run.files,
                 .targetName = run.args.size() > 3 ? run.args[3] : std::string(),
                 .copyBuffer = run.copyBuffer,
                 .window = {.language = run.language},
                 .joinRequested = run.joinRequested,
                 .convertRequested = run.convertRequested,
                 .diskWaitState = run.diskWaitState};
    if (run.layout.multiFile && (run.joinRequested || run.convertRequested)) {
        const IoStatus status = joinImage(join);
        if (!status.ok) {
            if (join.workOpenFailed) {
                return RunEnd{statusNotDone, EndScreen::asLeft, EndStream::standardError, status.message + "\n"};
            }
            return failure(status.message);
        }
    }
    if (run.splitRequested && !run.layout.multiFile) {
        if (Step end = splitSource(run)) {
            return end;
        }
    }
    if (!run.joinRequested && run.convertRequested) {
        if (Step end = convertSource(run, join.joinFinished)) {
            return end;
        }
    }
    if (run.joinRequested) {
        const IoStatus status = showJoinResults(join);
        if (!status.ok) {
            return failure(status.message);
        }
        if (!join.refusal.empty()) {
            return joinRefused(join.refusal);
        }
        if (!joinSucceeded(join)) {
            return notDone();
        }
    }
    // A conversion of a set whose join gave up did not run, and a split of a set never does.
    if (!join.refusal.empty()) {
        return joinRefused(join.refusal);
    }
    if ((convertWanted && !joinWanted && !run.convertRequested) ||
        (run.splitRequested && run.layout.multiFile)) {
        return notDone();
    }
    return std::nullopt;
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

Step openFailed(const OpenOutcome& opened)
{
    if (opened.failure == OpenFailure::none) {
        return std::nullopt;
    }
    return errorReport(opened.message);
}

bool commandIs(const RunState& run, Command command)
{
    return run.command != nullptr && run.command->command == command;
}

// The command word, looked up once in the table of command words; the rest of the run asks the
// entry, not the word. A command given more names than it takes is refused here, before any name
// is looked up or opened.
Step parseCommandLine(RunState& run)
{
    const std::vector<std::string> typed = run.args;
    upperCaseArguments(run);
    const std::size_t nameCount = run.args.size() - 2;
    run.command = findCommandWord(run.args[1], nameCount);
    if (run.command != nullptr && compareNameCount(*run.command, nameCount) == NameCount::tooMany) {
        return usageEnd(statusNotUnderstood);
    }
    // Only the names lend their spellings: never the program's path nor the command word, whose
    // "C" of "/C" once found the folder C for a name typed in folder c.
    keepTypedSpellings({typed.begin() + (run.command != nullptr ? 2 : 1), typed.end()});
    if (commandIs(run, Command::split)) {
        const int size = splitSizeOf(run.args[1]);
        run.splitMbit = static_cast<std::int16_t>(size >= 1 && size <= 99 ? size : 0);
    }
    run.oneNameForm = run.argCount == 2 || commandIs(run, Command::cardName);
    return std::nullopt;
}

bool namesFitCommand(const RunState& run)
{
    return compareNameCount(*run.command, run.args.size() - 2) == NameCount::fits;
}

// A command word given too few names: the line was not understood.
RunEnd tooFewNamesEnd(const CommandWord& command)
{
    if (command.tooFew == TooFewNames::askForTarget) {
        return refusal("I Need Target File Name !!", statusNotUnderstood);
    }
    return usageEnd(statusNotUnderstood);
}

// With a source and a target named, the target must not be the source, whatever the command word.
Step checkSameFile(RunState& run)
{
    if (run.argCount >= 4) {
        run.sourcePath = resolveSourceName(run.args[2]);
        if (targetIsSource(run.sourcePath, run.args[3])) {
            return refusal(sameFileMessage);
        }
    }
    return std::nullopt;
}

Step openSplitFiles(RunState& run)
{
    if (!commandIs(run, Command::split)) {
        return std::nullopt;
    }
    if (run.splitMbit == 0) {
        return usageEnd(statusNotUnderstood);  // a size outside 01 to 99
    }
    if (Step end = openFailed(openForSplit(run))) {
        return end;
    }
    run.splitRequested = true;
    return std::nullopt;
}

Step readCardName(RunState& run)
{
    if (!commandIs(run, Command::cardName)) {
        return std::nullopt;
    }
    if (!namesFitCommand(run)) {
        return tooFewNamesEnd(*run.command);
    }
    const CardNameInput input = readNewCardName(run.command->keys);
    if (!input.status.ok) {
        return RunEnd{statusNotDone, EndScreen::asLeft, EndStream::standardError, input.status.message + "\n"};
    }
    std::copy(input.name.begin(), input.name.end(), run.newCardName.begin());
    run.cardNameMode = true;
    return std::nullopt;
}

// After the slide: the join's and the conversion's files, the names, the one-name form's source,
// and the usage screen for a line that fits no form.
Step openFileSet(RunState& run)
{
    if (commandIs(run, Command::join)) {
        run.joinRequested = true;
        if (!namesFitCommand(run)) {
            return tooFewNamesEnd(*run.command);
        }
        if (Step end = openFailed(openForJoin(run))) {
            return end;
        }
    }
    if (commandIs(run, Command::convert)) {
        run.convertRequested = true;
        run.forceConvert = run.command->force;
        if (!namesFitCommand(run)) {
            return tooFewNamesEnd(*run.command);
        }
        if (Step end = openFailed(openForConvert(run))) {
            return end;
        }
    }
    splitRunNames(run);
    if (run.oneNameForm) {
        if (Step end = openFailed(openOneNameSource(run))) {
            return end;
        }
    }
    if (!run.splitRequested && !run.convertRequested && !run.joinRequested && !run.oneNameForm) {
        return usageEnd(statusNotUnderstood);
    }
    return std::nullopt;
}

Step measureSource(RunState& run)
{
    const std::int64_t size = measureFile(run.source);
    if (size < 0) {
        return failure(displayName(run.sourcePath) + ": " + lastErrorText());
    }
    if (size > largestImageSize) {
        return errorReport(run.sourcePath + ": the file is 1 GiB or larger, too large for a cartridge image");
    }
    measureImage(static_cast<std::int32_t>(size), run.layout);
    if (run.splitMbit >= run.layout.sizeMbit) {
        return RunEnd{statusNotDone, EndScreen::restored, EndStream::screenText,
                      "The Split File is The Same or Larger than Source File\n\r"};
    }
    return std::nullopt;
}

// The steps of a run in their order, up to the closing summary.
Step runSteps(RunState& run)
{
    run.startRow = cursorRow();
    // The words a shell user (or a DOS user: /?) tries first; they are never looked up as files.
    if (run.argCount == 1 || run.args[1] == "--help" || run.args[1] == "-h" || run.args[1] == "/?") {
        return usageEnd(statusDone);
    }
    if (run.args[1] == catalogWord) {
        return usageEnd(statusNotUnderstood);  // the catalog without a name to catalog
    }
    if (run.args[1] == "--version") {
        return RunEnd{statusDone, EndScreen::asLeft, EndStream::standardOutput, versionLine};
    }
    saveRows(1, run.startRow, run.screenSave);
    for (Step (*step)(RunState&) : {parseCommandLine, checkSameFile, openSplitFiles, readCardName}) {
        if (Step end = step(run)) {
            return end;
        }
    }
    selectVideoMemory();
    queryChineseDisplay(startUpQueryLetter, PresenceCall::skipped);
    slideScreenRight(4, 4);
    run.slideDone = true;
    for (Step (*step)(RunState&) : {openFileSet, measureSource}) {
        if (Step end = step(run)) {
            return end;
        }
    }
    run.language = queryChineseDisplay(runQueryLetter, PresenceCall::first) ? Language::chinese : Language::english;
    drawWindow(run);
    for (Step (*step)(RunState&) : {analyseImage, reportImage, runOperations}) {
        if (Step end = step(run)) {
            return end;
        }
    }
    return std::nullopt;
}

// The one end of every run: the screen as the end asks, the message, every file the run made and
// did not commit removed, the status.
int finishRun(RunState& run, const std::optional<RunEnd>& end)
{
    RunEnd outcome = end.value_or(RunEnd{.closingSummary = true});
    switch (outcome.screen) {
    case EndScreen::asLeft:
        break;
    case EndScreen::restored:
        if (run.slideDone) {
            restoreStartingScreen(run);
        }
        break;
    case EndScreen::belowWindow:
        setBackgroundColor(0);
        setTextColor(7);
        moveCursor(1, screenRows - 2);
        break;
    case EndScreen::usage:
        showUsageScreen();
        break;
    }
    switch (outcome.stream) {
    case EndStream::none: break;
    case EndStream::standardOutput: writeStandardOutput(outcome.message); break;
    case EndStream::standardError: writeStandardError(outcome.message); break;
    case EndStream::screenText: writeText(outcome.message); break;
    }
    // The one file written in place: its close is the last word on whether the new name reached it.
    if (run.cardNameMode && isOpen(run.source) && !closeFile(run.source)) {
        writeStandardError(fileFailure(run.source).message + "\n");
        outcome.status = statusNotDone;
    }
    if (outcome.closingSummary && run.layout.fileSize != 0) {
        showClosingSummary(run);
    }
    const IoStatus removed = run.files.discardAll();
    if (!removed.ok) {
        writeStandardError(removed.message + "\n");
        if (outcome.status == statusDone) {
            outcome.status = statusNotDone;
        }
    }
    return outcome.status;
}

}  // namespace

int runCtlx(int argc, char** argv)
{
    RunState run;
    run.argCount = argc;
    try {
        run.args.assign(argv, argv + argc);
        run.memoryBase = heapFreeBytes() + memoryBaseExtra;
        if (run.memoryBase < memoryNeeded || !takeBuffers(run)) {
            writeText(memoryShortText);
            return statusNotDone;
        }
        return finishRun(run, runSteps(run));
    } catch (const std::bad_alloc&) {
    }
    // The system's memory ran out where the emulated heap had room, in a step or at the end: the
    // memory check's answer, below the window once there is one, and the end removes what the run
    // made, as after any failure. Should even this end find no memory, main's last resort ends it.
    const EndScreen screen = run.slideDone ? EndScreen::belowWindow : EndScreen::asLeft;
    return finishRun(run, RunEnd{statusNotDone, screen, EndStream::screenText, memoryShortText});
}

}  // namespace ctlx
