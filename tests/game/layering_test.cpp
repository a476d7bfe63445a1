// Includes point downward: hosts include the game, the game the engine; the built-in player is
// tooling the game itself never reaches; engine services know no backend.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rule {
    const char* folder;     // sources under this folder of the tree…
    const char* forbidden;  // …include nothing whose path starts with this
};

TEST(Layering, IncludesPointDownward) {
    const Rule rules[] = {
        {"engine", "game/"},
        {"engine", "host/"},
        {"engine/services", "engine/backend/"},
        {"engine/scene", "engine/backend/"},
        {"engine/director", "engine/backend/"},
        {"engine/actions", "engine/backend/"},
        {"game", "host/"},
        {"game/app", "game/autoplay/"},
        {"game/bridge", "game/autoplay/"},
        {"game/effects", "game/autoplay/"},
        {"game/levels", "game/autoplay/"},
        {"game/physics", "game/autoplay/"},
        {"game/screens", "game/autoplay/"},
        {"host/android", "game/autoplay/"},
        {"host/android", "host/desktop/"},
    };
    const fs::path root = MINDLOFT_SOURCE_DIR;
    int files = 0;
    for (const Rule& rule : rules) {
        if (!fs::exists(root / rule.folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / rule.folder)) {
            const std::string ext = entry.path().extension().string();
            if (ext != ".h" && ext != ".cpp") continue;
            ++files;
            std::ifstream in(entry.path());
            std::string line;
            for (int number = 1; std::getline(in, line); ++number) {
                const std::string mark = std::string("#include \"") + rule.forbidden;
                EXPECT_NE(line.rfind(mark, 0), 0u)
                    << fs::relative(entry.path(), root).string() << ":" << number << " " << line;
            }
        }
    }
    EXPECT_GT(files, 100) << "no sources found under " << root;
}

}  // namespace
