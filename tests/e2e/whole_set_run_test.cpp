// A set is whole or it is not joined: sets made by the program's own split and then cut, lengthened
// or left stale, and complete small images beside an unrelated neighbour, through /J, /C and /F
// of the built program, with the folder listed before and after.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_ctlx.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Every file of the folder: its mode, its size and a checksum of its bytes (FNV-1a).
std::map<std::string, std::string> listing(const fs::path& directory)
{
    std::map<std::string, std::string> files;
    // The iterator gives entries in no fixed order and does not descend into subfolders. The map
    // sorts them by name, so two listings of an unchanged folder compare equal.
    for (const auto& entry : fs::directory_iterator(directory)) {
        struct stat info {};
        ::stat(entry.path().c_str(), &info);
        std::uint64_t hash = 14695981039346656037ULL;
        for (const std::uint8_t c : readFile(entry.path())) {
            // FNV-1a takes the xor before the multiplication. The product wraps modulo 2^64, which
            // is well defined because the type is unsigned.
            hash = (hash ^ c) * 1099511628211ULL;
        }
        // The mode is printed in decimal, so permissions 0644 show as 420 in a failure message.
        files[entry.path().filename().string()] =
            std::to_string(info.st_mode & 07777) + " " + std::to_string(info.st_size) + " " + std::to_string(hash);
    }
    return files;
}

// One line per file, so that a failed EXPECT_EQ on two folders prints text in which the changed
// file can be seen.
std::string listingText(const std::map<std::string, std::string>& files)
{
    std::string text;
    for (const auto& [name, what] : files) {
        text += name + " " + what + "\n";
    }
    return text;
}

// romSize is the size code of the image's own header and is set apart from the real size, so the
// two may disagree. Code 7 goes with 1 Mbit, 8 with 2 and 10 with 8, doubling at each step; a 12
// Mbit image takes 11, the code of the next larger size, 16 Mbit.
ImageSpec recipeOf(CopierFamily family, int sizeMbit, std::uint8_t romSize, const char* name)
{
    ImageSpec recipe;
    recipe.family = family;
    recipe.sizeMbit = sizeMbit;
    recipe.romSize = romSize;
    recipe.name = name;
    return recipe;
}

// Shortens from the end for a negative change, or appends bytes of 0x5A for a positive one. The
// sum is done in signed arithmetic, and a cut must not exceed the size, or the cast back would ask
// for a huge vector.
Bytes resized(Bytes bytes, std::ptrdiff_t change)
{
    bytes.resize(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(bytes.size()) + change), 0x5A);
    return bytes;
}

// A quarter of an Mbit: a 2 Mbit part holds eight blocks, so one block less leaves 262144 - 32768
// = 229376 bytes of data. It is signed so that -block can be passed as a cut.
constexpr std::ptrdiff_t block = 32768;

// One scratch directory and the steps that fill, damage and inspect it. The methods are const
// because they alter files on disk and not the object, which lets the cases' functions take a
// const Folder.
struct Folder {
    ScratchDir dir;

    CtlxResult ctlx(std::vector<std::string> args) const
    {
        return runCtlxProgram({dir.path(), std::move(args), {}, {}});
    }
    void put(const std::string& name, const Bytes& bytes) const { writeFile(dir / name, bytes); }
    Bytes bytesOf(const std::string& name) const { return readFile(dir / name); }
    // Relative to the present size, copier header included: a 2 Mbit SWC part of 262656 bytes
    // changed by -1000 keeps 261144 bytes after its 512-byte header.
    void change(const std::string& name, std::ptrdiff_t by) const { put(name, resized(bytesOf(name), by)); }
    void cut(const std::string& name, std::size_t size) const { fs::resize_file(dir / name, size); }
    // A set as the program's own split makes it, from an image written first and removed after.
    void split(const ImageSpec& recipe, const std::string& command, const std::string& firstPart) const
    {
        const std::string source = recipe.family == CopierFamily::swc ? "WHOLE.SWC" : "WHOLE.MGD";
        put(source, makeImageFile(recipe));
        const CtlxResult made = ctlx({command, source, firstPart});
        // ASSERT_EQ leaves only this function, with the source still in the folder; the test
        // itself has to ask for the fatal failure after make returns.
        ASSERT_EQ(made.status, 0) << made.err << made.out;
        fs::remove(dir / source);
    }
};

