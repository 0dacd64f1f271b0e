#include <exception>
#include <new>
#include <optional>
#include <string_view>

#include "catalog/catalog.h"
#include "driver/driver.h"
#include "driver/run_files.h"
#include "plain/plain.h"
#include "platform/files.h"
#include "platform/path_pieces.h"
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

// Long options match in any case.
bool isOption(const char* word, std::string_view option)
{
    return ctlx::upperCased(word) == ctlx::upperCased(option);
}

int runPlainForm(const char* source, const char* target)
{
    ctlx::startWithoutScreen();
    ctlx::FileSet files;
    const int status = ctlx::runPlain(files, source, target);
    // Whatever a failure left is removed; the message about it has been given.
    return files.discardAll().ok() ? status : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    std::set_terminate(endOnUncaughtException);
    // The machine-readable report draws nothing, so the screen and the terminal are never started
    // for it; without a name it is a command line not understood, which the run shows.
    if (argc >= 3 && isOption(argv[1], ctlx::catalogWord)) {
        if (const std::optional<ctlx::CatalogRequest> request = ctlx::parseCatalogWords({argv + 2, argv + argc})) {
            // Before any file is opened: a closed standard stream must not become one of the catalog's.
            ctlx::openClosedStandardStreams();
            return ctlx::runCatalog(*request);
        }
    }
    // The plain form draws nothing either; any other count of names is not understood.
    if (argc == 4 && isOption(argv[1], ctlx::plainWord)) {
        return runPlainForm(argv[2], argv[3]);
    }
    ctlx::startPlatform();  // which opens the closed standard streams first
    ctlx::endProgram(ctlx::runCtlx(argc, argv));
}
