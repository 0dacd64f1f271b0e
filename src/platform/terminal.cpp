#include "platform/terminal.h"

#include <cstdio>
#include <cstdlib>

#include "platform/screen.h"

namespace ctlx {
namespace {
OutputMode mode = OutputMode::transcript;
}

void startPlatform() {}

OutputMode outputMode()
{
    return mode;
}

void setOutputMode(OutputMode newMode)
{
    mode = newMode;
}

void presentScreen() {}

void writeStandardOutput(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void writeStandardError(std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string renderTranscript()
{
    std::string out;
    for (int row = 1; row <= screenRows; ++row) {
        std::string line;
        for (int column = 1; column <= screenColumns; ++column) {
            const std::uint8_t c = cellCharacter(column, row);
            line += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : ' ';
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out += line + "\n";
    }
    while (out.size() >= 2 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') {
        out.pop_back();
    }
    return out == "\n" ? std::string{} : out;
}

void endProgram(int status)
{
    std::fflush(stderr);
    const std::string text = renderTranscript();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    std::exit(status);
}

void setInterruptCleanupPath(const std::string&) {}
void clearInterruptCleanupPath() {}

}  // namespace ctlx
