/*
 * Tests for how an image file's size is split into copier header, Mbit and 32 KiB blocks, and how
 * the copier header is then loaded and classified. The size step fills in the layout's numbers;
 * the reading step relies on the header length found there, so a layout must be measured before
 * its header is read. The reading tests run against real scratch files, take the header buffer
 * from the program's shared heap, and reset that heap first so that one test's allocations do not
 * count in the next. Failing reads come from the global fault plan, which a test sets just before
 * the call and clears right after.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "image/image.h"
#include "platform/file_io.h"
#include "platform/heap.h"
#include "support/fault_plan.h"
#include "support/image_builder.h"

namespace ctlx {
namespace {

using testing::ScratchDir;
using testing::writeFile;

TEST(MeasureImage, SplitsTheSizeIntoHeaderMbitAndBlocks)
{
    // The header length is the size modulo 32768, while the Mbit count is the size divided by
    // 131072, rounded down, with four blocks to each Mbit. So 1,612,864 bytes give 12 Mbit with
    // 40,000 bytes over, and the header is 40,000 - 32,768 = 7,232. Likewise 3.5 Mbit is 14 whole
    // blocks, but counts as 3 Mbit and 12 blocks.
    struct SizeCase {
        const char* label;
        std::int32_t fileSize;
        std::int32_t headerLength;
        std::int16_t sizeMbit;
        std::int16_t blockCount;
    };
    // clang-format off
    const SizeCase cases[] = {
        {"8 Mbit and a 512-byte header",  1'049'088,  512,  8, 32},
        {"3.5 Mbit without header",         458'752,    0,  3, 12},
        {"exactly 1 Mbit",                  131'072,    0,  1,  4},
        {"1 Mbit and 5 stray bytes",        131'077,    5,  1,  4},
        {"12 Mbit and 40,000 bytes",      1'612'864, 7232, 12, 48},
        {"below 1 Mbit",                    131'071, 32767, 0,  0},
        {"empty",                                 0,    0,  0,  0},
    };
    // clang-format on
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.label);
        ImageLayout layout;
        measureImage(c.fileSize, layout);
        EXPECT_EQ(layout.fileSize, c.fileSize);
        EXPECT_EQ(layout.headerLength, c.headerLength);
        EXPECT_EQ(layout.sizeMbit, c.sizeMbit);
        EXPECT_EQ(layout.blockCount, c.blockCount);
    }
}

TEST(MeasureImage, LeavesHeaderFamilyAndPartsAlone)
{
    // These fields get values other than the defaults beforehand, so that a measurement which
    // reset the whole layout would show.
    std::uint8_t buffer[512] = {};
    ImageLayout layout;
    layout.copierHeader = buffer;
    layout.isSwcFamily = true;
    layout.multiFile = true;
    measureImage(1'049'088, layout);
    EXPECT_EQ(layout.copierHeader.data(), buffer);
    EXPECT_TRUE(layout.isSwcFamily);
    EXPECT_TRUE(layout.multiFile);
}

// An image on disk, opened for reading and already measured, as readCopierHeader needs it. The
// handle is let go in the destructor's body, before the members, and with them the scratch
// directory, are destroyed.
class CopierHeaderFile {
public:
    explicit CopierHeaderFile(const std::vector<std::uint8_t>& bytes)
    {
        writeFile(dir / "IMAGE.BIN", bytes);
        const std::string path = (dir / "IMAGE.BIN").string();
        EXPECT_TRUE(openFile(file, path, OpenMode::read));
        measureImage(static_cast<std::int32_t>(bytes.size()), layout);
    }
    ~CopierHeaderFile() { letGo(file); }

    ScratchDir dir;
    FileHandle file;
    ImageLayout layout;
};

// The signature is AA BB 04 at offsets 8 to 10, so size must be at least 11. The filler is not
// zero, which tells bytes read from the file apart from zero padding.
std::vector<std::uint8_t> fileWithSignature(std::size_t size)
{
    std::vector<std::uint8_t> bytes(size, 0x11);
    bytes[8] = 0xAA;
    bytes[9] = 0xBB;
    bytes[10] = 0x04;
    return bytes;
}

TEST(ReadCopierHeader, TellsTheFamilyBySignatureAndLength)
{
    struct FamilyCase {
        const char* label;
        std::vector<std::uint8_t> bytes;
        bool swc;
    };
    // Each of these spoils one part of the signature and keeps a 512-byte header, so the length
    // cannot be what decides.
    std::vector<std::uint8_t> wrongOrder = fileWithSignature(131'072 + 512);
    wrongOrder[8] = 0xBB;
    wrongOrder[9] = 0xAA;
    std::vector<std::uint8_t> wrongCode = fileWithSignature(131'072 + 512);
    wrongCode[10] = 0x05;
    // The signature counts only if it lies wholly within the header. At 131,082 bytes the header
    // is 10 long and the 04 at offset 10 is already image data; one byte more makes it 11, and the
    // family is recognised.
    const FamilyCase cases[] = {
        {"headerless 1 Mbit", std::vector<std::uint8_t>(131'072, 0x11), false},
        {"512-byte header with signature", fileWithSignature(131'072 + 512), true},
        {"5-byte header never SWC", fileWithSignature(131'077), false},
        {"10-byte header too short", fileWithSignature(131'082), false},
        {"11-byte header long enough", fileWithSignature(131'083), true},
        {"1,024-byte header with signature", fileWithSignature(131'072 + 1024), true},
        {"bytes swapped", wrongOrder, false},
        {"wrong third byte", wrongCode, false},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.label);
        resetHeap();
        CopierHeaderFile image(c.bytes);
        ASSERT_TRUE(readCopierHeader(image.file, image.layout).ok());
        EXPECT_EQ(image.layout.isSwcFamily, c.swc);
    }
}

TEST(ReadCopierHeader, HeaderlessImageGetsA512ByteZeroBuffer)
{
    resetHeap();
    // The image is filled with 0x5A, so a buffer filled from the file's start would not compare
    // equal to zeros.
    CopierHeaderFile image(std::vector<std::uint8_t>(131'072, 0x5A));
    ASSERT_TRUE(readCopierHeader(image.file, image.layout).ok());
    ASSERT_EQ(image.layout.copierHeader.size(), 512u);
    EXPECT_EQ(std::vector<std::uint8_t>(image.layout.copierHeader.begin(), image.layout.copierHeader.end()),
              std::vector<std::uint8_t>(512, 0));
    EXPECT_FALSE(image.layout.isSwcFamily);
}

TEST(ReadCopierHeader, ShortHeaderIsFollowedByZeros)
{
    resetHeap();
    // The header is 131,077 - 131,072 = 5 bytes long, so the signature at offsets 8 to 10 belongs
    // to the image data. The buffer must hold 01 11 11 11 05 and then zeros, with no trace of AA
    // BB 04.
    std::vector<std::uint8_t> bytes = fileWithSignature(131'077);
    bytes[0] = 0x01;
    bytes[4] = 0x05;
    CopierHeaderFile image(bytes);
    ASSERT_TRUE(readCopierHeader(image.file, image.layout).ok());
    ASSERT_EQ(image.layout.copierHeader.size(), 512u);
    std::vector<std::uint8_t> expected(512, 0);
    std::copy(bytes.begin(), bytes.begin() + 5, expected.begin());
    EXPECT_EQ(std::vector<std::uint8_t>(image.layout.copierHeader.begin(), image.layout.copierHeader.end()), expected);
}

TEST(ReadCopierHeader, LongHeaderIsReadWhole)
{
    resetHeap();
    std::vector<std::uint8_t> bytes = fileWithSignature(131'072 + 1024);
    // Starting at 11 leaves the signature intact; the varying bytes after it reveal a part that is
    // missing or misplaced beyond the usual 512.
    for (std::size_t i = 11; i < 1024; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 3);
    }
    CopierHeaderFile image(bytes);
    ASSERT_TRUE(readCopierHeader(image.file, image.layout).ok());
    ASSERT_EQ(image.layout.copierHeader.size(), 1024u);
    EXPECT_EQ(std::vector<std::uint8_t>(image.layout.copierHeader.begin(), image.layout.copierHeader.end()),
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 1024));
    EXPECT_TRUE(image.layout.isSwcFamily);
}

TEST(ReadCopierHeader, TakesItsBufferFromTheHeapOnce)
{
    resetHeap();
    CopierHeaderFile image(fileWithSignature(131'072 + 1024));
    // Taken after the fixture is built, so that the difference covers the header read alone:
    // exactly one buffer of the header's 1,024 bytes.
    const std::uint32_t before = heapFreeBytes();
    ASSERT_TRUE(readCopierHeader(image.file, image.layout).ok());
    EXPECT_EQ(before - heapFreeBytes(), 1024u);
}

TEST(ReadCopierHeader, ReadsFromTheStart)
{
    resetHeap();
    CopierHeaderFile image(fileWithSignature(131'072 + 512));
    ASSERT_TRUE(readCopierHeader(image.file, image.layout).ok());
    // The family is recognised only when AA BB 04 land at offsets 8 to 10 of the buffer, which a
    // read from another offset would not give.
    EXPECT_TRUE(image.layout.isSwcFamily);
    EXPECT_EQ(image.layout.copierHeader[0], 0x11);
}

TEST(ReadCopierHeader, ReadErrorIsReportedWithTheFileName)
{
    resetHeap();
    CopierHeaderFile image(fileWithSignature(131'072 + 512));
    // The message takes its name from the handle, not from the path that was opened; the replaced
    // name makes the expected text independent of the scratch directory.
    image.file.name = "GAME.SMC";
    setFaultPlan(FaultPlan{FileCall::read, 1, EIO});
    const Status status = readCopierHeader(image.file, image.layout);
    setFaultPlan(std::nullopt);
    EXPECT_FALSE(status.ok());
    EXPECT_EQ(status.message(), "GAME.SMC: Input/output error");
}

TEST(ReadCopierHeader, HeaderlessImageReadsNothing)
{
    resetHeap();
    CopierHeaderFile image(std::vector<std::uint8_t>(131'072, 0x5A));
    // Any read would fail: none is made when there is no copier header.
    setFaultPlan(FaultPlan{FileCall::read, 1, EIO});
    const Status status = readCopierHeader(image.file, image.layout);
    setFaultPlan(std::nullopt);
    EXPECT_TRUE(status.ok());
}

TEST(ReadCopierHeader, FullHeapIsAFailure)
{
    // Too small for the 512-byte buffer, so the call must fail and leave the header span empty.
    resetHeap(256);
    CopierHeaderFile image(fileWithSignature(131'072 + 512));
    const Status status = readCopierHeader(image.file, image.layout);
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(image.layout.copierHeader.empty());
    // The heap is shared, so the small one must not be left behind for later tests.
    resetHeap();
}

}  // namespace
}  // namespace ctlx
