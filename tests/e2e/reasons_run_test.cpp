// Every end that does not do the job says why on standard error, in one line naming the file as
// it was typed, whatever the window or standard output shows: a script reads every reason in one
// place. Each of these once ended with status 1 and nothing on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/run_ctlx.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

ImageSpec imageOf(CopierFamily family, int sizeMbit)
{
    ImageSpec recipe;
    recipe.family = family;
    recipe.sizeMbit = sizeMbit;
    recipe.romSize = 10;
    return recipe;
}

// Yields 1,048,576 bytes, which is 8 Mbit at 131,072 bytes each, so the size alone gives no reason
// for refusal. The seed is fixed and the bytes are the same in each run: the expected messages
// quote a score of 10 %, and other bytes could score differently.
Bytes noise()
{
    Bytes bytes(1 << 20);
    std::uint32_t state = 12345;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245U + 12345U;
        // The low bits of such a generator repeat after very few steps (the lowest one just
        // alternates), so the byte is taken from bits 16 to 23.
        byte = static_cast<std::uint8_t>(state >> 16);
    }
    return bytes;
}

// One run and its expected end: make fills an empty directory, the program runs there with args
// and input, then status and reason are compared in full.
struct ReasonCase {
    std::string label;
    std::function<void(const fs::path&)> make;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string reason;  // the whole of standard error, one line
};

// Leaves only the parts of a set: an 8 Mbit image cut by /S2 gives four parts of 2 Mbit, named by
// the program from firstPart. The program under test does the cutting, so a case built on this
// also depends on /S working. A failed ASSERT leaves this function only; the caller has to look
// for it.
void split(const fs::path& dir, CopierFamily family, const std::string& firstPart)
{
    const std::string whole = family == CopierFamily::swc ? "WHOLE.SWC" : "WHOLE.MGD";
    writeFile(dir / whole, makeImageFile(imageOf(family, 8)));
    ASSERT_EQ(runCtlxProgram({dir, {"/S2", whole, firstPart}, {}, {}}).status, 0);
    // Without the whole image, a later run has nothing but the parts to work from.
    fs::remove(dir / whole);
}

std::vector<ReasonCase> reasonCases()
{
    // Stored in lower case, while the first case types GAME.SMC as its target: the two must be
    // recognised as one file. At 8 Mbit it is also exactly as large as the parts /S8 asks for, the
    // boundary at which a split is refused.
    auto game = [](const fs::path& dir) { writeFile(dir / "game.smc", makeImageFile(imageOf(CopierFamily::mgd, 8))); };
    // clang-format off
    return {
        {"the target is the source", game, {"/C", "game.smc", "GAME.SMC"}, "", 1,
         "GAME.SMC: the same file as the source game.smc; nothing written\n"},
        {"too small for an image", [](const fs::path& dir) { writeFile(dir / "tiny.smc", Bytes(65536, 0x11)); },
         {"tiny.smc"}, "", 1, "tiny.smc: smaller than 1 Mbit, too small for a cartridge image\n"},
        {"parts no smaller than the image", game, {"/S8", "game.smc", "part"}, "", 1,
         "game.smc: 8 Mbit, no larger than parts of 8 Mbit; nothing to split\n"},
        {"a doubtful header, converted", [](const fs::path& dir) { writeFile(dir / "noise.bin", noise()); },
         {"/C", "noise.bin", "out.swc"}, "", 1,
         "noise.bin: the internal header reads as doubtful (10 %), so nothing was converted; /F converts it all the same\n"},
        {"a doubtful header, split", [](const fs::path& dir) { writeFile(dir / "noise.bin", noise()); },
         {"/S2", "noise.bin", "part.1"}, "", 1,
         "noise.bin: the internal header reads as doubtful (10 %), so nothing was done\n"},
        {"a doubtful header, new card name", [](const fs::path& dir) { writeFile(dir / "noise.bin", noise()); },
         {"/N", "noise.bin"}, "NEW NAME\n", 1,
         "noise.bin: the internal header reads as doubtful (10 %), so no new card name was written\n"},
        {"SWC set with its third part missing", [](const fs::path& dir) { split(dir, CopierFamily::swc, "p.1"); fs::remove(dir / "p.3"); },
         {"/J", "p.1", "out.swc"}, "", 1, "p.3: not found: a part of the set is missing, so nothing was joined\n"},
        {"MGD set with its second part missing", [](const fs::path& dir) { split(dir, CopierFamily::mgd, "sfa"); fs::remove(dir / "sfb"); },
         {"/C", "sfa", "out.swc"}, "", 1, "sfb: not found: a part of the set is missing, so nothing was joined\n"},
        {"a single image joined", game, {"/J", "game.smc", "out.smc"}, "", 1,
         "game.smc: one whole image, not a part of a set; nothing to join\n"},
        {"a part of a set split", [](const fs::path& dir) { split(dir, CopierFamily::swc, "big.1"); },
         {"/S1", "big.1", "big.swc"}, "", 1, "big.1: a part of a set, which is not split; join the set first (/J)\n"},
        {"a later part that cannot be made", [](const fs::path& dir) {
             writeFile(dir / "game.swc", makeImageFile(imageOf(CopierFamily::swc, 8)));
             // A directory already holds the name of the third of four parts, so opening that part
             // for writing fails, for root as well.
             fs::create_directory(dir / "out.3");
         },
         {"/S2", "game.swc", "out.1"}, "", 1, "out.3: Is a directory\n"},
        {"a target name missing", game, {"/c", "game.smc"}, "", 2,
         "ctlx: /c: a target name is missing; the form is ctlx /c SOURCE TARGET\n"},
    };
    // clang-format on
}

TEST(ReasonsRun, EveryEndThatDoesNotDoTheJobSaysWhyOnStandardError)
{
    for (const ReasonCase& c : reasonCases()) {
        SCOPED_TRACE(c.label);
        // A new directory for each case, so that files left by one cannot change the outcome of
        // the next.
        const ScratchDir dir;
        c.make(dir.path());
        // An ASSERT that fails inside make does not stop this loop by itself; running on would
        // only compare messages for files that were not made.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }

        const CtlxResult result = runCtlxProgram({dir.path(), c.args, c.input, {}});

        EXPECT_EQ(result.status, c.status) << result.out;
        // Equality rather than a search: a second line, or a missing line end, fails the case too.
        EXPECT_EQ(result.err, c.reason);
    }
}

}  // namespace
}  // namespace ctlx::testing
