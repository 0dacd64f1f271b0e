// The operations the command rows carry, where they end without the join or the split touching a
// file.
#include <gtest/gtest.h>

#include <filesystem>

#include "driver/driver.h"
#include "driver_test_support.h"
#include "platform/terminal.h"

namespace ctlx {
namespace {

namespace fs = std::filesystem;

class OperationsTest : public testing::RunStepTest {
protected:
    // Builds a run that already has its command row, so a test can call the operation directly. No
    // image is read, and GAME.SMC is never made.
    static RunState runOf(const char* word, const char* target)
    {
        RunState run;
        run.args = {"CTLX", word, "GAME.SMC", target};
        run.command = findCommandWord(word, 2);
        return run;
    }
};

TEST_F(OperationsTest, ASetIsNeverSplit)
{
    RunState run = runOf("/S4", "OUT.1");
    // Set by hand, as no image is read here. This flag has to end the operation before a part is
    // made, so the directory stays empty.
    run.layout.multiFile = true;

    const std::optional<RunEnd> end = run.command->operation(run);

    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, EndKind::notDone);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST_F(OperationsTest, AJoinOfASingleImageIsNotNeededAndWritesNothing)
{
    testing::writeFile("OUT.SMC", {'O', 'L', 'D'});
    RunState run = runOf("/J", "OUT.SMC");
    // Column 1 of row 5: the four rows above stay blank and become the four line breaks that open
    // the transcript.
    moveCursor(1, 5);

    const std::optional<RunEnd> end = run.command->operation(run);

    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->kind, EndKind::notDone);
    EXPECT_EQ(renderTranscript(), "\n\n\n\n  This Image File NOT Need to JOIN !!\n");
    EXPECT_EQ(testing::readFile("OUT.SMC"), (std::vector<std::uint8_t>{'O', 'L', 'D'}));
}

}  // namespace
}  // namespace ctlx
