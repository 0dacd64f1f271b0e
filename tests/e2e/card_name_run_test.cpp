// The card name editor as a user runs it: the name from standard input, written into the image at
// the winning reading, and shown by the report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/run_ctlx.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string nameAt(const Bytes& file, std::size_t offset)
{
    return std::string(file.begin() + static_cast<std::ptrdiff_t>(offset),
                       file.begin() + static_cast<std::ptrdiff_t>(offset + 21));
}

// Everything but the 21 bytes at the given offset.
void expectOnlyNameChanged(const Bytes& before, const Bytes& after, std::size_t offset)
{
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i < offset || i >= offset + 21) {
            ASSERT_EQ(before[i], after[i]) << "byte " << i;
        }
    }
}

class CardNameRun : public ::testing::Test {
protected:
    ScratchDir dir;

    CtlxResult run(std::vector<std::string> args, std::string input)
    {
        return runCtlxProgram({dir.path(), std::move(args), std::move(input), {}});
    }
};

TEST_F(CardNameRun, NameFromStandardInputIsWrittenAndReported)
{
    ImageSpec lowSpec;
    ImageSpec highSwc;
    highSwc.family = CopierFamily::swc;
    highSwc.headerAt = HeaderAt::high;
    highSwc.mapMode = 0x21;
    struct Case {
        const char* label;
        ImageSpec recipe;
        std::vector<std::string> args;
        std::string input;
        std::size_t offset;
        std::string expected;
    };
    const Case cases[] = {
        {"five letters under /N, no copier header", lowSpec, {"/N", "GAME.SMC"}, "hello\n", 0x7FC0,
         "hello                "},
        {"end of input at once gives spaces", lowSpec, {"/n", "game.smc"}, "", 0x7FC0, std::string(21, ' ')},
        {"SWC LOCK ROM image gets it at the high position", highSwc, {"/N", "GAME.SMC"}, "ZELDA\n", 512 + 0xFFC0,
         "ZELDA                "},
        {"control bytes and high bytes are ignored under /N", lowSpec, {"/N", "GAME.SMC"}, "A\x1b\xa4\xa4" "B\n",
         0x7FC0, "AB                   "},
        {"Backspace and DEL erase under /N", lowSpec, {"/N", "GAME.SMC"}, "AXY\x08\x7f" "B\n", 0x7FC0,
         "AB                   "},
        {"Backspace erases under /M", lowSpec, {"/M", "GAME.SMC"}, "\xa4\xa4X\x08\n", 0x7FC0,
         "\xa4\xa4                   "},
        {"Big5 bytes are taken under /M", lowSpec, {"/M", "GAME.SMC"}, "\xa4\xa4\xa4\xe5\n", 0x7FC0,
         "\xa4\xa4\xa4\xe5                 "},
        {"21 letters end the input without Enter", lowSpec, {"/N", "GAME.SMC"}, "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n",
         0x7FC0, "ABCDEFGHIJKLMNOPQRSTU"},
        {"a target word only names the work directory", lowSpec, {"/N", "GAME.SMC", "ELSEWHERE.SMC"}, "X\n", 0x7FC0,
         "X                    "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes before = makeImageFile(c.recipe);
        writeFile(dir / "GAME.SMC", before);
        const CtlxResult result = run(c.args, c.input);
        ASSERT_EQ(result.status, 0) << result.err;
        const Bytes after = readFile(dir / "GAME.SMC");
        EXPECT_EQ(nameAt(after, c.offset), c.expected);
        expectOnlyNameChanged(before, after, c.offset);
        EXPECT_FALSE(std::filesystem::exists(dir / "ELSEWHERE.SMC"));
    }
}

TEST_F(CardNameRun, ReportShowsTheNewName)
{
    writeFile(dir / "GAME.SMC", makeImageFile({}));
    const CtlxResult result = run({"/N", "GAME.SMC"}, "New Name\n");
    ASSERT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("Card Name is : New Name             "), std::string::npos) << result.out;
    // The prompt stood on the user's screen, which the slide pushed away before the window came.
    EXPECT_EQ(result.out.find("Input The Name"), std::string::npos);
}

}  // namespace
}  // namespace ctlx::testing
