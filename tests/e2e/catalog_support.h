// Test support: the built program's machine-readable report, run over names in a directory, its
// lines parsed with the JSON library that writes them.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/run_ctlx.h"

namespace ctlx::testing {

struct CatalogResult {
    int status = -1;
    std::vector<nlohmann::json> objects;
    std::string err;
};

// `ctlx --json` followed by the words given (names, and --dat with its lists).
inline CatalogResult runCatalog(const std::filesystem::path& dir, const std::vector<std::string>& words)
{
    CtlxRun run;
    run.directory = dir;
    run.args = {"--json"};
    run.args.insert(run.args.end(), words.begin(), words.end());
    const CtlxResult result = runCtlxProgram(run);
    CatalogResult catalog{result.status, {}, result.err};
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        catalog.objects.push_back(nlohmann::json::parse(line));
    }
    return catalog;
}

}  // namespace ctlx::testing
