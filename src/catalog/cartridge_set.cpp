// A part of a multi-part set stands for the whole cartridge: the set is found by the join's own
// rules, by reading only (no disk is asked for, nothing is written), from whichever part is named.
#include <algorithm>

#include "catalog/catalog.h"
#include "image/block_copy.h"
#include "joinsplit/joinsplit.h"
#include "platform/file_io.h"
#include "platform/names.h"
#include "platform/path_pieces.h"

namespace ctlx {
namespace {

// A failure about a part, as the catalog tells it: under the name the user typed.
Status failureAbout(const std::string& name, const Status& failed)
{
    return Status(failed).named(typedSpelling(name));
}

// The names before the one given that a set could start with, nearest last: each step back while
// a file is there. A set never has more parts than a name's last character can be stepped. A look
// that fails is no absence: the set cannot be told, and the failure says why.
Result<std::vector<std::string>> earlierNames(const std::string& named, bool isSwcFamily)
{
    std::vector<std::string> names;
    PathPieces pieces = splitPath(named);
    std::string& piece = numberedPiece(pieces, isSwcFamily);
    for (int step = 0; step < 255 && stepPiece(piece, StepDirection::back); ++step) {
        const std::string name = joinPath(pieces);
        if (const Result<FileIdentity> there = identityOf(name); !there) {
            if (!isAbsence(there.failure())) {
                return failureAbout(name, there.status());
            }
            break;
        }
        names.push_back(name);
    }
    std::reverse(names.begin(), names.end());
    return names;
}

// A refused set reached the named file unless it was refused at a part before it: parts step in
// one last character, with no carry, so their order is that character's.
bool refusalReaches(const SetSurvey& survey, const std::string& named, bool isSwcFamily)
{
    if (survey.refusedPart.empty()) {
        return true;
    }
    PathPieces refused = splitPath(upperCased(survey.refusedPart));
    PathPieces own = splitPath(upperCased(named));
    const std::string& a = numberedPiece(refused, isSwcFamily);
    const std::string& b = numberedPiece(own, isSwcFamily);
    return a.empty() || b.empty() || static_cast<unsigned char>(a.back()) >= static_cast<unsigned char>(b.back());
}

// The parts the survey found, opened; the first is the one given, already open.
Status openParts(const SetSurvey& survey, FileHandle& first, CartridgeSet& set)
{
    set.files.clear();
    set.files.push_back(first);
    first.descriptor = -1;  // the set holds it now
    for (std::size_t i = 1; i < survey.parts.size(); ++i) {
        FileHandle part;
        if (Status opened = openRegularForReading(part, survey.parts[i].name); !opened) {
            return failureAbout(survey.parts[i].name, opened);
        }
        set.files.push_back(part);
    }
    return {};
}

// The set the named file is a part of: the earliest name before it whose image is the first part of
// a set that takes the named file in (so that the set's internal header is the one read: a later
// MGD part's own reading is of its data, no header), else the named file itself when its own
// analysis makes it the first part of a set. A set refused is the named file's answer only when
// that file is itself a part by its own analysis: an image beside a set that is not whole is still
// an image.
Result<SetLookup> findSet(const std::string& named, FileHandle& namedFile, const ImageReading& namedReading,
                          LonePart lonePart, CartridgeSet& set)
{
    const bool namedIsPart = namedReading.layout.multiFile;
    const Result<std::vector<std::string>> candidates = earlierNames(named, namedReading.layout.isSwcFamily);
    if (!candidates) {
        return candidates.status();
    }
    for (const std::string& candidate : *candidates) {
        // A file there that cannot be read may be the set's first part: it is not passed over.
        FileHandle first;
        if (Status opened = openRegularForReading(first, candidate); !opened) {
            return failureAbout(candidate, opened);
        }
        const Result<std::int64_t> size = measureFile(first);
        if (size && (*size < blockSize || *size > largestImageSize)) {
            letGo(first);
            continue;  // no image at all, so no set's first part
        }
        ImageReading reading;
        if (const Status read = size ? readImage(first, reading) : size.status(); !read) {
            letGo(first);
            return failureAbout(candidate, read);
        }
        if (!reading.layout.multiFile || reading.layout.isSwcFamily != namedReading.layout.isSwcFamily) {
            letGo(first);
            continue;
        }
        const SetSurvey survey = surveySet(candidate, reading.layout, reading.cartridge.reading.romSizeCode);
        if (!survey.status) {
            letGo(first);
            if (survey.status.kind() == FailureKind::setRefused && !namedIsPart &&
                !refusalReaches(survey, named, reading.layout.isSwcFamily)) {
                break;
            }
            return survey.status;  // the set the named part belongs to, as /J on its first part refuses it
        }
        set.first = std::move(reading);
        if (Status opened = openParts(survey, first, set); !opened) {
            return opened;
        }
        const Result<FileIdentity> namedIdentity = identityOf(namedFile);
        if (!namedIdentity) {
            return failureAbout(named, namedIdentity.status());
        }
        bool namedInSet = false;
        for (const FileHandle& part : set.files) {
            const Result<FileIdentity> identity = identityOf(part);
            if (!identity) {
                return failureAbout(part.name, identity.status());
            }
            namedInSet = namedInSet || *identity == *namedIdentity;
        }
        if (namedInSet) {
            set.survey = survey;
            return SetLookup::set;
        }
        closeCartridgeSet(set);  // a set that ends before the named file: not its set
        break;
    }
    if (!namedIsPart) {
        return SetLookup::single;
    }
    const SetSurvey survey = surveySet(named, namedReading.layout, namedReading.cartridge.reading.romSizeCode);
    // No set starts with it where it cannot be a first part (a header of another copier before
    // whole blocks, whose bytes happen to hold the more-parts bit), nor, when the caller takes a
    // lone part for an image, where no second part is there (an image that claims more than it
    // holds, as homebrew and test images do). It is the image it is, as the analysis read it.
    if (survey.status.kind() == FailureKind::setRefused &&
        (survey.refusedPart == named || (survey.noSecondPart && lonePart == LonePart::isAnImage))) {
        return SetLookup::single;
    }
    if (!survey.status) {
        return survey.status;
    }
    set.first = namedReading;
    FileHandle own;
    if (Status opened = openRegularForReading(own, named); !opened) {
        return failureAbout(named, opened);
    }
    set.survey = survey;
    if (Status opened = openParts(survey, own, set); !opened) {
        return opened;
    }
    return SetLookup::set;
}

}  // namespace

Result<SetLookup> identifySet(const std::string& named, FileHandle& namedFile, const ImageReading& namedReading,
                              LonePart lonePart, CartridgeSet& set)
{
    closeCartridgeSet(set);
    const Result<SetLookup> found = findSet(named, namedFile, namedReading, lonePart, set);
    if (!found || *found != SetLookup::set) {
        closeCartridgeSet(set);
        return found;
    }
    // The joined image as the join measures it: the first part's header length, the data of all.
    std::int64_t data = 0;
    for (const SetPart& part : set.survey.parts) {
        data += part.bytes;
        set.parts.push_back(typedSpelling(part.name));
    }
    set.joined = set.first.layout;
    const std::int32_t headerLength = set.joined.headerLength;
    measureImage(static_cast<std::int32_t>(headerLength + data), set.joined);
    set.joined.headerLength = headerLength;
    set.joined.multiFile = true;
    return SetLookup::set;
}

void closeCartridgeSet(CartridgeSet& set)
{
    for (FileHandle& file : set.files) {
        letGo(file);
    }
    set.files.clear();
    set.parts.clear();
    set.survey = {};
}

std::vector<DataStretch> setStretches(const CartridgeSet& set)
{
    // Where each part's data lie in the joined data, as the join appends them.
    struct Segment {
        const FileHandle* file;
        std::int64_t offset;
        std::int64_t bytes;
        std::int64_t joinedAt;
    };
    std::vector<Segment> segments;
    std::int64_t joinedAt = 0;
    for (std::size_t i = 0; i < set.survey.parts.size(); ++i) {
        const SetPart& part = set.survey.parts[i];
        segments.push_back({&set.files[i], part.offset, part.bytes, joinedAt});
        joinedAt += part.bytes;
    }
    std::vector<DataStretch> stretches;
    // A stretch of the joined data, as the pieces of the parts it lies in.
    auto add = [&](std::int64_t at, std::int64_t length) {
        for (const Segment& segment : segments) {
            const std::int64_t from = std::max(at, segment.joinedAt);
            const std::int64_t to = std::min(at + length, segment.joinedAt + segment.bytes);
            if (from < to) {
                stretches.push_back({segment.file, segment.offset + (from - segment.joinedAt), to - from, from});
            }
        }
    };
    std::int64_t ordered = 0;
    if (isStoredInMgdLockRomOrder(set.joined, set.first.cartridge)) {
        const int count = set.joined.blockCount;
        for (int block = 0; block < count; ++block) {
            add(std::int64_t{sourceBlockOf(BlockSequence::pairsFromHalves, count, block)} * blockSize, blockSize);
        }
        ordered = std::int64_t{count} * blockSize;
    }
    if (ordered < joinedAt) {
        add(ordered, joinedAt - ordered);
    }
    return stretches;
}

}  // namespace ctlx
