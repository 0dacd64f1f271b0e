/*
 * Checks which parts of an image are hashed, in what order, and what the hashes are.
 * cartridgeStretches turns a layout and a cartridge reading into a list of DataStretch, and
 * hashStretches reads that list through a buffer given by the caller and fills a
 * CartridgeIdentity. A stretch points to its file handle, so the handle must outlive the list.
 * Results are held against known digests, against zlib, and against the same bytes hashed from a
 * file already in order.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalog/catalog.h"
#include "support/image_builder.h"

namespace ctlx {
namespace {

namespace fs = std::filesystem;
using testing::ScratchDir;

// The high half of each byte comes first, so 0xAB becomes "ab". The span lets one function take
// the digests of different lengths.
std::string hexOf(std::span<const std::uint8_t> bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// A second opinion from zlib on the CRCs that hashStretches reports. Zero is zlib's starting
// value, and the size is narrowed to uInt, so this is for small test data only.
std::uint32_t zlibCrc(const std::vector<std::uint8_t>& data)
{
    return static_cast<std::uint32_t>(::crc32(0, data.data(), static_cast<uInt>(data.size())));
}

// Lets go of the handle at the end of the test. Declared after the ScratchDir, it is destroyed
// first, so the file is released before the directory object goes. A failed open is recorded but
// does not stop the constructor.
struct OpenFile {
    FileHandle handle;
    explicit OpenFile(const fs::path& path) { EXPECT_TRUE(openRegularForReading(handle, path.string())); }
    ~OpenFile() { letGo(handle); }
};

ImageLayout layoutOf(std::int32_t fileSize, bool isSwcFamily)
{
    ImageLayout layout;
    measureImage(fileSize, layout);
    // Set after measuring, so the caller's value stands whatever measureImage put there.
    layout.isSwcFamily = isSwcFamily;
    return layout;
}

TEST(CartridgeStretches, PutsTheWholeMbitOfAnMgdLockRomImageBackInOrder)
{
    // Never opened: these cases look only at the positions worked out, not at any data.
    const FileHandle file;
    CartridgeInfo lockRom;
    lockRom.reading.mapMode = 0x21;
    // 8 Mbit and one block more: 32 blocks in the MGD order, then the block past them as it is.
    const std::int32_t size = 33 * blockSize;
    const std::vector<DataStretch> stretches = cartridgeStretches(file, layoutOf(size, false), lockRom);
    // The stretches are not merged even where one follows another; the checks below expect one for
    // each block.
    ASSERT_EQ(stretches.size(), 33U);
    for (int block = 0; block < 32; ++block) {
        SCOPED_TRACE(block);
        // Even places take the upper half of the 32 blocks and odd places the lower half: place 0
        // comes from block 16, 1 from 0, 2 from 17, and 31 from 15.
        const std::int64_t stored = (block % 2 == 0 ? 16 + block / 2 : block / 2) * std::int64_t{blockSize};
        EXPECT_EQ(stretches[static_cast<std::size_t>(block)].offset, stored);
        EXPECT_EQ(stretches[static_cast<std::size_t>(block)].storedAt, stored);
        EXPECT_EQ(stretches[static_cast<std::size_t>(block)].length, blockSize);
    }
    EXPECT_EQ(stretches[32].offset, 32 * std::int64_t{blockSize});
    EXPECT_EQ(stretches[32].length, blockSize);
}

TEST(CartridgeStretches, EveryOtherImageIsItsDataBehindTheHeaderAsItLies)
{
    const FileHandle file;
    CartridgeInfo lockRom;
    lockRom.reading.mapMode = 0x21;
    CartridgeInfo normal;
    normal.reading.mapMode = 0x20;
    struct Case {
        const char* label;
        ImageLayout layout;
        // A reference, so the two cartridges above have to outlive the table.
        const CartridgeInfo& cartridge;
        std::int64_t offset;
    };
    // clang-format off
    const std::vector<Case> cases{
        {"SWC LOCK ROM",          layoutOf(512 + 32 * blockSize, true), lockRom, 512},
        {"MGD normal",            layoutOf(32 * blockSize, false),      normal,  0},
        {"MGD normal, a header",  layoutOf(512 + 32 * blockSize, false), normal, 512},
        {"below 1 Mbit, LOCK ROM", layoutOf(2 * blockSize, false),      lockRom, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<DataStretch> stretches = cartridgeStretches(file, c.layout, c.cartridge);
        ASSERT_EQ(stretches.size(), 1U);
        EXPECT_EQ(stretches[0].offset, c.offset);
        EXPECT_EQ(stretches[0].length, c.layout.fileSize - c.offset);
        // Zero even when the data begins at 512: storedAt counts from the start of the data, while
        // offset counts from the start of the file.
        EXPECT_EQ(stretches[0].storedAt, 0);
    }
}

TEST(HashStretches, GivesTheKnownDigestsOfAShortText)
{
    ScratchDir dir;
    testing::writeFile(dir / "ABC", {'a', 'b', 'c'});
    OpenFile file(dir / "ABC");
    // The members are the handle, the offset in the file, the length and the place in stored
    // order.
    const std::vector<DataStretch> stretches{{&file.handle, 0, 3, 0}};
    std::vector<std::uint8_t> buffer(4096);
    CartridgeIdentity identity;
    ASSERT_EQ(hashStretches(stretches, buffer, identity).message(), "");
    EXPECT_EQ(identity.size, 3);
    EXPECT_EQ(identity.crc32, 0x352441C2U);
    // One stretch that already lies in stored order gives the same value for both CRCs.
    EXPECT_EQ(identity.storedCrc32, 0x352441C2U);
    EXPECT_EQ(hexOf(identity.md5), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(hexOf(identity.sha1), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(hexOf(identity.sha256), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // The sum is 97 + 98 + 2 * 99 = 393.
    EXPECT_EQ(identity.computedChecksum, 'a' + 'b' + 2 * 'c') << "three bytes mirror their last to fill four";
}

TEST(HashStretches, HashesInTheOrderListedAndKeepsTheCrcOfTheStoredOrder)
{
    ScratchDir dir;
    // The 1000 bytes past the sixth block make the last stretch shorter than the others.
    const std::vector<std::uint8_t> stored = testing::patternedBytes(6 * blockSize + 1000);
    testing::writeFile(dir / "DATA", stored);
    OpenFile file(dir / "DATA");
    // Blocks 3, 0, 5, 1, 4, 2, then the odd tail; read through a buffer smaller than a block.
    const std::vector<int> order{3, 0, 5, 1, 4, 2};
    std::vector<DataStretch> stretches;
    std::vector<std::uint8_t> listed;
    for (const int block : order) {
        const std::int64_t at = std::int64_t{block} * blockSize;
        // There is no header here, so the offset in the file is also the place in stored order.
        // Block 3 is hashed first, but storedCrc32 must still count it after blocks 0 to 2.
        stretches.push_back({&file.handle, at, blockSize, at});
        listed.insert(listed.end(), stored.begin() + at, stored.begin() + at + blockSize);
    }
    stretches.push_back({&file.handle, 6 * blockSize, 1000, 6 * blockSize});
    listed.insert(listed.end(), stored.end() - 1000, stored.end());
    // Smaller than a block, so one stretch takes several reads and the hashes must carry on across
    // them.
    std::vector<std::uint8_t> buffer(5000);
    CartridgeIdentity identity;
    ASSERT_EQ(hashStretches(stretches, buffer, identity).message(), "");
    EXPECT_EQ(identity.size, static_cast<std::int64_t>(stored.size()));
    EXPECT_EQ(identity.crc32, zlibCrc(listed));
    EXPECT_EQ(identity.storedCrc32, zlibCrc(stored));
    // The digests are those of a file that holds the bytes in the order listed, read in one stretch.
    testing::writeFile(dir / "LISTED", listed);
    OpenFile inOrder(dir / "LISTED");
    const std::vector<DataStretch> whole{{&inOrder.handle, 0, static_cast<std::int64_t>(listed.size()), 0}};
    CartridgeIdentity expected;
    ASSERT_EQ(hashStretches(whole, buffer, expected).message(), "");
    EXPECT_EQ(hexOf(identity.md5), hexOf(expected.md5));
    EXPECT_EQ(hexOf(identity.sha1), hexOf(expected.sha1));
    EXPECT_EQ(hexOf(identity.sha256), hexOf(expected.sha256));
    EXPECT_EQ(identity.computedChecksum, expected.computedChecksum);
    // Guards the comparisons above, which would also hold if neither run had filled in its digest.
    EXPECT_NE(hexOf(identity.sha1), hexOf(CartridgeIdentity{}.sha1));
}

TEST(HashStretches, AFileThatEndsShortIsAnError)
{
    ScratchDir dir;
    testing::writeFile(dir / "SHORT", std::vector<std::uint8_t>(100));
    OpenFile file(dir / "SHORT");
    // The stretch claims 200 bytes of a file that has 100. The buffer holds 64, so the first read
    // can be filled and the shortage shows only later.
    const std::vector<DataStretch> stretches{{&file.handle, 0, 200, 0}};
    std::vector<std::uint8_t> buffer(64);
    CartridgeIdentity identity;
    EXPECT_EQ(hashStretches(stretches, buffer, identity).message(),
              "the file ended before the size it had when it was measured");
}

// The file layer's kind stays for the run to go by; the name is left to the line that tells it.
TEST(HashStretches, AFileThatEndsShortKeepsTheFileLayersKindWithoutTheName)
{
    ScratchDir dir;
    testing::writeFile(dir / "SHORT", std::vector<std::uint8_t>(100));
    OpenFile file(dir / "SHORT");
    const std::vector<DataStretch> stretches{{&file.handle, 0, 200, 0}};
    std::vector<std::uint8_t> buffer(64);
    CartridgeIdentity identity;
    const Status status = hashStretches(stretches, buffer, identity);
    // A kind of its own lets a caller tell a file that shrank from other failures without
    // comparing message text.
    EXPECT_EQ(status.kind(), FailureKind::endedEarly);
    EXPECT_EQ(status.failure().name, "");
}

}  // namespace
}  // namespace ctlx
