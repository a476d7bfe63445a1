#pragma once
// Where the program finds the game's generated pictures, sounds and fonts.

#include <string>
#include <vector>

namespace desktop {

/// The file the asset generator writes into every asset folder it fills; a folder without it
/// holds no game assets.
inline constexpr const char* kAssetListFile = ".mindloft-assets.json";

struct AssetFolder {
    std::string found;                   // empty when no folder holds the assets
    std::vector<std::string> looked_in;  // every folder tried, in order
};

/// $MINDLOFT_ASSET_DIR when set (and then only it); else the folders beside the program: the
/// installed layout (<prefix>/bin → <prefix>/share/mindloft/assets, or wherever the build put
/// the data folder relative to the binary) and the build tree's (build/<preset>/assets).
/// `program` is the running program's own path.
AssetFolder find_asset_folder(const std::string& program);

/// The running program's own path (empty when the system does not say).
std::string program_path();

}  // namespace desktop
