// The card name editor as a user runs it: the name from standard input, written into the image at
// the winning reading, and shown by the report.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <random>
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

    // A shell line as a user types it, in the test's directory with $CTLX the built program;
    // standard output and error go to files there. The line's exit status.
    int runShell(const std::string& line)
    {
        const std::string command = "cd '" + dir.path().string() + "' && CTLX='" + ctlxBinary() + "' LANG=C sh -c '" +
                                    line + "' >shell.out 2>shell.err";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string shellText(const char* name) const
    {
        std::ifstream in(dir / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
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
        {"five letters under /N, no copier header",
         lowSpec,
         {"/N", "GAME.SMC"},
         "hello\n",
         0x7FC0,
         "hello                "},
        {"an empty line gives spaces", lowSpec, {"/n", "game.smc"}, "\n", 0x7FC0, std::string(21, ' ')},
        {"SWC LOCK ROM image gets it at the high position",
         highSwc,
         {"/N", "GAME.SMC"},
         "ZELDA\n",
         512 + 0xFFC0,
         "ZELDA                "},
        // clang-format off
        {"control bytes and high bytes are ignored under /N", lowSpec, {"/N", "GAME.SMC"}, "A\x1b\xa4\xa4" "B\n",
         // clang-format on
         0x7FC0,
         "AB                   "},
        // clang-format off
        {"Backspace and DEL erase under /N", lowSpec, {"/N", "GAME.SMC"}, "AXY\x08\x7f" "B\n", 0x7FC0,
         // clang-format on
         "AB                   "},
        {"Backspace erases under /M",
         lowSpec,
         {"/M", "GAME.SMC"},
         "\xa4\xa4X\x08\n",
         0x7FC0,
         "\xa4\xa4                   "},
        {"Big5 bytes are taken under /M",
         lowSpec,
         {"/M", "GAME.SMC"},
         "\xa4\xa4\xa4\xe5\n",
         0x7FC0,
         "\xa4\xa4\xa4\xe5                 "},
        {"21 letters end the input without Enter",
         lowSpec,
         {"/N", "GAME.SMC"},
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ\n",
         0x7FC0,
         "ABCDEFGHIJKLMNOPQRSTU"},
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

// Standard input at its end, closed or failing before the name is complete: the image is left as it
// was, byte for byte, and the run says so with status 1.
TEST_F(CardNameRun, NoCompleteNameLeavesTheImageAlone)
{
    struct Case {
        const char* label;
        const char* line;
        const char* message;
    };
    const std::string ended = "No new card name: standard input ended before the name was complete; nothing written\n";
    const Case cases[] = {
        {"/N from /dev/null", "\"$CTLX\" /N GAME.SMC </dev/null", ended.c_str()},
        {"/M from /dev/null", "\"$CTLX\" /M GAME.SMC </dev/null", ended.c_str()},
        {"/N with standard input closed", "\"$CTLX\" /N GAME.SMC <&-", nullptr},
        {"/M with standard input closed", "\"$CTLX\" /M GAME.SMC <&-", nullptr},
        {"/N reading a directory fails", "\"$CTLX\" /N GAME.SMC <.",
         "No new card name: standard input: Is a directory; nothing written\n"},
        {"/N with letters and no line end", "printf ABC | \"$CTLX\" /N GAME.SMC", ended.c_str()},
        {"/M with half a UTF-8 character", "printf \"A\\344\\270\" | LANG=zh_TW.UTF-8 \"$CTLX\" /M GAME.SMC",
         ended.c_str()},
    };
    const Bytes image = makeImageFile({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        writeFile(dir / "GAME.SMC", image);

        EXPECT_EQ(runShell(c.line), 1);

        EXPECT_EQ(readFile(dir / "GAME.SMC"), image);
        const std::string err = shellText("shell.err");
        if (c.message != nullptr) {
            EXPECT_EQ(err, c.message);
        } else {
            // Closed, it reads as /dev/null or fails to be read, depending on who opens it first.
            EXPECT_EQ(err.rfind("No new card name: standard input", 0), 0u) << err;
        }
        EXPECT_NE(shellText("shell.out").find("Input The Name You Want to Modify (Max=21 Words)!!"), std::string::npos);
    }
}

// One line of a pipe is one name: a line longer than 21 characters is dropped to its end, so that
// every run of a loop gets its own line.
TEST_F(CardNameRun, ThreeRunsFedThreeLinesTakeALineEach)
{
    const Bytes image = makeImageFile({});
    for (const char* name : {"A.SMC", "B.SMC", "C.SMC"}) {
        writeFile(dir / name, image);
    }

    EXPECT_EQ(runShell("printf \"ALPHA-NAME-LONGER-THAN-21\\nBRAVO\\n\\n\" | "
                       "for f in A B C; do \"$CTLX\" /N $f.smc || exit 9; done"),
              0)
        << shellText("shell.err");

    EXPECT_EQ(nameAt(readFile(dir / "A.SMC"), 0x7FC0), "ALPHA-NAME-LONGER-THA");
    EXPECT_EQ(nameAt(readFile(dir / "B.SMC"), 0x7FC0), "BRAVO                ");
    EXPECT_EQ(nameAt(readFile(dir / "C.SMC"), 0x7FC0), std::string(21, ' ')) << "an empty line is Enter";
    expectOnlyNameChanged(image, readFile(dir / "C.SMC"), 0x7FC0);
}

// Lines written with CR LF ends: the carriage return ends the name and the line feed goes with it,
// so that the next run does not take it for an empty line.
TEST_F(CardNameRun, CrLfLinesTakeALineEach)
{
    const Bytes image = makeImageFile({});
    for (const char* name : {"A.SMC", "B.SMC"}) {
        writeFile(dir / name, image);
    }

    EXPECT_EQ(runShell("printf \"ALPHA\\r\\nBRAVO\\r\\n\" | for f in A B; do \"$CTLX\" /N $f.SMC || exit 9; done"), 0)
        << shellText("shell.err");

    EXPECT_EQ(nameAt(readFile(dir / "A.SMC"), 0x7FC0), "ALPHA                ");
    EXPECT_EQ(nameAt(readFile(dir / "B.SMC"), 0x7FC0), "BRAVO                ");
}

// xargs gives each run /dev/null as its standard input: no name is typed, so none is written.
TEST_F(CardNameRun, XargsBlanksNoName)
{
    const Bytes image = makeImageFile({});
    for (const char* name : {"A.SMC", "B.SMC"}) {
        writeFile(dir / name, image);
    }

    EXPECT_EQ(runShell("ls *.SMC | xargs -n1 \"$CTLX\" /N"), 123) << "xargs: a run ended with status 1";

    EXPECT_EQ(readFile(dir / "A.SMC"), image);
    EXPECT_EQ(readFile(dir / "B.SMC"), image);
}

// A file the report does not trust gets no name: the warning stands, nothing is written, status 1.
TEST_F(CardNameRun, UntrustedImageIsNotWritten)
{
    Bytes noise(1 << 20);
    std::mt19937 random(19);
    for (std::uint8_t& byte : noise) {
        byte = static_cast<std::uint8_t>(random());
    }
    for (const char* command : {"/N", "/M"}) {
        SCOPED_TRACE(command);
        writeFile(dir / "NOISE.BIN", noise);
        const CtlxResult result = run({command, "NOISE.BIN"}, "NEW NAME\n");
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_EQ(readFile(dir / "NOISE.BIN"), noise);
        EXPECT_NE(result.out.find("Are You SURE this is the IMAGE File for SFC or SNES ??"), std::string::npos)
            << result.out;
        EXPECT_EQ(result.out.find("NEW NAME"), std::string::npos) << "the report shows the file as it is";
        EXPECT_EQ(result.err,
                  "NOISE.BIN: the internal header reads as doubtful (10 %), so no new card name was written\n");
    }
}

// Above the gate the run is as it was: the name written, the report trusting it, status 0.
TEST_F(CardNameRun, TrustedImageGetsTheName)
{
    writeFile(dir / "GAME.SMC", makeImageFile({}));
    const CtlxResult result = run({"/N", "GAME.SMC"}, "GATED\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Information Access 100% !!"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Card Name is : GATED                "), std::string::npos) << result.out;
    EXPECT_EQ(result.out.find("Are You SURE"), std::string::npos);
}

// Under /M in a UTF-8 locale a piped name is read as UTF-8 and stored as Big5, as a typed one is;
// in a Big5 locale the bytes go in as they come.
TEST_F(CardNameRun, PipedChineseNameIsStoredAsBig5)
{
    struct Case {
        const char* label;
        const char* lang;
        std::string input;
        std::string stored;
    };
    const std::string chineseUtf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE9\x81\x8A\xE6\x88\xB2";  // 中文遊戲
    const std::string chineseBig5 = "\xA4\xA4\xA4\xE5\xB9\x43\xC0\xB8";
    const Case cases[] = {
        {"UTF-8 locale", "zh_TW.UTF-8", chineseUtf8 + "\n", chineseBig5 + std::string(13, ' ')},
        {"Big5 locale", "zh_TW.BIG5", chineseBig5 + "\n", chineseBig5 + std::string(13, ' ')},
        {"a pair that no longer fits is left out", "zh_TW.UTF-8",
         // clang-format off
         std::string(20, 'A') + "\xE4\xB8\xAD" "B\n", std::string(20, 'A') + "B"},
        // clang-format on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Bytes image = makeImageFile({});
        writeFile(dir / "M3.SMC", image);
        const CtlxResult result = runCtlxProgram({dir.path(), {"/M", "M3.SMC"}, c.input, {{"LANG", c.lang}}});
        ASSERT_EQ(result.status, 0) << result.err;
        const Bytes after = readFile(dir / "M3.SMC");
        EXPECT_EQ(nameAt(after, 0x7FC0), c.stored);
        expectOnlyNameChanged(image, after, 0x7FC0);
    }
}

}  // namespace
}  // namespace ctlx::testing
