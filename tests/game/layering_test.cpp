// Includes point downward: hosts include the game, the game the engine; the built-in player is
// tooling the game itself never reaches; engine services know no backend, and the engine's core
// no SDL. Inside the game each folder stands on its floor: state at the bottom; effects, bridge
// and physics above it; levels and screens side by side, reaching each other only through flow's
// header; flow above both; the built-in player over them; app on top.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Rule {
    const char* folder;     // sources under this folder of the tree…
    const char* forbidden;  // …include nothing that starts with this (quote or bracket first)
};

TEST(Layering, IncludesPointDownward) {
    const Rule rules[] = {
        {"engine", "\"game/"},
        {"engine", "\"host/"},
        {"engine/services", "\"engine/backend/"},
        {"engine/scene", "\"engine/backend/"},
        {"engine/director", "\"engine/backend/"},
        {"engine/actions", "\"engine/backend/"},
        {"game", "\"host/"},
        {"game/app", "\"game/autoplay/"},
        {"game/bridge", "\"game/autoplay/"},
        {"game/effects", "\"game/autoplay/"},
        {"game/levels", "\"game/autoplay/"},
        {"game/physics", "\"game/autoplay/"},
        {"game/screens", "\"game/autoplay/"},
        {"host/android", "\"game/autoplay/"},
        {"host/android", "\"host/desktop/"},
        // The engine's core is compiled without SDL's headers on its path (engine/CMakeLists.txt);
        // this also catches the spellings the system path would still find.
        {"engine/base", "<SDL"},
        {"engine/services", "<SDL"},
        {"engine/scene", "<SDL"},
        {"engine/director", "<SDL"},
        {"engine/actions", "<SDL"},
        {"engine/input", "<SDL"},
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
                const std::string mark = std::string("#include ") + rule.forbidden;
                EXPECT_NE(line.rfind(mark, 0), 0u)
                    << fs::relative(entry.path(), root).string() << ":" << number << " " << line;
            }
        }
    }
    EXPECT_GT(files, 100) << "no sources found under " << root;
}

// The floor of each folder of game/.
const std::map<std::string, int>& game_floors() {
    static const std::map<std::string, int> floors = {
        {"state", 0}, {"effects", 1}, {"bridge", 1}, {"physics", 1}, {"levels", 2},
        {"screens", 2}, {"flow", 3}, {"autoplay", 4}, {"app", 5},
    };
    return floors;
}

// Why `from` (a folder of game/) may not include `header` (a path under game/), or "" when it
// may: a folder includes its own floor's neighbours and any floor below; levels and screens
// include of flow only its header, and flow's header includes nothing above the bottom.
std::string game_include_problem(const std::string& from, const std::string& file,
                                 const std::string& header) {
    const auto& floors = game_floors();
    const std::string to = header.substr(0, header.find('/'));
    const auto f = floors.find(from);
    const auto t = floors.find(to);
    if (f == floors.end()) return "game/" + from + " is a folder no floor names";
    if (t == floors.end()) return "game/" + to + " is a folder no floor names";
    if (from == to) return {};
    if (from == "flow" && file == "flow.h" && t->second > 0) {
        return "flow's header is what levels and screens include: it stands on state alone";
    }
    if ((from == "levels" || from == "screens") && to == "flow") {
        return header == "flow/flow.h" ? "" : "levels and screens include of flow its header only";
    }
    if ((from == "levels" && to == "screens") || (from == "screens" && to == "levels")) {
        return "levels and screens reach each other only through flow";
    }
    if (t->second > f->second) return "game/" + to + " stands above game/" + from;
    return {};
}

TEST(Layering, GameFoldersIncludeOnlyTheirFloorAndBelow) {
    // The rule itself, on the cases that matter.
    const struct {
        const char* from;
        const char* file;
        const char* header;
        bool allowed;
    } rules[] = {
        {"levels", "level_1_7.cpp", "effects/helper_class.h", true},
        {"levels", "level_frame.cpp", "flow/flow.h", true},
        {"levels", "level_frame.cpp", "screens/main_screen.h", false},
        {"screens", "level_screen.cpp", "levels/level_registry.h", false},
        {"flow", "flow.cpp", "screens/main_screen.h", true},
        {"flow", "flow.h", "levels/level_registry.h", false},
        {"effects", "design_scale.h", "state/globals.h", true},
        {"state", "globals.h", "effects/helper_class.h", false},
        {"physics", "shape_cache.cpp", "levels/level_frame.h", false},
        {"levels", "x.cpp", "autoplay/solver.h", false},
        {"autoplay", "driver.cpp", "app/game_application.h", false},
        {"app", "game_application.cpp", "screens/splash_screen.h", true},
    };
    for (const auto& r : rules) {
        EXPECT_EQ(game_include_problem(r.from, r.file, r.header).empty(), r.allowed)
            << r.from << "/" << r.file << " including " << r.header;
    }

    const fs::path game = fs::path(MINDLOFT_SOURCE_DIR) / "game";
    const std::regex include(R"re(^\s*#\s*include\s*"game/([^"]+)")re");
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(game)) {
        const std::string ext = entry.path().extension().string();
        if (ext != ".h" && ext != ".cpp") continue;
        const fs::path rel = fs::relative(entry.path(), game);
        const std::string from = rel.begin()->string();
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        std::smatch m;
        for (int number = 1; std::getline(in, line); ++number) {
            if (!std::regex_search(line, m, include)) continue;
            const std::string problem =
                game_include_problem(from, rel.filename().string(), m[1].str());
            EXPECT_EQ(problem, "") << "game/" << rel.string() << ":" << number << " " << line;
        }
    }
    EXPECT_GT(files, 50) << "no sources found under " << game;
}

}  // namespace
