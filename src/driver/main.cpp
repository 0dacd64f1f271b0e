#include <exception>
#include <new>
#include <string_view>

#include "catalog/catalog.h"
#include "driver/driver.h"
#include "platform/terminal.h"

namespace {

// An allocation that fails where the run cannot answer it (while it ends, or inside a call that
// may not throw) still ends the program as the memory check does, never as an abort.
[[noreturn]] void endOnUncaughtException()
{
    if (const std::exception_ptr pending = std::current_exception()) {
        try {
            std::rethrow_exception(pending);
        } catch (const std::bad_alloc&) {
            ctlx::endForLackOfMemory(ctlx::memoryShortText);
        } catch (...) {
        }
    }
    std::abort();
}

}  // namespace

int main(int argc, char** argv)
{
    std::set_terminate(endOnUncaughtException);
    // The machine-readable report draws nothing, so the screen and the terminal are never started
    // for it; without a name it is a command line not understood, which the run shows.
    if (argc >= 3 && ctlx::equalIgnoringCase(argv[1], ctlx::catalogWord)) {
        // Before any file is opened: a closed standard stream must not become one of the catalog's.
        ctlx::openClosedStandardStreams();
        return ctlx::runCatalog({argv + 2, argv + argc});
    }
    ctlx::startPlatform();  // which opens the closed standard streams first
    ctlx::endProgram(ctlx::runCtlx(argc, argv));
}
