// What any run may touch: only the outputs that its command line's synopsis names (the target of
// /C, /F and /J, the parts of /Sxx, the source of /N and /M; nothing for the report or for a
// command line that fits no form). Every other file of the directory, the source and the other
// images included, keeps its bytes and its mode; a run that ends with status 0 has made every
// output, and one that does not leaves every output as it was. The command lines are those a user
// types, the shell's expansions of a wildcard, names that differ only in case and names that the
// run uses for its own files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "e2e/run_ctlx.h"
#include "support/image_builder.h"

namespace ctlx::testing {
namespace {

namespace fs = std::filesystem;

// Every ordinary file under the directory: its bytes and its permission bits.
using Listing = std::map<std::string, std::pair<std::string, unsigned>>;

Listing listFiles(const fs::path& directory)
{
    Listing listing;
    for (const auto& [name, contents] : snapshotFiles(directory)) {
        struct stat info {};
        const unsigned mode = ::stat((directory / name).c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
        listing[name] = {contents, mode};
    }
    return listing;
}

// The directory every case starts from: images of both families, a set of two parts, a case twin
// of one image, two folders whose names differ only in case, and files that are no image at all.
void prepare(const fs::path& dir)
{
    ImageSpec recipe;
    recipe.sizeMbit = 4;
    recipe.romSize = 9;  // 4 Mbit
    writeFile(dir / "GAME.MGD", makeImageFile(recipe));
    writeFile(dir / "A.MGD", makeImageFile(recipe));
    recipe.name = "ANOTHER GAME";
    writeFile(dir / "B.MGD", makeImageFile(recipe));
    ImageSpec swc = recipe;
    swc.family = CopierFamily::swc;
    writeFile(dir / "GAME.SWC", makeImageFile(swc));
    swc.name = "THE TWIN IN LOWER CASE";
    writeFile(dir / "game.swc", makeImageFile(swc));
    ImageSpec part = swc;
    part.sizeMbit = 2;
    ImageSpec first = part;
    first.copierFlags = image::swcMoreParts;
    writeFile(dir / "PART.1", makeImageFile(first));
    writeFile(dir / "PART.2", makeImageFile(part));
    for (const char* folder : {"c", "C"}) {
        fs::create_directory(dir / folder);
        writeFile(dir / folder / "GAME.MGD", makeImageFile(recipe));
    }
    const std::string notes = "not an image: no run may touch it\n";
    writeFile(dir / "NOTES.TXT", std::vector<std::uint8_t>(notes.begin(), notes.end()));
    fs::create_directory(dir / "OLD");
    const std::string old = "an old OUT.SWC that only a complete run may replace\n";
    writeFile(dir / "OLD" / "OUT.SWC", std::vector<std::uint8_t>(old.begin(), old.end()));
    fs::permissions(dir / "OLD" / "OUT.SWC", fs::perms::owner_read | fs::perms::owner_write);
}

struct Case {
    const char* label;
    std::vector<std::string> args;
    std::string input;
    std::vector<std::string> outputs;  // what the synopsis names, as the files are called on disk
};

// clang-format off
const Case cases[] = {
    {"report",                          {"GAME.SWC"},                            "",           {}},
    {"report with two names",           {"GAME.SWC", "OUT.SWC"},                 "",           {}},
    {"convert MGD to SWC",              {"/C", "GAME.MGD", "OUT.SWC"},           "",           {"OUT.SWC"}},
    {"convert over an old target",      {"/C", "GAME.MGD", "OLD/OUT.SWC"},       "",           {"OLD/OUT.SWC"}},
    {"force convert SWC to MGD",        {"/F", "GAME.SWC", "OUT.MGD"},           "",           {"OUT.MGD"}},
    {"convert of *.MGD as the shell expands it", {"/C", "A.MGD", "B.MGD", "GAME.MGD", "OUT.SWC"}, "", {}},
    {"convert with one name too many",  {"/C", "A.MGD", "B.MGD", "OUT.SWC"},     "",           {}},
    {"convert into the lower folder",   {"/C", "c/GAME.MGD", "c/OUT.SWC"},       "",           {"c/OUT.SWC"}},
    {"convert into the upper folder",   {"/C", "C/GAME.MGD", "C/OUT.SWC"},       "",           {"C/OUT.SWC"}},
    {"convert a set",                   {"/C", "PART.1", "OUT.MGD"},             "",           {"OUT.MGD"}},
    {"convert a set onto a work name",  {"/C", "PART.1", "CTLX1.TMP"},           "",           {"CTLX1.TMP"}},
    {"join",                            {"/J", "PART.1", "OUT.SWC"},             "",           {"OUT.SWC"}},
    {"join with one name too many",     {"/J", "PART.1", "OUT.SWC", "NOTES.TXT"}, "",          {}},
    {"split",                           {"/S2", "GAME.SWC", "OUT.1"},            "",           {"OUT.1", "OUT.2"}},
    {"split with one name too many",    {"/S2", "GAME.SWC", "OUT.1", "B.MGD"},   "",           {}},
    {"split onto a name that steps into a folder", {"/S1", "GAME.MGD", "C-"},    "",           {"C-", "C."}},
    {"card name",                       {"/N", "GAME.SWC"},                      "NEW NAME\n", {"GAME.SWC"}},
    {"card name of the lower-case twin", {"/N", "game.swc"},                     "NEW NAME\n", {"game.swc"}},
    {"card name with names too many",   {"/N", "GAME.SWC", "B", "C"},            "NEW NAME\n", {}},
    {"card name, any byte",             {"/M", "GAME.SWC"},                      "NAME\n",     {"GAME.SWC"}},
    {"card name, any byte, two names",  {"/M", "GAME.SWC", "OUT.SWC"},           "NAME\n",     {}},
};
// clang-format on

bool isOutput(const Case& row, const std::string& name)
{
    for (const std::string& output : row.outputs) {
        if (output == name) {
            return true;
        }
    }
    return false;
}

TEST(RunProperty, OnlyTheOutputsTheCommandNamesChangeAndStatusZeroMeansAllOfThemAreMade)
{
    for (const Case& row : cases) {
        SCOPED_TRACE(row.label);
        ScratchDir dir;
        prepare(dir.path());
        const Listing before = listFiles(dir.path());
        const CtlxResult result = runCtlxProgram({dir.path(), row.args, row.input, {}});
        const Listing after = listFiles(dir.path());
        EXPECT_TRUE(result.status == 0 || result.status == 1 || result.status == 2) << result.status;
        for (const auto& [name, held] : after) {
            const auto was = before.find(name);
            if (!isOutput(row, name)) {
                EXPECT_TRUE(was != before.end() && was->second == held)
                    << name << (was == before.end() ? " was made" : " changed") << ", yet the command does not name it";
            }
        }
        for (const auto& [name, held] : before) {
            EXPECT_TRUE(after.count(name) == 1 || isOutput(row, name)) << name << " was removed";
        }
        for (const std::string& output : row.outputs) {
            const auto was = before.find(output);
            const auto now = after.find(output);
            if (result.status == 0) {
                EXPECT_TRUE(now != after.end() && (was == before.end() || was->second != now->second))
                    << "status 0, yet " << output << " was not written";
            } else {
                // Nothing half-made: an output that a failed run leaves is as it was.
                EXPECT_TRUE(was == before.end() ? now == after.end() : now != after.end() && now->second == was->second)
                    << "status " << result.status << ", yet " << output << " is not as it was";
            }
        }
    }
}

}  // namespace
}  // namespace ctlx::testing
