// The command words as the run reads them: which word with how many names is which command.
#include "driver/command_words.h"

#include <gtest/gtest.h>

#include <optional>

namespace ctlx {
namespace {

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
        {"/S4", 1, std::nullopt, false},      {"/S4", 3, std::nullopt, false},    {"/X", 2, std::nullopt, false},
        {"GAME.SMC", 0, std::nullopt, false}, {"/CX", 2, std::nullopt, false},    {"/c", 2, std::nullopt, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.word) + " with " + std::to_string(c.names));
        const CommandWord* entry = findCommandWord(c.word, c.names);
        ASSERT_EQ(entry != nullptr, c.command.has_value());
        if (entry != nullptr) {
            EXPECT_EQ(entry->command, *c.command);
            EXPECT_EQ(entry->force, c.force);
        }
    }
}

TEST(FindCommandWord, TheNameEditorsKeysAndTheAnswersToAWrongCount)
{
    EXPECT_EQ(findCommandWord("/N", 1)->keys, NameKeys::printable);
    EXPECT_EQ(findCommandWord("/M", 1)->keys, NameKeys::anyByte);
    EXPECT_FALSE(namesFit(findCommandWord("/J", 1)->names, 1));
    EXPECT_EQ(findCommandWord("/J", 1)->wrongCount, WrongCount::askForTarget);
    EXPECT_EQ(findCommandWord("/C", 1)->wrongCount, WrongCount::askForTarget);
    EXPECT_EQ(findCommandWord("/N", 0)->wrongCount, WrongCount::usage);
}

}  // namespace
}  // namespace ctlx
