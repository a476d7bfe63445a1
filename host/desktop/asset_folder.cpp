/*
 * Picks the asset folder by testing candidates for the asset list file. A folder named in the
 * environment is the sole candidate; otherwise up to two folders derived from the program's path
 * are tried in turn. Each one tried is recorded, so a caller can say where it looked.
 */
#include "host/desktop/asset_folder.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace desktop {

namespace fs = std::filesystem;

namespace {

bool holds_assets(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / kAssetListFile, ec);
}

}  // namespace

AssetFolder find_asset_folder(const std::string& program) {
    AssetFolder result;
    // An empty variable counts as unset.
    if (const char* given = std::getenv("MINDLOFT_ASSET_DIR"); given && *given) {
        result.looked_in.push_back(given);
        if (holds_assets(given)) result.found = given;
        return result;
    }
    if (program.empty()) return result;
    const fs::path bin = fs::path(program).parent_path();
    // Relative to the binary, so an installed tree can be moved or unpacked anywhere.
    for (const fs::path& candidate :
         {bin / MINDLOFT_INSTALLED_ASSETS, bin / ".." / ".." / "assets"}) {
        // With a relative installed path, /src/build/dev/host/desktop/mindloft gives
        // /src/build/dev/assets as its second candidate.
        const std::string dir = candidate.lexically_normal().string();
        result.looked_in.push_back(dir);
        if (holds_assets(dir)) {
            result.found = dir;
            break;
        }
    }
    return result;
}

std::string program_path() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

}  // namespace desktop
