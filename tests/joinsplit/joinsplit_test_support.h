// Shared set-up of the joinsplit tests: a fresh run environment, a drive letter mapped onto the
// scratch directory (so that part names stay short enough to read on the screen), the layout of a
// first part as the analysis would leave it, and screen rows as text.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/keyboard.h"
#include "platform/platform_state.h"
#include "platform/screen.h"
#include "support/image_builder.h"
#include "support/manual_clock.h"
#include "support/scripted_keys.h"

namespace ctlx::testing {

// The row on which the tests start a join or split, as if the report stood above it.
constexpr int startRow = 10;

inline void resetRunEnvironment()
{
    resetPlatformState();
    useManualClock();
    useScriptedKeys();
    moveCursor(3, startRow);
}

// CTLX_DRIVE_<letter> points at the directory for the life of the object.
class DriveMapping {
public:
    DriveMapping(char letter, const std::filesystem::path& directory) : variable_(std::string("CTLX_DRIVE_") + letter)
    {
        setenv(variable_.c_str(), directory.c_str(), 1);
    }
    ~DriveMapping() { unsetenv(variable_.c_str()); }
    DriveMapping(const DriveMapping&) = delete;
    DriveMapping& operator=(const DriveMapping&) = delete;

private:
    std::string variable_;
};

// The geometry, copier header and family of a file, as measuring and analysis leave them.
inline ImageLayout layoutOf(const std::vector<std::uint8_t>& file, CopierFamily family, bool multiFile)
{
    ImageLayout layout;
    measureImage(static_cast<std::int32_t>(file.size()), layout);
    const auto headerLength = static_cast<std::size_t>(layout.headerLength);
    layout.copierHeader = heapAllocate(std::max(headerLength, copierHeaderSize));
    std::copy_n(file.begin(), headerLength, layout.copierHeader.begin());
    layout.isSwcFamily = family == CopierFamily::swc;
    layout.multiFile = multiFile;
    return layout;
}

// The 80 character bytes of a screen row, trailing blanks removed.
inline std::string rowText(int row)
{
    std::string text;
    for (int column = 1; column <= screenColumns; ++column) {
        text += static_cast<char>(cellCharacter(column, row));
    }
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

// Columns first..last of a row, exactly.
inline std::string rowSlice(int row, int first, int last)
{
    std::string text;
    for (int column = first; column <= last; ++column) {
        text += static_cast<char>(cellCharacter(column, row));
    }
    return text;
}

inline int countPauses(int milliseconds)
{
    const auto& pauses = clockState().pausesMs;
    return static_cast<int>(std::count(pauses.begin(), pauses.end(), milliseconds));
}

inline std::vector<std::uint8_t> concatenated(const std::vector<std::vector<std::uint8_t>>& pieces)
{
    std::vector<std::uint8_t> all;
    for (const auto& piece : pieces) {
        all.insert(all.end(), piece.begin(), piece.end());
    }
    return all;
}

inline std::vector<std::uint8_t> sliceOf(const std::vector<std::uint8_t>& bytes, std::size_t offset, std::size_t count)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(offset + count)};
}

}  // namespace ctlx::testing
