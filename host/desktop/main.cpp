// The desktop program: parses the command line and runs the game.

#include <cstdio>
#include <iostream>
#include <string>

#include "engine/services/files.h"
#include "host/desktop/asset_folder.h"
#include "host/desktop/inspect.h"
#include "host/desktop/options.h"
#include "host/desktop/runner.h"

// The exit code is 2 for a command line that does not parse, 0 after help or version, and
// otherwise whatever the inspection or the game returns.
int main(int argc, char** argv) {
    std::string error;
    // This test has to come before parse_options, whose table has no such word and would refuse it
    // as an unknown option.
    if (argc >= 2 && std::string(argv[1]) == "inspect") {
        if (argc != 3) {
            std::fputs("mindloft: inspect takes one file: mindloft inspect FILE\n", stderr);
            return desktop::kInspectUnreadable;
        }
        // Bare asset names are looked up where the game would find them.
        const desktop::AssetFolder assets = desktop::find_asset_folder(desktop::program_path());
        if (!assets.found.empty()) engine::FileUtils::instance().add_search_path(assets.found);
        const int code = desktop::inspect_file(argv[2], std::cout, error);
        if (!error.empty()) std::fprintf(stderr, "mindloft: %s\n", error.c_str());
        return code;
    }
    desktop::Options options;
    if (!desktop::parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "mindloft: %s\nTry 'mindloft --help'.\n", error.c_str());
        return 2;
    }
    // Help and version are acted on only once the whole line has parsed, so a bad option beside
    // them still fails; with both given, help wins.
    if (options.help) {
        std::fputs(desktop::usage_text().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::puts(desktop::version_text().c_str());
        return 0;
    }
    const int code = desktop::run_game(options, error);
    if (!error.empty()) std::fprintf(stderr, "mindloft: %s\n", error.c_str());
    return code;
}
