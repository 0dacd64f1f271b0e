// Writes the small sample image that `make demo` shows: 8 Mbit, no copier header, a valid internal
// header at the low position. Usage: make-sample-image FILE
#include <cstdio>

#include "support/image_builder.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-sample-image FILE\n");
        return 2;
    }
    ctlx::testing::ImageSpec recipe;
    recipe.name = "CTLX SAMPLE IMAGE";
    ctlx::testing::writeFile(argv[1], ctlx::testing::makeImageFile(recipe));
    return 0;
}
