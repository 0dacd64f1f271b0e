// The command words as the run reads them: which word with how many names is which command.
#include "driver/command_words.h"

#include <gtest/gtest.h>

#include <optional>

namespace ctlx {
namespace {

// The lookup depends on the word and the number of names together: /S4 with one name is no
// command, with two or three it is a split. Case counts, so /c is a name, and so is /CX, but X/SY
// is a split although /S does not begin the word.
TEST(FindCommandWord, NamesTheCommandOfEveryForm)
{
    struct Case {
        const char* word;
        std::size_t names;
        std::optional<Command> command;  // none: the word is a name
        bool force;
    };
    // clang-format off
    const Case cases[] = {
        {"/C", 2, Command::convert, false},   {"/C", 5, Command::convert, false}, {"/C", 1, Command::convert, false},
        {"/F", 2, Command::convert, true},    {"/J", 2, Command::join, false},    {"/J", 3, Command::join, false},
        {"/N", 1, Command::cardName, false},  {"/M", 2, Command::cardName, false}, {"/N", 0, Command::cardName, false},
        {"/S4", 2, Command::split, false},    {"/S100", 2, Command::split, false}, {"X/SY", 2, Command::split, false},
        {"/S4", 1, std::nullopt, false},      {"/S4", 3, Command::split, false},  {"/X", 2, std::nullopt, false},
        {"GAME.SMC", 0, std::nullopt, false}, {"/CX", 2, std::nullopt, false},    {"/c", 2, std::nullopt, false},
        {"/S4", 0, std::nullopt, false},      {"/?", 0, std::nullopt, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " with " + std::to_string(c.names));
        const CommandWord* entry = findCommandWord(c.word, c.names);
        // An entry must be found exactly when the row names a command; a null result is the
        // expected answer for the others.
        ASSERT_EQ(entry != nullptr, c.command.has_value());
        // Both sides may be empty here, and then there is nothing to compare.
        if (entry != nullptr) {
            EXPECT_EQ(entry->command, *c.command);
            EXPECT_EQ(entry->force, c.force);
        }
    }
}

// Each command takes exactly its names: the report's one-name form aside, /N and /M one, every other
// command two.
TEST(CompareNameCount, EachCommandTakesExactlyItsNames)
{
    // /S8 has no tooFew row, because with fewer than two names findCommandWord gives no split
    // entry to compare with.
    struct Case {
        const char* word;
        std::size_t names;
        NameCount expected;
    };
    // clang-format off
    const Case cases[] = {
        {"/C", 1, NameCount::tooFew}, {"/C", 2, NameCount::fits}, {"/C", 3, NameCount::tooMany}, {"/C", 9, NameCount::tooMany},
        {"/F", 0, NameCount::tooFew}, {"/F", 2, NameCount::fits}, {"/F", 3, NameCount::tooMany},
        {"/J", 1, NameCount::tooFew}, {"/J", 2, NameCount::fits}, {"/J", 3, NameCount::tooMany},
        {"/N", 0, NameCount::tooFew}, {"/N", 1, NameCount::fits}, {"/N", 2, NameCount::tooMany},
        {"/M", 0, NameCount::tooFew}, {"/M", 1, NameCount::fits}, {"/M", 2, NameCount::tooMany},
        {"/S8", 2, NameCount::fits},  {"/S8", 3, NameCount::tooMany},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " with " + std::to_string(c.names));
        const CommandWord* entry = findCommandWord(c.word, c.names);
        // Stops the test before the null entry would be dereferenced below.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(compareNameCount(*entry, c.names), c.expected);
    }
}

// The row is what the run does: each command word carries the operation that does its job.
TEST(FindCommandWord, EachCommandCarriesItsOperation)
{
    // Operations are compared by identity, so two words that share a job must carry the very same
    // function. /N and /M carry runNothingMore rather than null.
    struct Case {
        const char* word;
        std::size_t names;
        Operation operation;
    };
    // clang-format off
    const Case cases[] = {
        {"/C", 2, runConversion},  {"/F", 2, runConversion}, {"/J", 2, runJoin},
        {"/S08", 2, runSplit},     {"X/S4", 2, runSplit},    {"/N", 1, runNothingMore}, {"/M", 1, runNothingMore},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const CommandWord* entry = findCommandWord(c.word, c.names);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->operation, c.operation);
    }
    // Goes through the whole table, so that a word added without a row above still has to carry an
    // operation.
    for (const CommandWord& entry : commandWords) {
        EXPECT_NE(entry.operation, nullptr) << entry.word;
    }
}

// /N and /M are the same command and differ in the keys they let into the name. With too few
// names, /J and /C ask for the missing target, while /N without a name answers with the usage.
TEST(FindCommandWord, TheNameEditorsKeysAndTheAnswersToTooFewNames)
{
    EXPECT_EQ(findCommandWord("/N", 1)->keys, NameKeys::printable);
    EXPECT_EQ(findCommandWord("/M", 1)->keys, NameKeys::anyByte);
    EXPECT_EQ(findCommandWord("/J", 1)->tooFew, TooFewNames::askForTarget);
    EXPECT_EQ(findCommandWord("/C", 1)->tooFew, TooFewNames::askForTarget);
    EXPECT_EQ(findCommandWord("/N", 0)->tooFew, TooFewNames::usage);
}

}  // namespace
}  // namespace ctlx
