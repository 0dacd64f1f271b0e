#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

#include "catalog/catalog.h"
#include "platform/heap.h"

namespace ctlx {
namespace {

// Files open at once: the analysis of a batch runs first, then the passes over its data in
// parallel, then its lines go out, so that memory and descriptors stay flat however many are named.
constexpr std::size_t batchSize = 256;
constexpr unsigned largestWorkerCount = 16;
constexpr std::size_t readBufferSize = 256 * 1024;

struct CatalogJob {
    CatalogEntry entry;
    FileHandle source;
};

bool refuse(CatalogJob& job, std::string reason)
{
    job.entry.error = std::move(reason);
    closeFile(job.source);
    return false;
}

// The analysis of the information report on one file, opened read-only; every reading stays as it
// is in the file (no card name is written).
bool analyseFile(CatalogJob& job)
{
    CatalogEntry& entry = job.entry;
    // Each image starts from an empty arena, as a run of its own would.
    resetHeap();
    if (!openRegularForReading(job.source, entry.file)) {
        return refuse(job, lastErrorText());
    }
    const std::int64_t size = measureFile(job.source);
    if (size < 0) {
        return refuse(job, lastErrorText());
    }
    if (size > largestImageSize) {
        return refuse(job, "the file is 1 GiB or larger, too large for a cartridge image");
    }
    measureImage(static_cast<std::int32_t>(size), entry.layout);
    if (entry.layout.sizeMbit == 0) {
        return refuse(job, "the file is smaller than 1 Mbit (131072 bytes), too small for a cartridge image");
    }
    IoStatus status = readCopierHeader(job.source, entry.layout);
    if (status.ok) {
        status = selectHeader(job.source, entry.layout, CardNameWrite{}, Language::english, entry.cartridge);
    }
    if (status.ok) {
        status = readCandidate(job.source, entry.cartridge.reading.position, entry.stored);
    }
    if (!status.ok) {
        return refuse(job, lastErrorText());
    }
    decideMultiFile(entry.layout, entry.cartridge);
    // The File Name line shows the name as the report's command line holds it: upper case, without
    // its directory.
    const PathPieces pieces = splitPath(upperCased(entry.file));
    ReportRequest request;
    request.sourceName = pieces.name;
    request.sourceExt = pieces.ext;
    entry.shown = describeReport(request, entry.layout, entry.cartridge);
    return true;
}

// One pass over the data behind the copier header. Runs on a worker: it touches no state of the
// platform layer but the file it reads.
void scanFile(CatalogJob& job, std::span<std::uint8_t> buffer)
{
    CatalogEntry& entry = job.entry;
    const std::int64_t dataSize = entry.layout.fileSize - entry.layout.headerLength;
    DataScan scan = startDataScan(dataSize);
    for (std::int64_t at = 0; at < dataSize;) {
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(dataSize - at, std::ssize(buffer)));
        const ReadAtResult read = readAt(job.source, entry.layout.headerLength + at, buffer.first(want));
        if (read.error != 0) {
            entry.error = errorText(read.error);
            return;
        }
        if (read.count == 0) {
            entry.error = "the file ended before the size it had when it was measured";
            return;
        }
        scanData(scan, at, buffer.first(static_cast<std::size_t>(read.count)));
        at += read.count;
    }
    entry.computedChecksum = consoleChecksum(scan);
    entry.crc32 = scan.crc32;
}

void scanBatch(std::span<CatalogJob> jobs)
{
    std::vector<CatalogJob*> pending;
    for (CatalogJob& job : jobs) {
        if (job.entry.error.empty()) {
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

}  // namespace

int runCatalog(const std::vector<std::string>& files)
{
    keepTypedSpellings(files);
    int status = 0;
    bool written = true;
    for (std::size_t first = 0; first < files.size(); first += batchSize) {
        const std::size_t count = std::min(batchSize, files.size() - first);
        std::vector<CatalogJob> jobs(count);
        for (std::size_t i = 0; i < count; ++i) {
            jobs[i].entry.file = files[first + i];
            analyseFile(jobs[i]);
        }
        scanBatch(jobs);
        for (CatalogJob& job : jobs) {
            closeFile(job.source);
            if (!job.entry.error.empty()) {
                status = 1;
            }
            written = written && writeLine(catalogLine(job.entry));
        }
    }
    if (!written || std::fflush(stdout) != 0) {
        const int error = errno;
        std::fprintf(stderr, "ctlx: write error: %s\n", std::strerror(error));
        return 1;
    }
    return status;
}

}  // namespace ctlx
