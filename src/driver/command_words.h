// driver/command_words: the command words of the command line, in one table that the run reads
// once: the word, the command it asks for, the names it takes and what too few of them mean, the
// keys the name editor accepts for it, the files it opens once the screen has slid away, and the
// operation that does its job. The row is the one record of what the run does.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "driver/run_end.h"
#include "platform/files.h"

namespace ctlx {

struct RunState;

// The files a command opens: its source, and the target it will replace, given to the run's file
// set (opens.cpp); once the screen has slid away, or (the split) before it, so that a target that
// cannot be made is reported over the starting screen. None for a command that names one file
// only (the card name's source, opened as the report's is).
using Opens = Status (*)(RunState& run);
Status openForConvert(RunState& run);
Status openForJoin(RunState& run);
Status openForSplit(RunState& run);

// A command's job, once the report has shown the image and let it go on: an end when the run ends
// there, none when it goes on to the closing summary. The operations are the driver's (operations.cpp).
using Operation = std::optional<RunEnd> (*)(RunState& run);
std::optional<RunEnd> runConversion(RunState& run);
std::optional<RunEnd> runJoin(RunState& run);
std::optional<RunEnd> runSplit(RunState& run);
// A new card name is written while the header is read: after the report nothing is left to do.
std::optional<RunEnd> runNothingMore(RunState& run);

enum class Command { convert, join, split, cardName };

// What a command line with fewer names than its command takes gets: "I Need Target File Name !!",
// the usage screen, or nothing (the word is then no command word at all, but a name like any
// other). More names than it takes are always a command line not understood: the shell expands
// wildcards, so a name past the last one is a file the user never meant to hand over.
enum class TooFewNames { askForTarget, usage, notACommand };

// Whether the command reads a new card name, and the name editor's rule: printable bytes only, or
// any byte but Enter. The one command that writes into its source is the one that reads a name.
enum class NameKeys { none, printable, anyByte };

// /S is recognised wherever it stands in the word, the size read from the third character on;
// every other word must be exactly as written.
enum class WordMatch { exact, anywhere };

struct CommandWord {
    std::string_view word;
    Command command;
    WordMatch match;
    std::size_t names;  // exactly this many names follow the word
    TooFewNames tooFew;
    bool force;     // /F converts also when the header reading is doubtful
    NameKeys keys;  // for the name editor
    Opens opensBeforeSlide;
    Opens opens;
    Operation operation;
};

// clang-format off
constexpr std::array<CommandWord, 6> commandWords{{
    {"/C", Command::convert,  WordMatch::exact,    2, TooFewNames::askForTarget, false, NameKeys::none,      nullptr,      openForConvert, runConversion},
    {"/F", Command::convert,  WordMatch::exact,    2, TooFewNames::askForTarget, true,  NameKeys::none,      nullptr,      openForConvert, runConversion},
    {"/J", Command::join,     WordMatch::exact,    2, TooFewNames::askForTarget, false, NameKeys::none,      nullptr,      openForJoin,    runJoin},
    {"/N", Command::cardName, WordMatch::exact,    1, TooFewNames::usage,        false, NameKeys::printable, nullptr,      nullptr,        runNothingMore},
    {"/M", Command::cardName, WordMatch::exact,    1, TooFewNames::usage,        false, NameKeys::anyByte,   nullptr,      nullptr,        runNothingMore},
    {"/S", Command::split,    WordMatch::anywhere, 2, TooFewNames::notACommand,  false, NameKeys::none,      openForSplit, nullptr,        runSplit},
}};
// clang-format on

enum class NameCount { fits, tooFew, tooMany };

constexpr NameCount compareNameCount(const CommandWord& entry, std::size_t count)
{
    if (count < entry.names) {
        return NameCount::tooFew;
    }
    return count == entry.names ? NameCount::fits : NameCount::tooMany;
}

// The entry the (upper-cased) first word names with the given count of names after it, or none:
// an exact word before one found anywhere, and a word that too few names make no command word is
// none. A word given too many names is still its command, so that the line is refused as one.
constexpr const CommandWord* findCommandWord(std::string_view word, std::size_t nameCount)
{
    for (const CommandWord& entry : commandWords) {
        if (entry.match == WordMatch::exact && word == entry.word) {
            return &entry;
        }
    }
    for (const CommandWord& entry : commandWords) {
        if (entry.match == WordMatch::anywhere && word.find(entry.word) != std::string_view::npos &&
            (entry.tooFew != TooFewNames::notACommand || compareNameCount(entry, nameCount) != NameCount::tooFew)) {
            return &entry;
        }
    }
    return nullptr;
}

static_assert(findCommandWord("/S08", 2)->command == Command::split);
static_assert(findCommandWord("/S8", 1) == nullptr, "a split word with fewer than two names is a name");
static_assert(findCommandWord("/S8", 3)->command == Command::split, "too many names are refused as a split");
static_assert(findCommandWord("/J", 1)->tooFew == TooFewNames::askForTarget);
static_assert(findCommandWord("/X", 2) == nullptr);
static_assert(findCommandWord("/F", 2)->operation == runConversion);

// The program's own options, beside the command words. They are matched in any case, as the
// command words are; the rows are also the lines that --help shows under the usage screen.
enum class LongOption { json, dat, plain, version, help };

struct LongOptionRow {
    std::string_view word;
    LongOption option;
    std::string_view operands;  // what follows the word, as --help shows it
    std::string_view summary;
};

// clang-format off
constexpr std::array<LongOptionRow, 5> longOptions{{
    {"--json",    LongOption::json,    "FILE...",       "one JSON line per image, for scripts"},
    {"--dat",     LongOption::dat,     "FILE",          "a dump list to look the images up in, with --json"},
    {"--plain",   LongOption::plain,   "SOURCE TARGET", "the cartridge data alone, in the cartridge's order"},
    {"--version", LongOption::version, "",              "the program's name and version"},
    {"--help",    LongOption::help,    "",              "this screen"},
}};
// clang-format on

// The short form of --help that a shell user tries first (with /? as on DOS).
constexpr std::string_view shortHelp = "-h";

// The word that ends the options: every word after it is a name, also one that starts with "-".
constexpr std::string_view endOfOptions = "--";

constexpr char upperCaseLetter(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr bool equalIgnoringCase(std::string_view left, std::string_view right)
{
    if (left.size() != right.size()) {
        return false;
    }
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (upperCaseLetter(left[i]) != upperCaseLetter(right[i])) {
            return false;
        }
    }
    return true;
}

// The option the word names, in any case (--VERSION, --Json), or none.
constexpr const LongOptionRow* findLongOption(std::string_view word)
{
    for (const LongOptionRow& row : longOptions) {
        if (equalIgnoringCase(word, row.word)) {
            return &row;
        }
    }
    return nullptr;
}

static_assert(findLongOption("--JSON")->option == LongOption::json);
static_assert(findLongOption("--Version")->option == LongOption::version);
static_assert(findLongOption("-json") == nullptr);

// The decimal number from the third character of a split word on: an optional sign and the digits
// up to the first non-digit; no digits gives 0.
int splitSizeOf(std::string_view word);

// The words of a command line not understood (as typed, the program's name left out, any "--"
// still in): the one line that says what was not understood and the nearest form, without "ctlx: "
// or a line end.
std::string explainNotUnderstood(std::span<const std::string> words);

// A slip that no form of the command line reads otherwise, found before any name is looked at: a
// word like an option before "--" that is none of the program's (-c, --c, -x.sfc), or a command
// word after the first word. Its explanation, or none.
std::optional<std::string> findEarlySlip(std::span<const std::string> words);

}  // namespace ctlx
