// Writes the small sample image that `make demo` shows: 8 Mbit, no copier header, a valid internal
// header at the low position. Usage: make-sample-image FILE
#include <cstdio>
#include <cstring>
#include <exception>

#include "support/image_builder.h"

namespace {

constexpr const char* usage = "usage: make-sample-image FILE\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(usage, stdout);
        return 0;
    }
    // An option is never taken for a file name; a file whose name starts with "-" is given as ./-NAME.
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        std::fputs(usage, stderr);
        return 2;
    }
    ctlx::testing::ImageSpec recipe;
    recipe.name = "CTLX SAMPLE IMAGE";
    try {
        ctlx::testing::writeFile(argv[1], ctlx::testing::makeImageFile(recipe));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "make-sample-image: %s\n", failure.what());
        return 1;
    }
    return 0;
}
