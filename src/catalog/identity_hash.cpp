// The digest functions of libcrypto, not its EVP interface: the same assembly (with the processor's
// SHA instructions where it has them), but EVP's fetching brings the library's providers into the
// program, whose tables every run of it relocates at its start, so every command (which never
// hashes) would pay in memory and start-up time (docs/performance.md has the figures). OpenSSL 3
// marks these deprecated in favour of EVP, and keeps them.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/sha.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <utility>

#include "catalog/catalog.h"
#include "catalog/catalog_internal.h"
#include "image/block_copy.h"
#include "platform/file_io.h"

namespace ctlx {
namespace {

// Each piece goes through all the hashes while it is still in the processor's cache.
constexpr std::size_t hashPiece = 64 * 1024;

std::uint32_t crcOfPiece(std::uint32_t crc, std::span<const std::uint8_t> bytes)
{
    // zlib takes its lengths as uInt; a bounded read buffer never comes near that.
    static_assert(hashPiece <= std::numeric_limits<uInt>::max());
    return static_cast<std::uint32_t>(::crc32(crc, bytes.data(), static_cast<uInt>(bytes.size())));
}

// The CRC32 of one stretch, kept to be joined to the others in either order.
struct StretchCrc {
    std::int64_t storedAt = 0;
    std::int64_t length = 0;
    std::uint32_t crc = 0;
};

// Joins CRCs of stretches in the order listed. The operator for a length is made once for a run of
// stretches of that length (the blocks of a LOCK ROM image are all 32 KiB).
std::uint32_t joinCrcs(std::span<const StretchCrc> pieces)
{
    std::uint32_t crc = crcOfPiece(0, {});
    std::int64_t operatorLength = -1;
    uLong op = 0;
    for (const StretchCrc& piece : pieces) {
        if (piece.length != operatorLength) {
            op = crc32_combine_gen(static_cast<z_off_t>(piece.length));
            operatorLength = piece.length;
        }
        crc = static_cast<std::uint32_t>(crc32_combine_op(crc, piece.crc, op));
    }
    return crc;
}

struct Hashes {
    MD5_CTX md5{};
    SHA_CTX sha1{};
    SHA256_CTX sha256{};
};

bool startHashes(Hashes& hashes)
{
    return MD5_Init(&hashes.md5) == 1 && SHA1_Init(&hashes.sha1) == 1 && SHA256_Init(&hashes.sha256) == 1;
}

bool addToHashes(Hashes& hashes, std::span<const std::uint8_t> bytes)
{
    return MD5_Update(&hashes.md5, bytes.data(), bytes.size()) == 1 &&
           SHA1_Update(&hashes.sha1, bytes.data(), bytes.size()) == 1 &&
           SHA256_Update(&hashes.sha256, bytes.data(), bytes.size()) == 1;
}

bool finishHashes(Hashes& hashes, CartridgeIdentity& identity)
{
    static_assert(md5Length == MD5_DIGEST_LENGTH && sha1Length == SHA_DIGEST_LENGTH &&
                  sha256Length == SHA256_DIGEST_LENGTH);
    return MD5_Final(identity.md5.data(), &hashes.md5) == 1 && SHA1_Final(identity.sha1.data(), &hashes.sha1) == 1 &&
           SHA256_Final(identity.sha256.data(), &hashes.sha256) == 1;
}

// The bytes of one read, at `at` in the cartridge's order, into every running sum.
bool takeBytes(Hashes& hashes, DataScan& scan, std::uint32_t& crc, std::int64_t at, std::span<const std::uint8_t> bytes)
{
    for (std::size_t done = 0; done < bytes.size(); done += hashPiece) {
        const std::span<const std::uint8_t> piece = bytes.subspan(done, std::min(hashPiece, bytes.size() - done));
        if (!addToHashes(hashes, piece)) {
            return false;
        }
        crc = crcOfPiece(crc, piece);
        sumData(scan, at + static_cast<std::int64_t>(done), piece);
    }
    return true;
}

}  // namespace

bool isStoredInMgdLockRomOrder(const ImageLayout& layout, const CartridgeInfo& cartridge)
{
    return !layout.isSwcFamily && (cartridge.reading.mapMode & lockRomMapBit) != 0;
}

std::vector<DataStretch> cartridgeStretches(const FileHandle& file, const ImageLayout& layout,
                                            const CartridgeInfo& cartridge)
{
    const std::int64_t dataSize = std::int64_t{layout.fileSize} - layout.headerLength;
    std::vector<DataStretch> stretches;
    std::int64_t ordered = 0;  // the data from here on lies as it is
    if (isStoredInMgdLockRomOrder(layout, cartridge)) {
        const int count = layout.blockCount;
        stretches.reserve(static_cast<std::size_t>(count) + 1);
        for (int block = 0; block < count; ++block) {
            const std::int64_t stored =
                std::int64_t{sourceBlockOf(BlockSequence::pairsFromHalves, count, block)} * blockSize;
            stretches.push_back({&file, layout.headerLength + stored, blockSize, stored});
        }
        ordered = std::int64_t{count} * blockSize;
    }
    if (ordered < dataSize) {
        stretches.push_back({&file, layout.headerLength + ordered, dataSize - ordered, ordered});
    }
    return stretches;
}

Status hashStretches(std::span<const DataStretch> stretches, std::span<std::uint8_t> buffer,
                     CartridgeIdentity& identity)
{
    identity = CartridgeIdentity{};
    for (const DataStretch& stretch : stretches) {
        identity.size += stretch.length;
    }
    Hashes hashes;
    if (!startHashes(hashes)) {
        return refusal({}, "the crypto library could not start a digest");
    }
    DataScan scan = startDataScan(identity.size);
    std::vector<StretchCrc> crcs;
    crcs.reserve(stretches.size());
    std::int64_t cartridgeAt = 0;
    for (const DataStretch& stretch : stretches) {
        std::uint32_t crc = crcOfPiece(0, {});
        for (std::int64_t at = 0; at < stretch.length;) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(stretch.length - at, std::ssize(buffer)));
            if (Status read = readAt(*stretch.file, stretch.offset + at, buffer.first(want)); !read) {
                return measuredReadFailure(std::move(read));
            }
            if (!takeBytes(hashes, scan, crc, cartridgeAt + at, buffer.first(want))) {
                return refusal({}, "the crypto library could not compute a digest");
            }
            at += static_cast<std::int64_t>(want);
        }
        crcs.push_back({stretch.storedAt, stretch.length, crc});
        cartridgeAt += stretch.length;
    }
    if (!finishHashes(hashes, identity)) {
        return refusal({}, "the crypto library could not finish a digest");
    }
    identity.crc32 = joinCrcs(crcs);
    std::stable_sort(crcs.begin(), crcs.end(),
                     [](const StretchCrc& a, const StretchCrc& b) { return a.storedAt < b.storedAt; });
    identity.storedCrc32 = joinCrcs(crcs);
    identity.computedChecksum = consoleChecksum(scan);
    return {};
}

}  // namespace ctlx
