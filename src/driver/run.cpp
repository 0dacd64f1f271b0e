#include <algorithm>
#include <array>
#include <cstdint>
#include <new>
#include <optional>
#include <string>

#include "driver/driver.h"
#include "platform/file_io.h"
#include "platform/heap.h"
#include "platform/names.h"
#include "platform/path_pieces.h"
#include "platform/terminal.h"

namespace ctlx {
namespace {

constexpr char startUpQueryLetter = 'A';
constexpr char runQueryLetter = 'a';

// The window (its edges and colours in console/window_layout.h): the title on row 2 from column 8,
// the separator on row 3.
constexpr std::uint8_t englishFrameAttribute = 0x1F;  // white on blue
constexpr std::uint8_t englishFillAttribute = 0x11;   // blue on blue
constexpr int titleColumn = 8;
constexpr int titleRow = 2;
constexpr int separatorRow = 3;

// "     Cartolux    版本:1.61   作者:Brenwick \n"
constexpr MessagePair windowTitle{"Cartolux Ver 1.61 by Brenwick\n",
                                  "     Cartolux    \xAA\xA9\xA5\xBB:1.61   \xA7\x40\xAA\xCC:Brenwick \n", 50};
using Step = std::optional<RunEnd>;

// What was not understood, and the nearest form, in the words as typed.
RunEnd notUnderstoodEnd(const RunState& run)
{
    return RunEnd{EndKind::notUnderstood, "ctlx: " + explainNotUnderstood(run.typedWords)};
}

// The first "--" ends the options and is no word of the command line.
void removeEndOfOptions(std::vector<std::string>& args)
{
    const auto found = std::find(args.begin() + 1, args.end(), endOfOptions);
    if (found != args.end()) {
        args.erase(found);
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

Step drawWindow(RunState& run)
{
    if (run.language == Language::chinese) {
        const FrameDrawn frame =
            drawWideFrame(windowLeftEdge, windowTopEdge, windowRightEdge, windowBottomEdge, windowBackgroundColour);
        if (frame == FrameDrawn::impossible) {
            return RunEnd{EndKind::formatError};
        }
    } else {
        drawFrame(windowLeftEdge, windowTopEdge, windowRightEdge, windowBottomEdge, englishFrameAttribute,
                  englishFillAttribute);
    }
    setTextColor(windowTextColour);
    setBackgroundColor(windowBackgroundColour);
    moveCursor(titleColumn, titleRow);
    showMessage(run.language, windowTitle);
    moveCursor(windowLeftEdge, separatorRow);
    drawSeparator(run.language);
    return std::nullopt;
}

Step analyseImage(RunState& run)
{
    Status status = readCopierHeader(run.source, run.layout);
    if (status.ok()) {
        CardNameWrite cardName;
        if (readsNewCardName(run)) {
            cardName.mode = CardNameMode::on;
            cardName.newName = run.newCardName.first(cardNameLength);
        }
        status = selectHeader(run.source, run.layout, cardName, run.language, run.cartridge);
        // The new name goes into the image only once the choice has found where, and trusts it.
        if (status.ok() && run.cartridge.cardName == CardNameOutcome::written) {
            status = writeCardName(run.source, run.cartridge.reading, cardName);
        }
    }
    if (!status.ok()) {
        return failureEnd(status);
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
    request.forceConvert = run.command != nullptr && run.command->force;
    request.convertRequested = commandIs(run, Command::convert);
    request.joinRequested = commandIs(run, Command::join);
    request.splitRequested = commandIs(run, Command::split);
    request.sourceName = run.sourcePieces.name;
    request.sourceExt = run.sourcePieces.ext;
    const bool operationRequested = request.splitRequested || request.joinRequested || request.convertRequested;
    const std::string doubtful =
        "the internal header reads as doubtful (" + std::to_string(run.cartridge.confidence) + " %), ";
    if (printInformationReport(request, run.layout, run.cartridge) == ReportOutcome::cancelled && operationRequested) {
        return RunEnd{
            EndKind::notDone,
            {},
            namedMessage(typedSpelling(run.sourcePath),
                         doubtful + (request.convertRequested ? "so nothing was converted; /F converts it all the same"
                                                              : "so nothing was done"))};
    }
    if (run.cartridge.cardName == CardNameOutcome::leftAlone) {
        return RunEnd{EndKind::notDone,
                      {},
                      namedMessage(typedSpelling(run.sourcePath), doubtful + "so no new card name was written")};
    }
    return std::nullopt;
}

// What the command's row says the run does, now that the report has let it.
Step runOperation(RunState& run)
{
    return run.command == nullptr ? std::nullopt : run.command->operation(run);
}

Step openFailed(const Status& opened)
{
    if (opened.ok()) {
        return std::nullopt;
    }
    return RunEnd{EndKind::errorReport, opened.message()};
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
        return notUnderstoodEnd(run);
    }
    // Only the names lend their spellings: never the program's path nor the command word, whose
    // "C" of "/C" once found the folder C for a name typed in folder c.
    keepTypedSpellings({typed.begin() + (run.command != nullptr ? 2 : 1), typed.end()});
    if (commandIs(run, Command::split)) {
        const int size = splitSizeOf(run.args[1]);
        run.splitMbit = static_cast<std::int16_t>(size >= 1 && size <= 99 ? size : 0);
    }
    return std::nullopt;
}

bool namesFitCommand(const RunState& run)
{
    return compareNameCount(*run.command, run.args.size() - 2) == NameCount::fits;
}

// A command word given too few names: the line was not understood.
RunEnd tooFewNamesEnd(const RunState& run)
{
    if (run.command->tooFew != TooFewNames::askForTarget) {
        return notUnderstoodEnd(run);
    }
    const std::string word = run.typedWords.empty() ? run.args[1] : run.typedWords.front();
    return RunEnd{EndKind::askForTarget,
                  {},
                  "ctlx: " + word + ": a target name is missing; the form is ctlx " + word + " SOURCE TARGET"};
}

// An argument as it was typed, before the run upper-cased it ("--" left out, as the run leaves it).
std::string typedArgument(const RunState& run, std::size_t index)
{
    std::vector<std::string> words = run.typedWords;
    if (const auto end = std::find(words.begin(), words.end(), std::string(endOfOptions)); end != words.end()) {
        words.erase(end);
    }
    const std::size_t at = index - 1;
    return at < words.size() && upperCased(words[at]) == run.args[index] ? words[at] : run.args[index];
}

// With a source and a target named, the target must not be the source, whatever the command word.
Step checkSameFile(RunState& run)
{
    if (run.args.size() >= 4) {
        run.sourcePath = resolveSourceName(run.args[2]);
        if (targetIsSource(run.sourcePath, run.args[3])) {
            return RunEnd{EndKind::refused, sameFileMessage,
                          namedMessage(typedArgument(run, 3),
                                       "the same file as the source " + typedArgument(run, 2) + "; nothing written")};
        }
    }
    return std::nullopt;
}

Step openBeforeSlide(RunState& run)
{
    if (run.command == nullptr || run.command->opensBeforeSlide == nullptr) {
        return std::nullopt;
    }
    if (run.command->command == Command::split && run.splitMbit == 0) {
        return notUnderstoodEnd(run);  // a size outside 01 to 99
    }
    return openFailed(run.command->opensBeforeSlide(run));
}

Step readCardName(RunState& run)
{
    if (!readsNewCardName(run)) {
        return std::nullopt;
    }
    if (!namesFitCommand(run)) {
        return tooFewNamesEnd(run);
    }
    const CardNameInput input = readNewCardName(run.command->keys);
    if (!input.status.ok()) {
        return RunEnd{EndKind::stopped, input.status.message()};
    }
    std::copy(input.name.begin(), input.name.end(), run.newCardName.begin());
    return std::nullopt;
}

// After the slide: the join's and the conversion's files, the names, the one-name form's source,
// and the usage screen for a line that fits no form.
Step openFileSet(RunState& run)
{
    if (run.command != nullptr && run.command->opens != nullptr) {
        if (!namesFitCommand(run)) {
            return tooFewNamesEnd(run);
        }
        if (Step end = openFailed(run.command->opens(run))) {
            return end;
        }
    }
    splitRunNames(run);
    if (takesOneName(run)) {
        return openFailed(openOneNameSource(run));
    }
    if (run.command == nullptr) {
        return notUnderstoodEnd(run);  // names, but no command word to take them
    }
    return std::nullopt;
}

Step measureSource(RunState& run)
{
    const Result<std::int64_t> measured = measureFile(run.source);
    if (!measured) {
        return failureEnd(Status(measured.status()).named(displayName(run.sourcePath)));
    }
    const std::int64_t size = *measured;
    if (size > largestImageSize) {
        return RunEnd{EndKind::errorReport,
                      namedMessage(run.sourcePath, "the file is 1 GiB or larger, too large for a cartridge image")};
    }
    measureImage(static_cast<std::int32_t>(size), run.layout);
    if (run.splitMbit >= run.layout.sizeMbit) {
        const std::string why = commandIs(run, Command::split)
                                    ? std::to_string(run.layout.sizeMbit) + " Mbit, no larger than parts of " +
                                          std::to_string(run.splitMbit) + " Mbit; nothing to split"
                                    : "smaller than 1 Mbit, too small for a cartridge image";
        return RunEnd{EndKind::splitTooLarge, {}, namedMessage(typedSpelling(run.sourcePath), why)};
    }
    return std::nullopt;
}

// The steps of a run in their order, up to the closing summary.
Step runSteps(RunState& run)
{
    run.startRow = cursorRow();
    if (run.args.size() <= 1) {
        return RunEnd{EndKind::usage};
    }
    run.typedWords.assign(run.args.begin() + 1, run.args.end());
    const bool optionsEnded = run.args[1] == endOfOptions;
    removeEndOfOptions(run.args);
    if (run.args.size() <= 1) {
        return RunEnd{EndKind::usage};
    }
    // The words a shell user (or a DOS user: /?) tries first; they are never looked up as files.
    if (!optionsEnded && (run.args[1] == shortHelp || run.args[1] == "/?")) {
        return RunEnd{EndKind::usage};
    }
    if (const LongOptionRow* option = optionsEnded ? nullptr : findLongOption(run.args[1])) {
        switch (option->option) {
        case LongOption::help: return RunEnd{EndKind::help};
        case LongOption::version: return RunEnd{EndKind::version};
        // Here without the names that main hands to the option's own run.
        case LongOption::json:
        case LongOption::dat:
        case LongOption::plain: return notUnderstoodEnd(run);
        }
    }
    // Before any name is looked at: a word no form reads, as -c for /C, would otherwise be taken
    // for a file.
    if (findEarlySlip(run.typedWords)) {
        return notUnderstoodEnd(run);
    }
    saveRows(1, run.startRow, run.screenSave);
    for (Step (*step)(RunState&) : {parseCommandLine, checkSameFile, openBeforeSlide, readCardName}) {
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
    for (Step (*step)(RunState&) : {drawWindow, analyseImage, reportImage, runOperation}) {
        if (Step end = step(run)) {
            return end;
        }
    }
    return std::nullopt;
}

}  // namespace

bool commandIs(const RunState& run, Command command)
{
    return run.command != nullptr && run.command->command == command;
}

bool readsNewCardName(const RunState& run)
{
    return run.command != nullptr && run.command->keys != NameKeys::none;
}

bool takesOneName(const RunState& run)
{
    return run.args.size() == 2 || readsNewCardName(run);
}

int runCtlx(int argc, char** argv)
{
    RunState run;
    try {
        run.args.assign(argv, argv + argc);
        run.memoryBase = heapFreeBytes() + memoryBaseExtra;
        if (run.memoryBase < memoryNeeded || !takeBuffers(run)) {
            return finishRun(run, RunEnd{EndKind::lackOfMemory});
        }
        return finishRun(run, runSteps(run));
    } catch (const std::bad_alloc&) {
    }
    // The system's memory ran out where the emulated heap had room, in a step or at the end: the
    // memory check's answer, below the window once there is one, and the end removes what the run
    // made, as after any failure. Should even this end find no memory, main's last resort ends it.
    return finishRun(run, RunEnd{EndKind::lackOfMemory});
}

}  // namespace ctlx
