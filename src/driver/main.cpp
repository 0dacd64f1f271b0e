#include <string_view>

#include "catalog/catalog.h"
#include "driver/driver.h"
#include "platform/terminal.h"

int main(int argc, char** argv)
{
    // The machine-readable report draws nothing, so the screen and the terminal are never started
    // for it; without a name it is a command line not understood, which the run shows.
    if (argc >= 3 && std::string_view(argv[1]) == ctlx::catalogWord) {
        return ctlx::runCatalog({argv + 2, argv + argc});
    }
    ctlx::startPlatform();
    ctlx::endProgram(ctlx::runCtlx(argc, argv));
}
