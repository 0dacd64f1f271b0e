#include "support/image_builder.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace ctlx::testing {
namespace {

constexpr std::size_t blockBytes = 32768;
constexpr std::size_t mbitBytes = 131072;

}  // namespace

std::vector<std::uint8_t> makeInternalHeader(const ImageSpec& recipe)
{
    std::vector<std::uint8_t> header(32, 0);
    std::string name = recipe.name;
    name.resize(21, ' ');
    std::copy(name.begin(), name.end(), header.begin());
    header[21] = recipe.mapMode;
    header[22] = recipe.romType;
    header[23] = recipe.romSize;
    header[24] = recipe.sramSize;
    header[25] = recipe.country;
    header[26] = recipe.maker;
    header[27] = recipe.version;
    const std::uint16_t checksum = 0x1234;
    const std::uint16_t complement = recipe.validChecksum ? static_cast<std::uint16_t>(~checksum) : checksum;
    header[28] = static_cast<std::uint8_t>(complement & 0xFF);
    header[29] = static_cast<std::uint8_t>(complement >> 8);
    header[30] = static_cast<std::uint8_t>(checksum & 0xFF);
    header[31] = static_cast<std::uint8_t>(checksum >> 8);
    return header;
}

std::vector<std::uint8_t> makeImageData(const ImageSpec& recipe)
{
    std::vector<std::uint8_t> data(static_cast<std::size_t>(recipe.sizeMbit) * mbitBytes);
    for (std::size_t block = 0; block * blockBytes < data.size(); ++block) {
        auto* start = data.data() + block * blockBytes;
        std::fill(start, start + blockBytes, static_cast<std::uint8_t>(block * 7 + 1));
        start[0] = static_cast<std::uint8_t>(block & 0xFF);
        start[1] = static_cast<std::uint8_t>(block >> 8);
    }
    if (recipe.headerAt != HeaderAt::none) {
        const std::size_t offset = recipe.headerAt == HeaderAt::low ? 0x7FC0 : 0xFFC0;
        if (data.size() >= offset + 32) {
            const auto header = makeInternalHeader(recipe);
            std::copy(header.begin(), header.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
        }
    }
    return data;
}

std::vector<std::uint8_t> makeImageFile(const ImageSpec& recipe)
{
    std::vector<std::uint8_t> file;
    if (recipe.family == CopierFamily::swc) {
        file.assign(512, 0);
        const unsigned units = static_cast<unsigned>(recipe.sizeMbit) * 16;
        file[0] = static_cast<std::uint8_t>(units & 0xFF);
        file[1] = static_cast<std::uint8_t>((units >> 8) & 0xFF);
        file[2] = recipe.copierFlags;
        file[8] = 0xAA;
        file[9] = 0xBB;
        file[10] = 0x04;
    }
    const auto data = makeImageData(recipe);
    file.insert(file.end(), data.begin(), data.end());
    for (int i = 0; i < recipe.tailBytes; ++i) {
        file.push_back(static_cast<std::uint8_t>(0xE0 + (i & 0x0F)));
    }
    return file;
}

std::vector<std::uint8_t> toMgdLockRomOrder(const std::vector<std::uint8_t>& linear)
{
    const std::size_t blocks = linear.size() / blockBytes;
    std::vector<std::uint8_t> out;
    out.reserve(linear.size());
    for (std::size_t first : {std::size_t{1}, std::size_t{0}}) {
        for (std::size_t block = first; block < blocks; block += 2) {
            const auto* start = linear.data() + block * blockBytes;
            out.insert(out.end(), start, start + blockBytes);
        }
    }
    return out;
}

void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ScratchDir::ScratchDir()
{
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path() /
                         ("ctlx-test-" + std::to_string(::getpid()) + "-" + std::to_string(device()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a scratch directory");
}

ScratchDir::~ScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace ctlx::testing
