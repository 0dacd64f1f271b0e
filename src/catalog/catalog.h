// catalog: the machine-readable report over many images: for every file named, what the
// information report finds (the same analysis), the checksum of the data as the console computes
// it and the CRC32 of the data, one JSON object a line. Draws nothing and writes into no image;
// the window, the operations and the command words are the driver's.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"

namespace ctlx {

// The running sums of one pass over an image's data (the copier header left out), from which the
// console's checksum follows. A size that is not a power of two is mirrored as the cartridge's
// address lines do: the largest power of two, then the rest repeated until it fills as much again.
struct DataScan {
    std::int64_t dataSize = 0;
    std::int64_t mirrorBase = 0;     // the largest power of two not above dataSize
    std::uint64_t baseSum = 0;       // the bytes below mirrorBase
    std::uint64_t restSum = 0;       // the bytes from mirrorBase on
    std::uint64_t restPrefixSum = 0; // the rest's first (mirrorBase mod its size) bytes
    std::uint32_t crc32 = 0;
};
DataScan startDataScan(std::int64_t dataSize);
// The next bytes of the data, at `offset` from its start; pieces come in order.
void scanData(DataScan& scan, std::int64_t offset, std::span<const std::uint8_t> bytes);
std::uint16_t consoleChecksum(const DataScan& scan);

// One file's entry: what the analysis left, or the reason there is none.
struct CatalogEntry {
    std::string file;   // as given
    std::string error;  // empty when the image was read
    ImageLayout layout;
    CartridgeInfo cartridge;
    HeaderCandidate stored;  // the bytes of the reading that stands, before any clamping
    ReportValues shown;
    std::uint16_t computedChecksum = 0;
    std::uint32_t crc32 = 0;
};

// The JSON object of an entry, without the line end.
std::string catalogLine(const CatalogEntry& entry);

// The first word that asks for the catalog; one or more names follow it.
constexpr std::string_view catalogWord = "--json";

// Catalogs the files in the order given onto standard output; 0 when every image was read, 1
// when one was not or the output failed.
int runCatalog(const std::vector<std::string>& files);

}  // namespace ctlx
