// The desktop program: parses the command line and runs the game.

#include <cstdio>
#include <string>

#include "host/desktop/options.h"
#include "host/desktop/runner.h"

int main(int argc, char** argv) {
    desktop::Options options;
    std::string error;
    if (!desktop::parse_options(argc, argv, options, error)) {
        std::fprintf(stderr, "mindloft: %s\nTry 'mindloft --help'.\n", error.c_str());
        return 2;
    }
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