// One row of the test: make builds the folder, args is the single run being judged, and the
// remaining members say how that run must end.
struct SetCase {
    std::string label;
    std::function<void(const Folder&)> make;
    std::vector<std::string> args;
    int status;
    std::string error;  // standard error holds it (empty: standard error is empty)
    // A run that fails leaves the folder as it was; one that succeeds is checked here.
    std::function<void(const Folder&)> check{};
};

// Expected on standard output for /C and /F as well as /J, since those commands also join the set
// that their source begins.
const std::string failed = "Joining Image File Failed !!";

// The rows' functions run after this function has returned, so every lambda captures its recipes
// and helper lambdas by value; a reference to a local would dangle.
std::vector<SetCase> setCases()
{
    const ImageSpec swc8 = recipeOf(CopierFamily::swc, 8, 10, "SET OF FOUR");
    const ImageSpec mgd8 = recipeOf(CopierFamily::mgd, 8, 10, "SET OF FOUR");
    const ImageSpec mgdOld16 = recipeOf(CopierFamily::mgd, 16, 11, "OLDER GAME");
    const ImageSpec mgdNew12 = recipeOf(CopierFamily::mgd, 12, 11, "NEWER GAME");
    const ImageSpec swcOld16 = recipeOf(CopierFamily::swc, 16, 11, "OLDER GAME");
    const ImageSpec swcNew12 = recipeOf(CopierFamily::swc, 12, 11, "NEWER GAME");
    // 8 Mbit split by /S2 gives four parts of 2 Mbit, P.1 to P.4 here and SFA to SFD for the MGD
    // set, so the rows can damage a first, a middle or a last part.
    auto swcSet = [swc8](const Folder& f) { f.split(swc8, "/S2", "P.1"); };
    auto mgdSet = [mgd8](const Folder& f) { f.split(mgd8, "/S2", "SFA"); };
    // The two names differ only in their last letter, as SFA and SFB do, so the neighbour looks
    // like a next part though it is a different game.
    auto smallPair = [](std::uint8_t code, int sizeMbit) {
        return [code, sizeMbit](const Folder& f) {
            f.put("GAMEA.SFC", makeImageFile(recipeOf(CopierFamily::mgd, sizeMbit, code, "GAME A")));
            f.put("GAMEB.SFC", makeImageFile(recipeOf(CopierFamily::mgd, sizeMbit, code, "GAME B")));
        };
    };
    auto smallAlone = [](std::uint8_t code, int sizeMbit) {
        return [code, sizeMbit](const Folder& f) {
            f.put("GAMEA.SFC", makeImageFile(recipeOf(CopierFamily::mgd, sizeMbit, code, "GAME A")));
        };
    };
    // The converted image is GAMEA alone behind its new copier header.
    auto convertedAlone = [](const Folder& f) {
        const Bytes source = f.bytesOf("GAMEA.SFC");
        const Bytes target = f.bytesOf("OUT.SWC");
        // The size is asserted first because std::equal below reads as many target bytes as the
        // source has. For a 1 Mbit image it must be 131072 + 512 = 131584; a neighbour joined on
        // would add another 131072.
        ASSERT_EQ(target.size(), source.size() + 512);
        EXPECT_TRUE(std::equal(source.begin(), source.end(), target.begin() + 512));
    };
    // Compares the joined file with the image data generated afresh from the recipe. For SWC the
    // 512 header bytes count towards the size but are not compared.
    auto joinedIs = [](ImageSpec recipe, std::string name) {
        return [recipe, name](const Folder& f) {
            const Bytes joined = f.bytesOf(name);
            const Bytes whole = makeImageData(recipe);
            const std::size_t header = recipe.family == CopierFamily::swc ? 512 : 0;
            ASSERT_EQ(joined.size(), whole.size() + header);
            EXPECT_TRUE(std::equal(whole.begin(), whole.end(), joined.begin() + static_cast<std::ptrdiff_t>(header)));
        };
    };
    // clang-format off
    return {
        {"MGD last part cut short, joined", [mgdSet](const Folder& f) { mgdSet(f); f.cut("SFD", 261144); },
         {"/J", "SFA", "OUT"}, 1, "SFD: does not hold a whole number of 32 KiB blocks (261144 bytes)"},
        {"MGD last part cut short, converted", [mgdSet](const Folder& f) { mgdSet(f); f.cut("SFD", 261144); },
         {"/C", "SFA", "OUT.SWC"}, 1, "SFD: does not hold a whole number of 32 KiB blocks (261144 bytes)"},
        {"SWC last part cut short, joined", [swcSet](const Folder& f) { swcSet(f); f.change("P.4", -1000); },
         {"/J", "P.1", "OUT.SWC"}, 1, "P.4: does not hold a whole number of 32 KiB blocks after its copier header"},
        {"SWC last part a block short, converted", [swcSet](const Folder& f) { swcSet(f); f.change("P.4", -block); },
         {"/C", "P.1", "OUT.MGD"}, 1, "P.4: holds 229376 bytes of data, its copier header gives 262144"},
        {"MGD middle part a block longer, joined", [mgdSet](const Folder& f) { mgdSet(f); f.change("SFB", block); },
         {"/J", "SFA", "OUT"}, 1, "SFB: holds other than the first part's 2 Mbit, yet another part follows it"},
        {"SWC middle part a block longer, joined", [swcSet](const Folder& f) { swcSet(f); f.change("P.2", block); },
         {"/J", "P.1", "OUT.SWC"}, 1, "P.2: holds 2.25 Mbit, not the 2 Mbit of the first part, yet its header says more parts follow"},
        {"MGD middle part a block longer, forced", [mgdSet](const Folder& f) { mgdSet(f); f.change("SFC", block); },
         {"/F", "SFA", "OUT.SWC"}, 1, "SFC: holds other than the first part's 2 Mbit, yet another part follows it"},
        {"MGD middle part a block short, joined", [mgdSet](const Folder& f) { mgdSet(f); f.change("SFB", -block); },
         {"/J", "SFA", "OUT"}, 1, "SFB: holds other than the first part's 2 Mbit, yet another part follows it"},
        {"SWC middle part a block short, converted", [swcSet](const Folder& f) { swcSet(f); f.change("P.2", -block); },
         {"/C", "P.1", "OUT.MGD"}, 1, "P.2: holds 229376 bytes of data, its copier header gives 262144"},
        {"MGD first part a block longer", [mgdSet](const Folder& f) { mgdSet(f); f.change("SFA", block); },
         {"/J", "SFA", "OUT"}, 1, "SFA: holds blocks past its last whole Mbit, yet more parts follow it"},
        {"MGD split onto an older, longer set's names", [mgdOld16](const Folder& f) {
             // The older set fills SFA to SFD with 4 Mbit each, while the 12 Mbit image needs only
             // SFA to SFC. SFD would be left as a stale fourth part, and the refused split must
             // leave all four older parts unchanged.
             f.split(mgdOld16, "/S4", "SFA");
             f.put("NEW12.MGD", makeImageFile(recipeOf(CopierFamily::mgd, 12, 11, "NEWER GAME")));
         },
         {"/S4", "NEW12.MGD", "SFA"}, 1, "SFD: already there, and a join would take it as the part after SFC; remove it or split onto other names"},
        {"SWC split onto an older, longer set's names, then joined", [swcOld16](const Folder& f) {
             f.split(swcOld16, "/S4", "P.1");
             f.put("NEW12.SWC", makeImageFile(recipeOf(CopierFamily::swc, 12, 11, "NEWER GAME")));
             // The newer set has three parts, so the older P.4 is no part of it. The join must end
             // at P.3 and give 12 Mbit, not 16.
             ASSERT_EQ(f.ctlx({"/S4", "NEW12.SWC", "P.1"}).status, 0);
         },
         {"/J", "P.1", "JOINED.SWC"}, 0, "", joinedIs(swcNew12, "JOINED.SWC")},
        {"MGD whole set, joined", mgdSet, {"/J", "SFA", "OUT"}, 0, "", joinedIs(mgd8, "OUT")},
        {"SWC whole set, converted", swcSet, {"/C", "P.1", "OUT.MGD"}, 0, "", [](const Folder& f) {
             EXPECT_EQ(f.bytesOf("OUT.MGD").size(), 8U * 131072U);
         }},
        {"code 7 image beside another, converted", smallPair(7, 1), {"/C", "GAMEA.SFC", "OUT.SWC"}, 0, "", convertedAlone},
        {"code 7 image alone, converted", smallAlone(7, 1), {"/C", "GAMEA.SFC", "OUT.SWC"}, 0, "", convertedAlone},
        {"code 8 image beside another, forced", smallPair(8, 2), {"/F", "GAMEA.SFC", "OUT.SWC"}, 0, "", convertedAlone},
        {"code 8 image alone, converted", smallAlone(8, 2), {"/C", "GAMEA.SFC", "OUT.SWC"}, 0, "", convertedAlone},
        {"code 16 image beside another, converted", smallPair(16, 1), {"/C", "GAMEA.SFC", "OUT.SWC"}, 0, "", convertedAlone},
        {"code 255 image alone, forced", smallAlone(255, 2), {"/F", "GAMEA.SFC", "OUT.SWC"}, 0, "", convertedAlone},
        {"code 8 first half of a 2 Mbit set, joined", [](const Folder& f) {
             // Each half holds 1 Mbit of an image whose code 8 stands for 2 Mbit, so HALFA is a
             // real part. The code 7 image of the next row is complete at 1 Mbit, and /J refuses
             // it.
             f.split(recipeOf(CopierFamily::mgd, 2, 8, "TWO HALVES"), "/S1", "HALFA");
         },
         {"/J", "HALFA", "OUT"}, 0, "", joinedIs(recipeOf(CopierFamily::mgd, 2, 8, "TWO HALVES"), "OUT")},
        {"code 7 image beside another, joined", smallPair(7, 1), {"/J", "GAMEA.SFC", "OUT"}, 1, "GAMEA.SFC: one whole image, not a part of a set; nothing to join"},
    };
    // clang-format on
}

