// Every test finds the build's generated assets: through the game's file search path, and
// through MINDLOFT_ASSET_DIR for the program runs the tests start (unless the caller set it).

#include <cstdlib>

#include "engine/services/files.h"

namespace {

const bool kAssetFolderSet = [] {
    setenv("MINDLOFT_ASSET_DIR", MINDLOFT_TEST_ASSET_DIR, 0);
    engine::FileUtils::instance().add_search_path(std::getenv("MINDLOFT_ASSET_DIR"));
    return true;
}();

}  // namespace
