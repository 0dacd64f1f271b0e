// driver/command_words: the command words of the command line, in one table that the run reads
// once: the word, the command it asks for, the names it takes and what a wrong count of them
// means, and the keys the name editor accepts for it.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace ctlx {

enum class Command { convert, join, split, cardName };

// The names after the command word that the command takes.
enum class NamesTaken { exactlyTwo, twoOrMore, oneOrMore };

// What a command line with another count of names gets: "I Need Target File Name !!", the usage
// screen, or nothing (the word is then no command word at all, but a name like any other).
enum class WrongCount { askForTarget, usage, notACommand };

// The name editor's rule: printable bytes only, or any byte but Enter.
enum class NameKeys { printable, anyByte };

// /S is recognised wherever it stands in the word, the size read from the third character on;
// every other word must be exactly as written.
enum class WordMatch { exact, anywhere };

struct CommandWord {
    std::string_view word;
    Command command;
    WordMatch match;
    NamesTaken names;
    WrongCount wrongCount;
    bool force;     // /F converts also when the header reading is doubtful
    NameKeys keys;  // for the name editor
};

// clang-format off
constexpr std::array<CommandWord, 6> commandWords{{
    {"/C", Command::convert,  WordMatch::exact,    NamesTaken::twoOrMore,  WrongCount::askForTarget, false, NameKeys::printable},
    {"/F", Command::convert,  WordMatch::exact,    NamesTaken::twoOrMore,  WrongCount::askForTarget, true,  NameKeys::printable},
    {"/J", Command::join,     WordMatch::exact,    NamesTaken::exactlyTwo, WrongCount::askForTarget, false, NameKeys::printable},
    {"/N", Command::cardName, WordMatch::exact,    NamesTaken::oneOrMore,  WrongCount::usage,        false, NameKeys::printable},
    {"/M", Command::cardName, WordMatch::exact,    NamesTaken::oneOrMore,  WrongCount::usage,        false, NameKeys::anyByte},
    {"/S", Command::split,    WordMatch::anywhere, NamesTaken::exactlyTwo, WrongCount::notACommand,  false, NameKeys::printable},
}};
// clang-format on

constexpr bool namesFit(NamesTaken names, std::size_t count)
{
    switch (names) {
    case NamesTaken::exactlyTwo: return count == 2;
    case NamesTaken::twoOrMore: return count >= 2;
    case NamesTaken::oneOrMore: return count >= 1;
    }
    return false;
}

// The entry the (upper-cased) first word names with the given count of names after it, or none:
// an exact word before one found anywhere, and a word whose count makes it no command word is none.
constexpr const CommandWord* findCommandWord(std::string_view word, std::size_t nameCount)
{
    for (const CommandWord& entry : commandWords) {
        if (entry.match == WordMatch::exact && word == entry.word) {
            return &entry;
        }
    }
    for (const CommandWord& entry : commandWords) {
        if (entry.match == WordMatch::anywhere && word.find(entry.word) != std::string_view::npos &&
            (entry.wrongCount != WrongCount::notACommand || namesFit(entry.names, nameCount))) {
            return &entry;
        }
    }
    return nullptr;
}

static_assert(findCommandWord("/S08", 2)->command == Command::split);
static_assert(findCommandWord("/S8", 1) == nullptr, "a split word without two names is a name");
static_assert(findCommandWord("/J", 1)->wrongCount == WrongCount::askForTarget);
static_assert(findCommandWord("/X", 2) == nullptr);

}  // namespace ctlx
