#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <system_error>
#include <thread>

#include "catalog/catalog.h"
#include "catalog/catalog_internal.h"
#include "platform/file_io.h"
#include "platform/heap.h"
#include "platform/names.h"
#include "platform/path_pieces.h"

namespace ctlx {
namespace {

// Files open at once: the analysis of a batch runs first, then the passes over its data in
// parallel, then its lines go out, so that memory and descriptors stay flat however many are named.
// Within the process's limit of open files, with room for the standard streams, the dump lists and
// the parts of a set (a set is opened whole while it is looked at).
constexpr std::size_t largestBatch = 256;
constexpr std::size_t descriptorsKept = 16;

std::size_t batchSizeFor(std::size_t lists)
{
    const std::size_t allowed = openFilesAllowed();
    const std::size_t kept = descriptorsKept + lists;
    return std::clamp<std::size_t>(allowed > kept ? (allowed - kept) / 2 : 1, 1, largestBatch);
}
constexpr unsigned largestWorkerCount = 16;
constexpr std::size_t readBufferSize = 256 * 1024;

struct CatalogJob {
    CatalogEntry entry;
    FileHandle source;
    bool hashed = false;  // a set, hashed as it was looked at
};

// Below two whole blocks of data the high position's 32 bytes lie past the end: the low reading is
// the only one, as when it stands alone.
constexpr std::int32_t internalHeaderLength = 32;
constexpr std::int32_t highReadingEnd = highHeaderOffset + internalHeaderLength;

Status selectOnlyLowHeader(FileHandle& source, const ImageLayout& layout, CartridgeInfo& info)
{
    HeaderCandidate low;
    if (Status status = readCandidate(source, layout.headerLength + lowHeaderOffset, low); !status.ok()) {
        return status;
    }
    const HeaderChoice choice = chooseHeader(low, std::nullopt);
    scoreCandidate(low);
    info.reading = std::move(low);
    info.scoreLow = choice.scoreLow;
    info.scoreHigh = choice.scoreHigh;
    info.confidence = choice.confidence;
    return {};
}

// The analysis of the information report on one file, opened read-only; every reading stays as it
// is in the file (no card name is written).
Status analyseFile(CatalogJob& job)
{
    CatalogEntry& entry = job.entry;
    // Each image starts from an empty arena, as a run of its own would.
    resetHeap();
    if (Status opened = openRegularForReading(job.source, entry.file); !opened) {
        return withoutName(std::move(opened));
    }
    ImageReading reading;
    if (Status read = readImage(job.source, reading); !read) {
        return read;
    }
    entry.layout = reading.layout;
    entry.cartridge = std::move(reading.cartridge);
    entry.stored = std::move(reading.stored);
    entry.copierHeader = copierHeaderKindOf(
        entry.layout.copierHeader.first(static_cast<std::size_t>(entry.layout.headerLength)), entry.layout.isSwcFamily);
    {
        CartridgeSet set;
        const Result<SetLookup> found = identifySet(entry.file, job.source, reading, LonePart::isAnImage, set);
        Status status = found.status();
        if (found && *found == SetLookup::set) {
            // The cartridge is the set's: the first part's header, the data of every part.
            entry.layout = set.joined;
            entry.cartridge = set.first.cartridge;
            entry.stored = set.first.stored;
            entry.copierHeader = copierHeaderKindOf(
                set.first.layout.copierHeader.first(static_cast<std::size_t>(set.first.layout.headerLength)),
                set.first.layout.isSwcFamily);
            entry.parts = set.parts;
            std::vector<std::uint8_t> buffer(readBufferSize);
            status = hashStretches(setStretches(set), buffer, entry.identity);
            job.hashed = true;
        }
        closeCartridgeSet(set);
        if (!status) {
            return status;
        }
    }
    // The File Name line shows the name as the report's command line holds it: upper case, without
    // its directory.
    const PathPieces pieces = splitPath(upperCased(entry.file));
    ReportRequest request;
    request.sourceName = pieces.name;
    request.sourceExt = pieces.ext;
    entry.shown = describeReport(request, entry.layout, entry.cartridge);
    // The copier header lies in the heap, which the next file's analysis takes back: nothing may
    // read it after this.
    entry.layout.copierHeader = {};
    return {};
}

// The entry's error is the failure as its JSON line tells it. No pass reads the file after it.
void refuse(CatalogJob& job, const Status& failure)
{
    job.entry.error = failure.message();
    letGo(job.source);
}

// One pass over the cartridge data. Runs on a worker: it touches no state of the platform layer
// but the file it reads.
void scanFile(CatalogJob& job, std::span<std::uint8_t> buffer)
{
    CatalogEntry& entry = job.entry;
    const std::vector<DataStretch> stretches = cartridgeStretches(job.source, entry.layout, entry.cartridge);
    entry.error = hashStretches(stretches, buffer, entry.identity).message();
}

void scanBatch(std::span<CatalogJob> jobs)
{
    std::vector<CatalogJob*> pending;
    for (CatalogJob& job : jobs) {
        if (job.entry.error.empty() && !job.hashed) {
            pending.push_back(&job);
        }
    }
    if (pending.empty()) {
        return;
    }
    // The largest first, so that no worker is left with a large one at the end while the others wait.
    std::stable_sort(pending.begin(), pending.end(), [](const CatalogJob* a, const CatalogJob* b) {
        return a->entry.layout.fileSize > b->entry.layout.fileSize;
    });
    const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    const auto workers = static_cast<unsigned>(
        std::min<std::size_t>({pending.size(), static_cast<std::size_t>(std::min(cores, largestWorkerCount))}));
    std::atomic<std::size_t> next{0};
    auto work = [&pending, &next] {
        std::vector<std::uint8_t> buffer(readBufferSize);
        for (std::size_t i = next++; i < pending.size(); i = next++) {
            scanFile(*pending[i], buffer);
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // no more threads to be had: those running, and this one, do the rest
        }
    }
    work();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

bool writeLine(const std::string& line)
{
    return std::fwrite(line.data(), 1, line.size(), stdout) == line.size() && std::fputc('\n', stdout) != EOF;
}

// The lists are read while the first images are: each opened here, then read and parsed on a
// thread of their own, so that a run over a collection does not wait for them first.
struct ListLoading {
    std::vector<OpenDumpList> opened;
    std::vector<Status> failures;  // one a list given, done for a list read
    std::vector<DumpList> parsed;
    std::thread reader;
};

void readLists(ListLoading& loading)
{
    for (std::size_t i = 0; i < loading.opened.size(); ++i) {
        if (loading.failures[i]) {
            loading.failures[i] = readDumpList(loading.opened[i], loading.parsed[i]);
        }
    }
}

void startListLoading(const std::vector<std::string>& files, ListLoading& loading)
{
    loading.opened.resize(files.size());
    loading.failures.resize(files.size());
    loading.parsed.resize(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        loading.failures[i] = openDumpList(files[i], loading.opened[i]);
    }
    if (files.empty()) {
        return;
    }
    try {
        loading.reader = std::thread(readLists, std::ref(loading));
    } catch (const std::system_error&) {
        readLists(loading);  // no thread to be had: read them now
    }
}

// The lists read, and a line for each that could not be; false when one could not.
bool finishListLoading(ListLoading& loading, std::vector<DumpList>& lists, bool& written)
{
    if (loading.reader.joinable()) {
        loading.reader.join();
    }
    bool allRead = true;
    for (std::size_t i = 0; i < loading.opened.size(); ++i) {
        letGo(loading.opened[i].handle);
        if (!loading.failures[i]) {
            allRead = false;
            written = written && writeLine(listErrorLine(loading.opened[i].file, loading.failures[i].message()));
            continue;
        }
        lists.push_back(std::move(loading.parsed[i]));
    }
    return allRead;
}

}  // namespace

Status readImage(FileHandle& source, ImageReading& reading)
{
    const Result<std::int64_t> measured = measureFile(source);
    if (!measured) {
        return withoutName(measured.status());
    }
    const std::int64_t size = *measured;
    if (size > largestImageSize) {
        return refusal({}, "the file is 1 GiB or larger, too large for a cartridge image");
    }
    if (size < blockSize) {
        return refusal({}, "the file is smaller than 32 KiB (32768 bytes), too small for a cartridge image");
    }
    ImageLayout& layout = reading.layout;
    measureImage(static_cast<std::int32_t>(size), layout);
    Status status = readCopierHeader(source, layout);
    if (status.ok()) {
        status = layout.fileSize - layout.headerLength < highReadingEnd
                     ? selectOnlyLowHeader(source, layout, reading.cartridge)
                     : selectHeader(source, layout, CardNameWrite{}, Language::english, reading.cartridge);
    }
    if (status.ok()) {
        status = readCandidate(source, reading.cartridge.reading.position, reading.stored);
    }
    if (!status) {
        return withoutName(std::move(status));
    }
    decideMultiFile(layout, reading.cartridge);
    // The parts of a set are whole Mbit, and an image below 1 Mbit claims more than it holds for
    // any size code of a real cartridge: only the SWC header's own word makes it a part.
    if (layout.sizeMbit == 0 && !layout.isSwcFamily) {
        layout.multiFile = false;
    }
    return {};
}

std::optional<CatalogRequest> parseCatalogWords(const std::vector<std::string>& words)
{
    CatalogRequest request;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (upperCased(words[i]) == upperCased(dumpListWord)) {
            if (i + 1 == words.size()) {
                return std::nullopt;
            }
            request.lists.push_back(words[++i]);
            continue;
        }
        request.files.push_back(words[i]);
    }
    if (request.files.empty()) {
        return std::nullopt;
    }
    return request;
}

int runCatalog(const CatalogRequest& request)
{
    const std::vector<std::string>& files = request.files;
    keepTypedSpellings(files);
    int status = 0;
    bool written = true;
    const bool listsAsked = !request.lists.empty();
    ListLoading loading;
    startListLoading(request.lists, loading);
    std::vector<DumpList> lists;
    DumpIndexHandle index;
    CatalogSummary summary;
    const std::size_t batchSize = batchSizeFor(request.lists.size());
    for (std::size_t first = 0; first < files.size(); first += batchSize) {
        const std::size_t count = std::min(batchSize, files.size() - first);
        std::vector<CatalogJob> jobs(count);
        for (std::size_t i = 0; i < count; ++i) {
            jobs[i].entry.file = files[first + i];
            jobs[i].entry.listsAsked = listsAsked;
            if (const Status analysed = analyseFile(jobs[i]); !analysed) {
                refuse(jobs[i], analysed);
            }
        }
        scanBatch(jobs);
        if (!index) {
            // The lists' error lines come before the first image's.
            if (!finishListLoading(loading, lists, written)) {
                status = 1;
            }
            index = indexDumpLists(lists);
        }
        for (CatalogJob& job : jobs) {
            letGo(job.source);
            if (!job.entry.error.empty()) {
                status = 1;
            } else if (listsAsked) {
                job.entry.match = matchIdentity(*index, job.entry.identity);
            }
            ++summary.images;
            summary.matched += job.entry.match ? 1 : 0;
            written = written && writeLine(catalogLine(job.entry));
        }
    }
    if (listsAsked) {
        summary.unmatched = summary.images - summary.matched;
        for (const DumpList& list : lists) {
            summary.games += static_cast<int>(list.games.size());
        }
        summary.missing = unmatchedGames(*index);
        written = written && writeLine(summaryLine(summary));
    }
    if (!written || std::fflush(stdout) != 0) {
        const int error = errno;
        std::fprintf(stderr, "ctlx: write error: %s\n", std::strerror(error));
        return 1;
    }
    return status;
}

}  // namespace ctlx
