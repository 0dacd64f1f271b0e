/*
 * Checks how a copier header is classified from its bytes and how each kind is spelled. Two small
 * builders make headers that are zero except for the marks under test, and a table feeds them to
 * copierHeaderKindOf with the flag that says whether the image is of the SWC family. Near misses
 * stand beside the real marks, so a looser comparison fails here.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "catalog/catalog.h"

namespace ctlx {
namespace {

// The bytes are copied over a zero-filled header without a bounds check, so at plus their count
// must not exceed length.
std::vector<std::uint8_t> headerWith(std::size_t length, std::size_t at, const std::vector<std::uint8_t>& bytes)
{
    std::vector<std::uint8_t> header(length);
    std::copy(bytes.begin(), bytes.end(), header.begin() + static_cast<std::ptrdiff_t>(at));
    return header;
}

// The length comes from strlen, so the text's closing zero is not copied as a mark of its own.
std::vector<std::uint8_t> textAt(std::size_t at, const char* text)
{
    return headerWith(512, at, std::vector<std::uint8_t>(text, text + std::strlen(text)));
}

TEST(CopierHeaderKindOf, TellsEachCopiersHeaderByItsMarks)
{
    // No bytes at all is none, while a header of zeros is blank whatever its length, 512 or 200.
    // Bytes that fit no known mark give other. The 12-byte header has room for only four letters
    // of the UFO text at offset 8, so the comparison has to respect the header's length.
    struct Case {
        const char* label;
        std::vector<std::uint8_t> header;
        bool isSwcFamily;
        CopierHeaderKind expected;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"no header",              {},                                              false, CopierHeaderKind::none},
        {"SWC, as the family says", headerWith(512, 8, {0xAA, 0xBB, 0x04}),         true,  CopierHeaderKind::swc},
        {"Super UFO",              textAt(8, "SUPERUFO"),                           false, CopierHeaderKind::ufo},
        {"Game Doctor",            textAt(0, "GAME DOCTOR SF 3"),                   false, CopierHeaderKind::gd3},
        {"FIG low ROM",            headerWith(512, 0, {0x40, 0x00, 0x00, 0x00, 0x77, 0x83}), false, CopierHeaderKind::fig},
        {"FIG high ROM, a part",   headerWith(512, 0, {0x00, 0x02, 0x40, 0x80, 0xDD, 0x82}), false, CopierHeaderKind::fig},
        {"FIG pair, a stray byte", [] { auto h = headerWith(512, 0, {0x40, 0x00, 0x00, 0x00, 0x77, 0x83});
                                        // The first six bytes are those of the low ROM row above.
                                        // One byte set further on is enough to turn fig into
                                        // other, so the pair alone does not decide.
                                        h[100] = 1; return h; }(),          false, CopierHeaderKind::other},
        {"FIG pair, odd flags",    headerWith(512, 0, {0x40, 0x00, 0x01, 0x00, 0x77, 0x83}), false, CopierHeaderKind::other},
        {"all zero",               std::vector<std::uint8_t>(512),                  false, CopierHeaderKind::blank},
        {"all zero, odd length",   std::vector<std::uint8_t>(200),                  false, CopierHeaderKind::blank},
        {"anything else",          headerWith(512, 0, {0x12, 0x34}),                false, CopierHeaderKind::other},
        {"UFO text cut short",     headerWith(12, 8, {'S', 'U', 'P', 'E'}),          false, CopierHeaderKind::other},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(copierHeaderKindOf(c.header, c.isSwcFamily), c.expected);
    }
}

TEST(CopierHeaderKindName, OneLowerCaseNameAKind)
{
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses. These spellings also reach the catalog line as the value of "copier_header", so
    // changing one changes the output.
    EXPECT_STREQ(copierHeaderKindName(CopierHeaderKind::none), "none");
    EXPECT_STREQ(copierHeaderKindName(CopierHeaderKind::swc), "swc");
    EXPECT_STREQ(copierHeaderKindName(CopierHeaderKind::fig), "fig");
    EXPECT_STREQ(copierHeaderKindName(CopierHeaderKind::ufo), "ufo");
    EXPECT_STREQ(copierHeaderKindName(CopierHeaderKind::gd3), "gd3");
    EXPECT_STREQ(copierHeaderKindName(CopierHeaderKind::blank), "blank");
    EXPECT_STREQ(copierHeaderKindName(CopierHeaderKind::other), "other");
}

}  // namespace
}  // namespace ctlx
