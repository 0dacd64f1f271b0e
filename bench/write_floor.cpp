// The floor of the benchmark: writes BYTES to a new FILE from one 256 KiB buffer that is filled
// before the first write, in writes that start and end on 256 KiB boundaries, and reads nothing.
// A conversion moves at least these bytes into the page cache, so no copy can beat this program.
// Usage: write-floor FILE BYTES
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: write-floor FILE BYTES\n", stderr);
        return 2;
    }
    const long long bytes = std::atoll(argv[2]);
    constexpr long long piece = 256 << 10;
    std::vector<unsigned char> buffer(static_cast<std::size_t>(piece));
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        buffer[i] = static_cast<unsigned char>(i * 7);
    }
    const int file = ::open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0) {
        std::fprintf(stderr, "write-floor: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    for (long long done = 0; done < bytes;) {
        const auto asked = static_cast<std::size_t>(std::min(piece, bytes - done));
        const ssize_t count = ::write(file, buffer.data(), asked);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            std::fprintf(stderr, "write-floor: %s: %s\n", argv[1], count < 0 ? std::strerror(errno) : "no progress");
            return 1;
        }
        done += count;
    }
    if (::close(file) != 0) {
        std::fprintf(stderr, "write-floor: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    return 0;
}
