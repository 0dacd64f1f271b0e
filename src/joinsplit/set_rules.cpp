// What makes a set whole, for the join and for a look at a set that only reads it: the rules live
// here once, so a set that one of them takes the other takes too.
#include "joinsplit/joinsplit.h"

#include <array>
#include <vector>

#include "image/copier_header.h"
#include "platform/file_io.h"
#include "platform/file_sets.h"
#include "platform/names.h"
#include "platform/path_pieces.h"

namespace ctlx {

std::string mbitText(std::int64_t bytes)
{
    // Whole blocks are quarters of an Mbit.
    const std::int64_t quarters = bytes / blockSize;
    std::string text = std::to_string(quarters / blocksPerMbit);
    static constexpr std::array<const char*, 4> fractions{"", ".25", ".5", ".75"};
    return text + fractions[static_cast<std::size_t>(quarters % blocksPerMbit)];
}

std::int64_t firstPartData(const ImageLayout& layout)
{
    return std::int64_t{static_cast<std::uint16_t>(layout.sizeMbit)} * mbitSize;
}

std::string firstPartRefusal(const ImageLayout& layout)
{
    if (!layout.isSwcFamily && layout.headerLength != 0) {
        return "does not hold a whole number of 32 KiB blocks";
    }
    if (tailBlockCount(layout) != 0) {
        return "holds blocks past its last whole Mbit, yet more parts follow it";
    }
    return {};
}

std::string partShapeRefusal(const ImageLayout& layout, std::int64_t size, std::int32_t baseOffset)
{
    const std::int64_t data = size - baseOffset;
    if (data < 0 || data % blockSize != 0) {
        return std::string("does not hold a whole number of 32 KiB blocks") +
               (layout.isSwcFamily ? " after its copier header" : "") + " (" + std::to_string(size) + " bytes)";
    }
    if (data / mbitSize > firstPartData(layout) / mbitSize) {
        return "larger than the first part (" + mbitText(data) + " Mbit, the first " + mbitText(firstPartData(layout)) +
               " Mbit)";
    }
    return {};
}

std::string swcPartHeaderRefusal(const ImageLayout& layout, std::span<const std::uint8_t> header, std::int64_t data)
{
    if (header.size() <= copier::sizeUnitsHighAt) {
        return {};
    }
    const std::int64_t units = header[copier::sizeUnitsLowAt] | (header[copier::sizeUnitsHighAt] << 8);
    const std::int64_t given = units * (mbitSize / copier::unitsPerMbit);
    if (data < given) {
        return "holds " + std::to_string(data) + " bytes of data, its copier header gives " + std::to_string(given);
    }
    if (data != firstPartData(layout) && copier::saysMorePartsFollow(header)) {
        return "holds " + mbitText(data) + " Mbit, not the " + mbitText(firstPartData(layout)) +
               " Mbit of the first part, yet its header says more parts follow";
    }
    return {};
}

std::string unevenPartRefusal(const ImageLayout& layout)
{
    return "holds other than the first part's " + mbitText(firstPartData(layout)) +
           " Mbit, yet another part follows it";
}

std::string joinedSizeRefusal(std::int64_t joinedData, std::uint8_t romSizeCode)
{
    const std::int64_t denoted = denotedRomBytes(romSizeCode);
    if (denoted == 0 || joinedData * 2 > denoted) {
        return {};
    }
    return "the joined set holds " + mbitText(joinedData) + " Mbit of the " + mbitText(denoted) +
           " Mbit that its internal header gives";
}

bool holdsDenotedSize(std::int64_t joinedData, std::uint8_t romSizeCode)
{
    const std::int64_t denoted = denotedRomBytes(romSizeCode);
    return denoted != 0 && joinedData >= denoted;
}

namespace {

struct Survey {
    const ImageLayout& layout;
    std::uint8_t romSizeCode;
    PathPieces pieces;
    SetSurvey result{};
    std::vector<FileIdentity> seen{};
    std::int64_t joinedData = 0;
    bool unevenPart = false;  // the part just taken holds other than the first: it must be the last
};

// Reading or looking at a part failed: the set cannot be told, which is no refusal of it.
void fail(Survey& survey, const std::string& name, const Status& failed)
{
    survey.result.parts.clear();
    survey.result.status = Status(failed).named(typedSpelling(name));
    survey.result.refusedPart = name;
}

void refuse(Survey& survey, const std::string& name, std::string reason)
{
    survey.result.parts.clear();
    survey.result.status = refusal(typedSpelling(name), std::move(reason), FailureKind::setRefused);
    survey.result.refusedPart = name;
}

// The next name; false when it cannot be formed, which ends a set (MGD family) or leaves it short.
bool stepToNext(Survey& survey, std::string& name)
{
    if (!stepPiece(numberedPiece(survey.pieces, survey.layout.isSwcFamily), StepDirection::forward)) {
        return false;
    }
    name = joinPath(survey.pieces);
    return true;
}

enum class Taken { part, lastPart, refused };

// One later part, opened read-only: admitted by the join's rules, its data noted.
Taken takePart(Survey& survey, FileHandle& part, const std::string& name)
{
    const Result<FileIdentity> identity = identityOf(part);
    if (!identity) {
        fail(survey, name, identity.status());
        return Taken::refused;
    }
    const Result<bool> regular = isRegularFile(part);
    if (!regular) {
        fail(survey, name, regular.status());
        return Taken::refused;
    }
    if (!*regular) {
        refuse(survey, name, "not a regular file");
        return Taken::refused;
    }
    for (const FileIdentity& known : survey.seen) {
        if (known == *identity) {
            refuse(survey, name, "already in the set under another name");
            return Taken::refused;
        }
    }
    survey.seen.push_back(*identity);
    const Result<std::int64_t> measured = measureFile(part);
    if (!measured) {
        fail(survey, name, measured.status());
        return Taken::refused;
    }
    const std::int64_t size = *measured;
    const std::int32_t baseOffset = survey.layout.isSwcFamily ? survey.layout.headerLength : 0;
    if (const std::string why = partShapeRefusal(survey.layout, size, baseOffset); !why.empty()) {
        refuse(survey, name, why);
        return Taken::refused;
    }
    const std::int64_t data = size - baseOffset;
    bool last = false;
    if (survey.layout.isSwcFamily) {
        std::vector<std::uint8_t> header(static_cast<std::size_t>(survey.layout.headerLength));
        if (Status read = readAt(part, 0, header); !read) {
            fail(survey, name, read);
            return Taken::refused;
        }
        if (const std::string why = swcPartHeaderRefusal(survey.layout, header, data); !why.empty()) {
            refuse(survey, name, why);
            return Taken::refused;
        }
        last = !copier::saysMorePartsFollow(header);
    } else {
        survey.unevenPart = data != firstPartData(survey.layout);
    }
    survey.result.parts.push_back({name, baseOffset, data});
    survey.joinedData += data;
    return last ? Taken::lastPart : Taken::part;
}

}  // namespace

SetSurvey surveySet(const std::string& firstPart, const ImageLayout& layout, std::uint8_t romSizeCode)
{
    Survey survey{layout, romSizeCode, splitPath(firstPart)};
    if (const std::string why = firstPartRefusal(layout); !why.empty()) {
        refuse(survey, firstPart, why);
        return survey.result;
    }
    if (layout.isSwcFamily && survey.pieces.ext.empty()) {
        survey.pieces.ext = ". ";  // as the join looks for the part after a name without extension
    }
    {
        FileHandle first;
        if (Status opened = openRegularForReading(first, firstPart); !opened) {
            fail(survey, firstPart, opened);
            return survey.result;
        }
        const Result<FileIdentity> identity = identityOf(first);
        letGo(first);
        if (!identity) {
            fail(survey, firstPart, identity.status());
            return survey.result;
        }
        survey.seen.push_back(*identity);
    }
    const std::int32_t firstOffset = layout.isSwcFamily ? layout.headerLength : 0;
    survey.result.parts.push_back({firstPart, firstOffset, firstPartData(layout)});
    survey.joinedData = firstPartData(layout);
    std::string name;
    if (!stepToNext(survey, name)) {
        refuse(survey, firstPart, "no name can follow it, so the set has no second part");
        return survey.result;
    }
    for (;;) {
        if (!layout.isSwcFamily && holdsDenotedSize(survey.joinedData, romSizeCode)) {
            break;
        }
        FileHandle part;
        if (Status opened = openRegularForReading(part, name); !opened) {
            const bool absent = isAbsence(opened.failure());
            // The MGD family ends at the first name that is not there; a missing SWC part, or a
            // missing second part of either, leaves the set short. A part there that is no
            // regular file is refused as the join refuses it; any other failure is the system's.
            if (absent && !layout.isSwcFamily && survey.result.parts.size() > 1) {
                break;
            }
            if (absent) {
                refuse(survey, name, "not found: a part of the set is missing");
                survey.result.noSecondPart = survey.seen.size() == 1;
            } else if (opened.kind() == FailureKind::notRegular) {
                refuse(survey, name, failureText(opened.failure()));
            } else {
                fail(survey, name, opened);
            }
            return survey.result;
        }
        if (!layout.isSwcFamily && survey.unevenPart) {
            refuse(survey, survey.result.parts.back().name, unevenPartRefusal(layout));
            return survey.result;
        }
        const Taken taken = takePart(survey, part, name);
        letGo(part);
        if (taken == Taken::refused) {
            return survey.result;
        }
        if (taken == Taken::lastPart) {
            break;
        }
        if (!stepToNext(survey, name)) {
            if (layout.isSwcFamily) {
                refuse(survey, name, "its header says more parts follow, and no name can follow it");
                return survey.result;
            }
            break;
        }
    }
    if (const std::string why = joinedSizeRefusal(survey.joinedData, romSizeCode); !why.empty()) {
        refuse(survey, firstPart, why);
        survey.result.refusedPart.clear();  // every part there was taken: the set as a whole is short
    }
    return survey.result;
}

}  // namespace ctlx
