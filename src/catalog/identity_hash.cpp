#include <openssl/err.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "catalog/catalog.h"
#include "image/block_copy.h"

namespace ctlx {
namespace {

// Fetched once: a digest fetched for every file would take the library's lock each time, and the
// workers would wait on one another there.
struct FetchedDigests {
    EVP_MD* md5 = nullptr;
    EVP_MD* sha1 = nullptr;
    EVP_MD* sha256 = nullptr;
};
FetchedDigests fetched;

struct ContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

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

std::string libraryFailure(const char* what)
{
    const unsigned long code = ERR_get_error();
    char text[256] = {};
    if (code != 0) {
        ERR_error_string_n(code, text, sizeof text);
    }
    return std::string("the crypto library could not ") + what + (code != 0 ? std::string(": ") + text : "");
}

struct Hashes {
    Context md5{EVP_MD_CTX_new()};
    Context sha1{EVP_MD_CTX_new()};
    Context sha256{EVP_MD_CTX_new()};
};

bool startHashes(Hashes& hashes)
{
    return hashes.md5 && hashes.sha1 && hashes.sha256 && EVP_DigestInit_ex2(hashes.md5.get(), fetched.md5, nullptr) == 1 &&
           EVP_DigestInit_ex2(hashes.sha1.get(), fetched.sha1, nullptr) == 1 &&
           EVP_DigestInit_ex2(hashes.sha256.get(), fetched.sha256, nullptr) == 1;
}

bool addToHashes(Hashes& hashes, std::span<const std::uint8_t> bytes)
{
    return EVP_DigestUpdate(hashes.md5.get(), bytes.data(), bytes.size()) == 1 &&
           EVP_DigestUpdate(hashes.sha1.get(), bytes.data(), bytes.size()) == 1 &&
           EVP_DigestUpdate(hashes.sha256.get(), bytes.data(), bytes.size()) == 1;
}

template <std::size_t length>
bool finishHash(EVP_MD_CTX* context, std::array<std::uint8_t, length>& into)
{
    unsigned int written = 0;
    return EVP_DigestFinal_ex(context, into.data(), &written) == 1 && written == length;
}

bool finishHashes(Hashes& hashes, CartridgeIdentity& identity)
{
    return finishHash(hashes.md5.get(), identity.md5) && finishHash(hashes.sha1.get(), identity.sha1) &&
           finishHash(hashes.sha256.get(), identity.sha256);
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

bool prepareHashing(std::string& failure)
{
    if (fetched.md5 == nullptr) {
        fetched.md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
        fetched.sha1 = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        fetched.sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    }
    if (fetched.md5 == nullptr || fetched.sha1 == nullptr || fetched.sha256 == nullptr) {
        failure = libraryFailure("give the MD5, SHA-1 and SHA-256 digests");
        return false;
    }
    return true;
}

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
            const std::int64_t stored = std::int64_t{sourceBlockOf(BlockSequence::pairsFromHalves, count, block)} * blockSize;
            stretches.push_back({&file, layout.headerLength + stored, blockSize, stored});
        }
        ordered = std::int64_t{count} * blockSize;
    }
    if (ordered < dataSize) {
        stretches.push_back({&file, layout.headerLength + ordered, dataSize - ordered, ordered});
    }
    return stretches;
}

std::string hashStretches(std::span<const DataStretch> stretches, std::span<std::uint8_t> buffer,
                          CartridgeIdentity& identity)
{
    identity = CartridgeIdentity{};
    for (const DataStretch& stretch : stretches) {
        identity.size += stretch.length;
    }
    Hashes hashes;
    if (!startHashes(hashes)) {
        return libraryFailure("start a digest");
    }
    DataScan scan = startDataScan(identity.size);
    std::vector<StretchCrc> crcs;
    crcs.reserve(stretches.size());
    std::int64_t cartridgeAt = 0;
    for (const DataStretch& stretch : stretches) {
        std::uint32_t crc = crcOfPiece(0, {});
        for (std::int64_t at = 0; at < stretch.length;) {
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(stretch.length - at, std::ssize(buffer)));
            const ReadAtResult read = readAt(*stretch.file, stretch.offset + at, buffer.first(want));
            if (read.error != 0) {
                return errorText(read.error);
            }
            if (read.count == 0) {
                return "the file ended before the size it had when it was measured";
            }
            if (!takeBytes(hashes, scan, crc, cartridgeAt + at, buffer.first(static_cast<std::size_t>(read.count)))) {
                return libraryFailure("compute a digest");
            }
            at += read.count;
        }
        crcs.push_back({stretch.storedAt, stretch.length, crc});
        cartridgeAt += stretch.length;
    }
    if (!finishHashes(hashes, identity)) {
        return libraryFailure("finish a digest");
    }
    identity.crc32 = joinCrcs(crcs);
    std::stable_sort(crcs.begin(), crcs.end(),
                     [](const StretchCrc& a, const StretchCrc& b) { return a.storedAt < b.storedAt; });
    identity.storedCrc32 = joinCrcs(crcs);
    identity.computedChecksum = consoleChecksum(scan);
    return {};
}

}  // namespace ctlx
