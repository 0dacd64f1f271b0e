// Fuzz target: the image analysis on arbitrary bytes, the way a run reaches it: layout, copier
// header, both header readings and the selection (with a card name written in half the cases), the
// multi-file decision and the report text in either language.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "analysis/analysis.h"
#include "fuzz/compact_image.h"
#include "fuzz/scratch.h"
#include "platform/file_io.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "support/process_calls.h"

namespace {

// The path is built on the first call and kept for the process, so every input reuses one scratch
// directory and one file name.
std::string imagePath()
{
    static const std::string path = [] {
        return ctlx::fuzzing::makeScratchDirectory("ctlx-fuzz-analysis") + "/IMAGE.SMC";
    }();
    return path;
}

// Truncation matters because the path is reused: a shorter image must not keep the tail of a
// longer one before it.
void writeImage(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::abort();
    }
}

}  // namespace

// The data is consumed in a fixed order: one option byte, the card name, then the compact image.
// Empty data still runs, as options 0, no name bytes and a zero-filled 1 Mbit image without a
// copier header.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace ctlx;
    fuzzing::FuzzReader in({data, size});
    const std::uint8_t options = in.byte();
    const auto nameBytes = in.take(cardNameLength);
    const std::vector<std::uint8_t> image = fuzzing::expandImage(in);
    const std::string path = imagePath();
    writeImage(path, image);

    resetPlatformState();
    fuzzing::guardScratchDirectory();
    throwAtProgramEnd();
    // Bit 0 picks the language, bit 1 the card name write, bits 2 to 5 the report's request flags;
    // 0x07 gives Chinese, a name write and forceConvert.
    const Language language = (options & 0x01) != 0 ? Language::chinese : Language::english;
    // Declared outside the try block so that it can still be released after ProgramEnded has
    // unwound the analysis.
    FileHandle source;
    if (!openFile(source, path, OpenMode::readWrite)) {
        std::abort();
    }
    try {
        ImageLayout layout;
        const Result<std::int64_t> size = measureFile(source);
        if (!size) {
            std::abort();
        }
        // The narrowing cannot overflow: expandImage yields at most 8 Mbit plus 32,767 header
        // bytes.
        measureImage(static_cast<std::int32_t>(*size), layout);
        if (readCopierHeader(source, layout).ok()) {
            // Near the end of the data nameBytes may be shorter than cardNameLength; blanks fill
            // the remainder.
            std::vector<std::uint8_t> newName(cardNameLength, ' ');
            std::copy(nameBytes.begin(), nameBytes.end(), newName.begin());
            CardNameWrite cardName;
            if ((options & 0x02) != 0) {
                cardName.mode = CardNameMode::on;
                cardName.newName = newName;
            }
            CartridgeInfo info;
            Status status = selectHeader(source, layout, cardName, language, info);
            if (status.ok() && info.cardName == CardNameOutcome::written) {
                // The write's status replaces the selection's, so a failed write skips the report.
                status = writeCardName(source, info.reading, cardName);
            }
            if (status.ok()) {
                decideMultiFile(layout, info);
                ReportRequest request;
                request.language = language;
                request.forceConvert = (options & 0x04) != 0;
                request.convertRequested = (options & 0x08) != 0;
                request.joinRequested = (options & 0x10) != 0;
                request.splitRequested = (options & 0x20) != 0;
                request.sourceName = "IMAGE";
                request.sourceExt = ".SMC";
                printInformationReport(request, layout, info);
                // Confidence is a percentage; a value outside 0 to 100 counts as a finding.
                if (info.confidence < 0 || info.confidence > 100) {
                    std::abort();
                }
            }
        }
        static_cast<void>(renderTranscript());
    } catch (const ProgramEnded&) {
    }
    letGo(source);
    return 0;
}
