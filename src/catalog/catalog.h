// catalog: the machine-readable report over many images: for every file named, what the
// information report finds (the same analysis), the checksum of the data as the console computes
// it and the cartridge's identity (its hashes in its own block order), checked against dump lists
// when asked, one JSON object a line. It also lays out where an image's cartridge data lie in its
// own order, which the plain form copies. Draws nothing and writes into no image; the window, the
// operations and the command words are the driver's.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis.h"
#include "joinsplit/joinsplit.h"
#include "platform/failure.h"

namespace ctlx {

// The running sums of one pass over an image's data (the copier header left out), from which the
// console's checksum follows. A size that is not a power of two is mirrored as the cartridge's
// address lines do: the largest power of two, then the rest repeated until it fills as much again.
struct DataScan {
    std::int64_t dataSize = 0;
    std::int64_t mirrorBase = 0;      // the largest power of two not above dataSize
    std::uint64_t baseSum = 0;        // the bytes below mirrorBase
    std::uint64_t restSum = 0;        // the bytes from mirrorBase on
    std::uint64_t restPrefixSum = 0;  // the rest's first (mirrorBase mod its size) bytes
    std::uint32_t crc32 = 0;
};
DataScan startDataScan(std::int64_t dataSize);
// The next bytes of the data, at `offset` from its start; pieces come in order.
void scanData(DataScan& scan, std::int64_t offset, std::span<const std::uint8_t> bytes);
// The sums alone (no CRC32): the bytes at `offset` of the data, in any order of the pieces.
void sumData(DataScan& scan, std::int64_t offset, std::span<const std::uint8_t> bytes);
std::uint16_t consoleChecksum(const DataScan& scan);

// The kind of copier header, from the well-known marks of each copier's own (the SWC family's by
// the same signature as the family the report and the commands use, which this never changes).
enum class CopierHeaderKind { none, swc, fig, ufo, gd3, blank, other };
// The header is the file's first headerLength bytes.
CopierHeaderKind copierHeaderKindOf(std::span<const std::uint8_t> header, bool isSwcFamily);
const char* copierHeaderKindName(CopierHeaderKind kind);

// A stretch of the cartridge data in a file. A list of them in the cartridge's own order is the
// cartridge; storedAt is where the stretch lies in the data as the files hold them (the files of a
// set one after another, each without its copier header), for the CRC32 in the files' order.
struct DataStretch {
    const FileHandle* file = nullptr;
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int64_t storedAt = 0;
};
// The data of one image behind its copier header in the cartridge's own order: an MGD LOCK ROM
// image's whole Mbit put back in order as the conversion to the SWC family orders them (block
// n/2 + j, then block j), any whole blocks past them as they are; any other image as it lies.
std::vector<DataStretch> cartridgeStretches(const FileHandle& file, const ImageLayout& layout,
                                            const CartridgeInfo& cartridge);
// The image's blocks are stored in the MGD LOCK ROM order.
bool isStoredInMgdLockRomOrder(const ImageLayout& layout, const CartridgeInfo& cartridge);

constexpr std::size_t md5Length = 16;
constexpr std::size_t sha1Length = 20;
constexpr std::size_t sha256Length = 32;

// The identity of a cartridge: its hashes over its data in its own order, without copier header.
struct CartridgeIdentity {
    std::int64_t size = 0;
    std::uint32_t crc32 = 0;
    std::array<std::uint8_t, md5Length> md5{};
    std::array<std::uint8_t, sha1Length> sha1{};
    std::array<std::uint8_t, sha256Length> sha256{};
    std::uint32_t storedCrc32 = 0;  // of the data in the files' own order
    std::uint16_t computedChecksum = 0;
};
// One pass over the stretches in the order listed, every block read once and given to all the
// hashes, the console's checksum and the CRC32 in the files' order. Keeps no state of the platform
// layer (it may run on a worker): done, or why it failed, without a file's name (the stretches are
// one cartridge, whichever file they lie in).
Status hashStretches(std::span<const DataStretch> stretches, std::span<std::uint8_t> buffer,
                     CartridgeIdentity& identity);

// The analysis of the information report on an image opened read-only, nothing written into it:
// done, or why it is no image, without the file's name (the caller names the file as it tells it).
// The heap is the caller's to reset.
struct ImageReading {
    ImageLayout layout;
    CartridgeInfo cartridge;
    HeaderCandidate stored;  // the bytes of the reading that stands, before any clamping
};
Status readImage(FileHandle& source, ImageReading& reading);

// A multi-part set as one cartridge: found from any of its parts by the join's rules, reading only.
struct CartridgeSet {
    ImageReading first;  // the first part's analysis: the cartridge's internal header
    ImageLayout joined;  // the set as the one image the join makes of it
    SetSurvey survey;
    std::vector<FileHandle> files;   // the parts, open for reading, in order
    std::vector<std::string> parts;  // their names, as typed
};
// The set the named file (open, analysed as namedReading) is a part of, whichever part it is: an
// image of one file (single), the set, or the failure of a set the join would refuse (setRefused,
// naming the part) or of a part that could not be looked at (under the name typed). The named file
// stays open.
// A first part with no second part beside it: an image that claims more than it holds (the report
// over a collection takes it as it is), or a set short of its parts (a copy of it refuses it).
enum class SetLookup { single, set };
enum class LonePart { isAnImage, isRefused };
Result<SetLookup> identifySet(const std::string& named, FileHandle& namedFile, const ImageReading& namedReading,
                              LonePart lonePart, CartridgeSet& set);
void closeCartridgeSet(CartridgeSet& set);
// The set's data in the cartridge's own order, as the conversion of the joined image orders them.
std::vector<DataStretch> setStretches(const CartridgeSet& set);

// A rom of a dump list that an image matched.
struct DumpMatch {
    std::string game;
    std::string rom;
    std::string list;  // the list's file name as given
};

// One file's entry: what the analysis left, or the reason there is none.
struct CatalogEntry {
    std::string file;   // as given
    std::string error;  // empty when the image was read
    ImageLayout layout;
    CartridgeInfo cartridge;
    HeaderCandidate stored;  // the bytes of the reading that stands, before any clamping
    ReportValues shown;
    CartridgeIdentity identity;
    CopierHeaderKind copierHeader = CopierHeaderKind::none;
    bool listsAsked = false;  // dump lists were given: the object says whether it matched
    std::optional<DumpMatch> match;
    std::vector<std::string> parts;  // a set's parts, as typed; empty for an image of one file
};

// The JSON object of an entry, without the line end.
std::string catalogLine(const CatalogEntry& entry);

// The roms of dump lists (Logiqx XML, clrmamepro text), looked up by SHA-1, else by CRC32 and
// size among the roms that give no SHA-1.
struct DumpRom {
    std::string name;
    std::int64_t size = -1;  // -1: the list gives none
    std::optional<std::uint32_t> crc32;
    std::optional<std::array<std::uint8_t, sha1Length>> sha1;
};
struct DumpGame {
    std::string name;
    std::vector<DumpRom> roms;
};
struct DumpList {
    std::string file;
    std::vector<DumpGame> games;
};
// Reads a list in either form, told apart by its first character ('<' for XML) after any byte
// order mark: done, or why the list cannot be read, without the list's name (the list's error line
// gives it apart).
Status loadDumpList(const std::string& file, DumpList& list);
// The same in two steps: the list opened and measured (by the platform layer, on the thread that
// owns it), then read and parsed, which keeps no state of the layer and may run on a thread of its
// own while the images are read. The caller closes the handle.
struct OpenDumpList {
    std::string file;
    FileHandle handle;
    std::int64_t size = 0;
};
Status openDumpList(const std::string& file, OpenDumpList& opened);
Status readDumpList(OpenDumpList& opened, DumpList& list);
// The same on text in memory (tests, and what the loader reads).
Status parseDumpList(std::string_view text, DumpList& list);

// The index over every list loaded, and which games an image matched.
struct DumpIndex;
struct DumpIndexDeleter {
    void operator()(DumpIndex* index) const;
};
using DumpIndexHandle = std::unique_ptr<DumpIndex, DumpIndexDeleter>;
DumpIndexHandle indexDumpLists(const std::vector<DumpList>& lists);
std::optional<DumpMatch> matchIdentity(DumpIndex& index, const CartridgeIdentity& identity);
// The games of the lists that no image matched, in the lists' order.
std::vector<std::string> unmatchedGames(const DumpIndex& index);

struct CatalogSummary {
    int images = 0;
    int matched = 0;
    int unmatched = 0;
    int games = 0;
    std::vector<std::string> missing;
};
std::string summaryLine(const CatalogSummary& summary);
// A dump list that could not be read.
std::string listErrorLine(const std::string& file, const std::string& error);

// The first word that asks for the catalog; one or more names follow it, and dump lists each
// after the word that names one.
constexpr std::string_view catalogWord = "--json";
constexpr std::string_view dumpListWord = "--dat";

struct CatalogRequest {
    std::vector<std::string> files;
    std::vector<std::string> lists;
};
// The words after the catalog's own: nothing when they do not make a request (no image named, a
// list word without its file).
std::optional<CatalogRequest> parseCatalogWords(const std::vector<std::string>& words);

// Catalogs the files in the order given onto standard output; 0 when every image and every list
// was read, 1 when one was not or the output failed.
int runCatalog(const CatalogRequest& request);

}  // namespace ctlx
