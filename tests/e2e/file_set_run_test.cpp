// The files of a run as a user meets them: names that collide with the source or the target, a
// join that does not complete, the old work file's name, names that differ only in case, and sets
// too large to count. Each run is checked against the directory before it: nothing new, nothing
// gone, nothing changed but what the job was asked to write.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/run_ctlx.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr const char* sameFile = "TargetFileName is THE SAME with SourceFileName !!";

ImageSpec imageOf(CopierFamily family, int sizeMbit)
{
    ImageSpec recipe;
    recipe.family = family;
    recipe.sizeMbit = sizeMbit;
    recipe.romSize = sizeMbit <= 8 ? 10 : 11;
    return recipe;
}

// One scratch directory per case, with the program run in it.
struct Place {
    ScratchDir dir;

    CtlxResult run(std::vector<std::string> args, std::string input = {}) const
    {
        return runCtlxProgram({dir.path(), std::move(args), std::move(input), {}});
    }
    Files snapshot() const { return snapshotFiles(dir.path()); }

    // The parts of a set as the program's own split makes them; the whole image is kept as WHOLE.
    void makeSet(CopierFamily family, int sizeMbit, int partMbit, const std::string& firstPart) const
    {
        writeFile(dir / "WHOLE", makeImageFile(imageOf(family, sizeMbit)));
        const CtlxResult split = run({"/S" + std::to_string(partMbit), "WHOLE", firstPart});
        ASSERT_EQ(split.status, 0) << split.err;
    }
};

TEST(FileSetRun, AnOutputThatWouldBeAnInputIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* label;
        CopierFamily family;
        std::vector<std::string> args;
        bool set;  // the source is the first of a set split from a 12 Mbit image
    };
    // clang-format off
    const std::vector<Case> cases{
        {"MGD split whose third part is the source", CopierFamily::mgd, {"/S2", "GAME.SMC", "GAMC.SMC"}, false},
        {"SWC split whose second part is the source", CopierFamily::swc, {"/S4", "GAME.1", "GAME.0"}, false},
        {"SWC join into its own third part",          CopierFamily::swc, {"/J", "G.1", "G.3"}, true},
        {"SWC conversion into its own second part",   CopierFamily::swc, {"/C", "G.1", "g.2"}, true},
        {"MGD join into its own third part",          CopierFamily::mgd, {"/J", "GA", "GC"}, true},
        {"MGD conversion into its own second part",   CopierFamily::mgd, {"/F", "GA", "GB"}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Place place;
        if (c.set) {
            place.makeSet(c.family, 12, 4, c.family == CopierFamily::swc ? "G.1" : "GA");
        } else {
            writeFile(place.dir / c.args[1], makeImageFile(imageOf(c.family, c.family == CopierFamily::swc ? 12 : 8)));
        }
        const Files before = place.snapshot();
        const CtlxResult result = place.run(c.args);
        EXPECT_EQ(result.status, 1);
        // Told on standard output, as for a named target that is the source.
        EXPECT_NE(result.out.find(std::string(sameFile) + "\n"), std::string::npos) << result.out;
        EXPECT_EQ(result.err.find(sameFile), std::string::npos) << result.err;
        EXPECT_EQ(place.snapshot(), before) << "nothing new, nothing gone, every input as it was";
    }
}

