// The command words as the run reads them: which word with how many names is which command.
#include "driver/command_words.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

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

// Long options are matched in any case; one dash, or a word of the option's own but another, is
// none of them.
TEST(FindLongOption, MatchesInAnyCaseAndNothingElse)
{
    struct Case {
        const char* word;
        std::optional<LongOption> option;
    };
    // clang-format off
    const Case cases[] = {
        {"--json", LongOption::json},       {"--JSON", LongOption::json},     {"--Json", LongOption::json},
        {"--VERSION", LongOption::version}, {"--help", LongOption::help},     {"--dat", LongOption::dat},
        {"--PLAIN", LongOption::plain},     {"-json", std::nullopt},          {"--jso", std::nullopt},
        {"--", std::nullopt},               {"json", std::nullopt},           {"--json=x", std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        const LongOptionRow* row = findLongOption(c.word);
        ASSERT_EQ(row != nullptr, c.option.has_value());
        if (row != nullptr) {
            EXPECT_EQ(row->option, *c.option);
        }
    }
}

// The line a command line not understood gets: what was not understood, as typed, and the nearest
// form. The slips found before any name is looked at are those no form reads at all.
TEST(ExplainNotUnderstood, SaysWhatWasNotUnderstoodAndTheNearestForm)
{
    struct Case {
        const char* label;
        std::vector<std::string> words;
        std::string expected;
        bool early;  // found before any name is looked at
    };
    // clang-format off
    const Case cases[] = {
        {"a command word with a dash",   {"-c", "A", "B"},        "-c: not understood; did you mean /C?", true},
        {"two dashes",                   {"--f", "A", "B"},       "--f: not understood; did you mean /F?", true},
        {"a split with a dash",          {"-S08", "A", "B"},      "-S08: not understood; did you mean /S08?", true},
        {"a split size out of range",    {"--s0", "A", "B"},      "--s0: not understood; did you mean /S01?", true},
        {"an option with one dash",      {"-version"},            "-version: not understood; did you mean --version?", true},
        {"an option cut short",          {"--ver"},               "--ver: not understood; did you mean --version?", true},
        {"a short -v",                   {"-v"},                  "-v: not understood; did you mean --version?", true},
        {"an option misspelt",           {"--jsno", "A"},         "--jsno: not understood; did you mean --json?", true},
        {"a name with a dash",           {"/C", "-a.smc", "B"},   "-a.smc: not an option of ctlx; a name that starts with \"-\" goes after \"--\": did you mean ctlx /C -- -a.smc B?", true},
        {"after -- a dash is a name",    {"--", "-a.smc", "B"},   "-a.smc B: two names and no command word; did you mean ctlx /C -a.smc B?", false},
        {"a command word second",        {"A", "/J", "B"},        "/J: the command word comes first; did you mean ctlx /J A B?", true},
        {"a command word last",          {"A", "B", "/f"},        "/f: the command word comes first; did you mean ctlx /f A B?", true},
        {"a split word second",          {"A", "/S4", "B"},       "/S4: the command word comes first; did you mean ctlx /S4 A B?", true},
        {"a path holding /s is a name",  {"A", "/srv/b.smc"},     "A /srv/b.smc: two names and no command word; did you mean ctlx /C A /srv/b.smc?", false},
        {"an option second",             {"A", "--HELP"},         "--HELP: the option comes first; did you mean ctlx --HELP A?", true},
        {"the option alone",             {"--json"},              "--json takes FILE...: see ctlx --help", false},
        {"a split without a size",       {"/SPLIT", "A", "B"},    "/SPLIT: the part size is missing; did you mean a size from /S01 to /S99 Mbit, as /S04?", false},
        {"a split size of minus",        {"/S-4", "A", "B"},      "/S-4: the part size is outside 01 to 99 Mbit; did you mean /S01?", false},
        {"a split given one name",       {"/s8", "A"},            "/s8 takes a source and a target: ctlx /s8 SOURCE TARGET", false},
        {"too many names",               {"/J", "A", "B", "C"},   "/J takes a source and a target, not 3 names (a wildcard the shell expanded?): ctlx /J SOURCE TARGET", false},
        {"a new name for two files",     {"/M", "A", "B"},        "/M takes the image's name, not 2 names (a wildcard the shell expanded?): ctlx /M SOURCE", false},
        {"the editor with no name",      {"/N"},                  "/N takes the image's name: ctlx /N SOURCE", false},
        {"an unknown word",              {"/Q", "A", "B"},        "/Q: not a command word; the command words are /C, /F, /J, /Sxx, /N and /M", false},
        {"three names",                  {"A", "B", "C"},         "A B C: 3 names and no command word; the report takes one name: ctlx SOURCE", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(explainNotUnderstood(c.words), c.expected);
        EXPECT_EQ(findEarlySlip(c.words).has_value(), c.early);
    }
}

// The lines that any form reads are no slip, whatever their case or names.
TEST(FindEarlySlip, LeavesEveryFormOfTheCommandLineAlone)
{
    const std::vector<std::vector<std::string>> lines = {
        {"GAME.SMC"}, {"/c", "A", "B"}, {"/S8", "A", "B"}, {"/n", "A"}, {"--json", "A", "B"},     {"--HELP"},
        {"-h"},       {"/?"},           {"--", "-x.sfc"},  {"-"},       {"/C", "--", "-a", "-b"}, {"/J", "A"},
    };
    for (const auto& words : lines) {
        SCOPED_TRACE(words.front());
        EXPECT_FALSE(findEarlySlip(words).has_value());
    }
}

TEST(SplitSizeOf, ReadsTheNumberFromTheThirdCharacterOn)
{
    struct Case {
        const char* word;
        int size;
    };
    const Case cases[] = {{"/S8", 8}, {"/S08", 8}, {"/S8X", 8}, {"/S", 0}, {"/S+4", 4}, {"/S-4", -4}, {"/SX", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(splitSizeOf(c.word), c.size);
    }
}

}  // namespace
}  // namespace ctlx
