#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console_test_support.h"
#include "platform/locale.h"
#include "support/display_presence.h"

namespace ctlx {
namespace {

using testing::startCleanConsole;

TEST(QueryChineseDisplay, AnswersByThePresenceOfTheDisplaySystem)
{
    struct Case {
        const char* label;
        bool present;
        char letter;
        PresenceCall presence;
        bool expected;
    };
    // clang-format off
    const Case cases[] = {
        {"run query, present",             true,  'a', PresenceCall::first,   true},
        {"run query, absent",              false, 'a', PresenceCall::first,   false},
        {"start-up query, present",        true,  'A', PresenceCall::skipped, true},
        {"start-up query, absent",         false, 'A', PresenceCall::skipped, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        startCleanConsole();
        pretendChineseDisplay(c.present);
        EXPECT_EQ(queryChineseDisplay(c.letter, c.presence), c.expected);
    }
    pretendChineseDisplay(std::nullopt);
}

TEST(QueryChineseDisplay, StartUpQueryLeavesNothingBehind)
{
    startCleanConsole();
    moveCursor(4, 6);
    const auto screenBefore = virtualScreen().cells;
    pretendChineseDisplay(true);
    EXPECT_TRUE(queryChineseDisplay('A', PresenceCall::skipped));
    // The answer at start-up is thrown away: the run's own query decides alone.
    pretendChineseDisplay(false);
    EXPECT_FALSE(queryChineseDisplay('a', PresenceCall::first));
    EXPECT_EQ(virtualScreen().cells, screenBefore);
    EXPECT_EQ(cursorColumn(), 4);
    EXPECT_EQ(cursorRow(), 6);
    EXPECT_TRUE(clockState().pausesMs.empty());
    pretendChineseDisplay(std::nullopt);
}

TEST(CallVideoBios, PresenceAndMainCallsAsTheQueryMakesThem)
{
    // The registers the query relies on: AX changed by the presence call and bit 15 of DX set by
    // the main call only when the display is there; absent, both left alone.
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "present" : "absent");
        pretendChineseDisplay(present);
        VideoRegisters presence;
        presence.ax = 0x9100;
        callVideoBios(presence);
        EXPECT_EQ(presence.ax != 0x9100, present);
        VideoRegisters main;
        main.ax = 0x8061;
        callVideoBios(main);
        EXPECT_EQ((main.dx & 0x8000) != 0, present);
    }
    pretendChineseDisplay(std::nullopt);
}

}  // namespace
}  // namespace ctlx