TEST(FileSetRun, AJoinThatDoesNotCompleteLeavesNoOutput)
{
    struct Case {
        const char* label;
        CopierFamily family;
        const char* firstPart;
        const char* missingPart;
        std::vector<std::string> args;
    };
    const std::vector<Case> cases{
        {"SWC set without its last part", CopierFamily::swc, "G.1", "G.3", {"/J", "G.1", "OLD.SWC"}},
        {"SWC set converted without its last part", CopierFamily::swc, "G.1", "G.3", {"/C", "G.1", "OLD.SWC"}},
        {"MGD set without its second part", CopierFamily::mgd, "GA", "GB", {"/J", "GA", "OLD.SWC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Place place;
        place.makeSet(c.family, 12, 4, c.firstPart);
        fs::remove(place.dir / c.missingPart);
        writeFile(place.dir / "OLD.SWC", {'o', 'l', 'd'});
        const Files before = place.snapshot();
        const CtlxResult result = place.run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_TRUE(result.out.find("Joining Image File Failed !!") != std::string::npos ||
                    result.out.find("Skipping") != std::string::npos)
            << result.out;
        EXPECT_EQ(place.snapshot(), before);
    }
}

TEST(FileSetRun, TheOldWorkFileNameIsAnOrdinaryNameInEveryRole)
{
    const Place place;
    const auto image = makeImageFile(imageOf(CopierFamily::swc, 12));
    writeFile(place.dir / "GAME.SMC", image);
    writeFile(place.dir / "brenwick.sfc", {'m', 'i', 'n', 'e'});

    // A bystander beside the target.
    ASSERT_EQ(place.run({"/C", "GAME.SMC", "OUT.MGD"}).status, 0);
    EXPECT_EQ(readFile(place.dir / "brenwick.sfc"), (std::vector<std::uint8_t>{'m', 'i', 'n', 'e'}));

    // The target: found whatever its case and replaced by the converted image, which stays.
    ASSERT_EQ(place.run({"/C", "GAME.SMC", "BRENWICK.SFC"}).status, 0);
    EXPECT_EQ(readFile(place.dir / "brenwick.sfc").size(), image.size() - 512);

    // The source.
    const auto converted = readFile(place.dir / "brenwick.sfc");
    const CtlxResult back = place.run({"/C", "brenwick.sfc", "BACK.SMC"});
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(readFile(place.dir / "brenwick.sfc"), converted);
    EXPECT_EQ(readFile(place.dir / "BACK.SMC"), image);

    // The parts of a set, the middle one called so.
    ASSERT_EQ(place.run({"/S4", "GAME.SMC", "BRENWICK.SFB"}).status, 0);
    const Files parts = place.snapshot();
    ASSERT_EQ(parts.count("BRENWICK.SFC"), 0u) << "the split's part replaced brenwick.sfc, whatever its case";
    const CtlxResult join = place.run({"/J", "BRENWICK.SFB", "JOINED.SMC"});
    ASSERT_EQ(join.status, 0) << join.err;
    EXPECT_EQ(readFile(place.dir / "JOINED.SMC"), image);
    Files after = place.snapshot();
    after.erase("JOINED.SMC");
    EXPECT_EQ(after, parts);
}

TEST(FileSetRun, TheSpellingTypedWinsWhereNamesDifferOnlyInCase)
{
    const auto image = makeImageFile(imageOf(CopierFamily::mgd, 8));
    for (const char* typed : {"game.smc", "GAME.SMC"}) {
        SCOPED_TRACE(typed);
        const Place place;
        writeFile(place.dir / "game.smc", image);
        writeFile(place.dir / "GAME.SMC", image);
        const CtlxResult result = place.run({"/N", typed}, "RENAMED\n");
        ASSERT_EQ(result.status, 0) << result.err;
        const std::string other = std::string(typed) == "game.smc" ? "GAME.SMC" : "game.smc";
        EXPECT_NE(readFile(place.dir / typed), image) << "the file typed got the new name";
        EXPECT_EQ(readFile(place.dir / other), image) << "the other spelling is left alone";
    }
}

// A sparse file of the given size whose first bytes are an SWC part's copier header.
void writeSparsePart(const fs::path& path, std::uintmax_t size, std::uint8_t flags)
{
    ImageSpec recipe = imageOf(CopierFamily::swc, 1);
    recipe.copierFlags = flags;
    auto bytes = makeImageFile(recipe);
    writeFile(path, bytes);
    fs::resize_file(path, size);
}

TEST(FileSetRun, PartsAndJoinedImagesOf1GiBOrMoreAreRefused)
{
    constexpr std::uintmax_t mib = 1024 * 1024;
    struct Case {
        const char* label;
        std::vector<std::uintmax_t> partSizes;  // data bytes of each part, a 512-byte header before each
        std::vector<std::string> args;
        std::string named;
    };
    const std::vector<Case> cases{
        {"a part of 1 GiB", {mib, 1024 * mib, 2 * mib}, {"/J", "G.1", "OUT.SMC"}, "G.2: the file is 1 GiB or larger"},
        {"a set of more than 1 GiB",
         {600 * mib, 600 * mib, 600 * mib},
         {"/C", "G.1", "OUT.MGD"},
         "OUT.MGD: the joined image would be 1 GiB or larger"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Place place;
        for (std::size_t i = 0; i < c.partSizes.size(); ++i) {
            const bool last = i + 1 == c.partSizes.size();
            writeSparsePart(place.dir / ("G." + std::to_string(i + 1)), 512 + c.partSizes[i], last ? 0x00 : 0x40);
        }
        std::map<std::string, std::uintmax_t> before;
        for (const auto& entry : fs::directory_iterator(place.dir.path())) {
            before[entry.path().filename().string()] = entry.file_size();
        }
        const CtlxResult result = place.run(c.args);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find(c.named), std::string::npos) << result.err;
        std::map<std::string, std::uintmax_t> after;
        for (const auto& entry : fs::directory_iterator(place.dir.path())) {
            after[entry.path().filename().string()] = entry.file_size();
        }
        EXPECT_EQ(after, before) << "nothing new and nothing left";
    }
}

}  // namespace
}  // namespace ctlx::testing
