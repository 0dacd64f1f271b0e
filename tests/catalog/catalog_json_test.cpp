/*
 * Fills catalog entries by hand and checks the JSON text catalogLine makes of them: just the file
 * and the reason when error is set, otherwise the full set of keys in a fixed order on one line.
 */
#include <gtest/gtest.h>

#include <string>

#include "catalog/catalog.h"

namespace ctlx {
namespace {

TEST(CatalogLine, AFileThatCannotBeReadIsItsNameAndTheReason)
{
    CatalogEntry entry;
    // The quotes in the name must come out escaped, or they would end the JSON string early.
    entry.file = "GAMES/\"ODD\".SMC";
    entry.error = "No such file or directory";
    EXPECT_EQ(catalogLine(entry), R"({"file":"GAMES/\"ODD\".SMC","error":"No such file or directory"})");
}

TEST(CatalogLine, KeysInTheOrderTheManualListsThem)
{
    CatalogEntry entry;
    entry.file = "GAME.SMC";
    entry.layout.fileSize = 1048576;
    entry.cartridge.reading.position = lowHeaderOffset;
    const std::string line = catalogLine(entry);
    // clang-format off
    const char* keys[] = {
        "file", "size", "header_length", "family", "multi_file", "low_reading", "high_reading", "chosen",
        "confidence", "trusted", "information_access", "file_name", "file_size", "card_name", "file_mode",
        "rom_type", "maximum_rom", "external_ram", "country", "video_system", "maker", "version",
        "checksum_use", "image_format", "checksum", "crc32",
    };
    // clang-format on
    std::size_t at = 0;
    for (const char* key : keys) {
        SCOPED_TRACE(key);
        // Each search starts where the last key was found, so a key out of order is missed. The
        // closing quote and colon keep "file" from matching "file_name".
        const std::size_t found = line.find(std::string("\"") + key + "\":", at);
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
    EXPECT_EQ(line.find('\n'), std::string::npos) << "one object, one line";
}

TEST(CatalogLine, NameBytesThatAreNotUtf8BecomeReplacementCharacters)
{
    CatalogEntry entry;
    // Built as a string first: assigning the literal trips a false -Wrestrict of GCC 12 in Release.
    entry.file = std::string("CAF\xE9.SMC");
    entry.error = "x";
    // The lone byte E9 becomes EF BF BD, the UTF-8 form of U+FFFD.
    EXPECT_EQ(catalogLine(entry), "{\"file\":\"CAF\xEF\xBF\xBD.SMC\",\"error\":\"x\"}");
}

}  // namespace
}  // namespace ctlx