TEST(WholeSetRun, ASetIsJoinedWholeOrNotAtAll)
{
    for (const SetCase& c : setCases()) {
        SCOPED_TRACE(c.label);
        Folder folder;
        c.make(folder);
        // Stops the whole test, since a folder that was not built proves nothing. The flag covers
        // the test so far, so a failed ASSERT in an earlier row's check also ends the walk here.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        // Taken after make, so the damaged or stale parts belong to the state that a failed run
        // must preserve.
        const auto before = listing(folder.dir.path());

        const CtlxResult result = folder.ctlx(c.args);

        EXPECT_EQ(result.status, c.status) << result.err << result.out;
        if (c.error.empty()) {
            EXPECT_EQ(result.err, "");
        } else {
            EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
        }
        if (c.status != 0) {
            EXPECT_EQ(listingText(listing(folder.dir.path())), listingText(before)) << "the folder as it was";
            const bool single = c.error.find("one whole image") != std::string::npos;
            // The /S4 row fails in a split, so neither join message is required of it. Among the
            // others, the expected error text tells a lone whole image from a broken set.
            const std::string screen = c.args[0] == "/S4" ? "" : single ? "NOT Need to JOIN" : failed;
            EXPECT_NE(result.out.find(screen), std::string::npos) << result.out;
        } else if (c.check) {
            c.check(folder);
        }
    }
}

}  // namespace
}  // namespace ctlx::testing
