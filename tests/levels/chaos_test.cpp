// Chaos, then the solver, over every built level: a child plays at random for a while, then the
// level's solver takes over from whatever is on the screen. Either the level has already shown
// its result (a failure it declares at once counts), or the solver wins before the time-out.

#include "game/autoplay/chaos.h"

#include <gtest/gtest.h>

#include "engine/services/random.h"
#include "game/levels/setting_panel.h"
#include "tests/levels/level_support.h"

namespace {

// Run k: seed k, and a length of the child's input from a short fiddle to half the countdown.
struct ChaosRun {
    long seed;
    int seconds;
};
ChaosRun chaos_run(int k) {
    constexpr int kSeconds[] = {5, 20, 40, 60, 10, 30, 50, 15};
    return {k, kSeconds[k % 8]};
}
// Runs each level must pass.
constexpr int kRuns = 12;

class ChaosRunner : public test::LevelTest {
  protected:
    autoplay::HandOverOutcome run_level(int n, const ChaosRun& r) {
        set_layout_seed_override(r.seed);
        engine::seed_platform_random(static_cast<std::uint64_t>(r.seed));
        const std::string& key = level_info(n)->unlock_key;
        if (!key.empty()) game.store().set_int(key, 0);
        open_level(n);
        autoplay::ChaosThenSolve player(n, static_cast<std::uint64_t>(r.seconds) * 60,
                                        static_cast<std::uint64_t>(r.seed));
        // The countdown and the popup's growth, with room to spare.
        const std::uint64_t last = game.step_count() + 140 * 60;
        LevelFrame* const opened = level();
        while (!player.done() && game.step_count() < last) {
            // The child's input stays inside the level: the settings panel never opens.
            EXPECT_EQ(level(), opened);
            if (level() != opened) break;
            EXPECT_FALSE(opened->setting_panel() && opened->setting_panel()->is_open());
            for (const auto& e :
                 player.next(game.scene(), game.step_count(), game.director().in_transition())) {
                game.director().dispatcher().queue(e);
            }
            game.steps(1);
        }
        return player.outcome();
    }
};

class ChaosThenSolve : public ChaosRunner, public ::testing::WithParamInterface<int> {
  protected:
    autoplay::HandOverOutcome run(const ChaosRun& r) { return run_level(GetParam(), r); }
};

// Runs the long check found broken, kept once mended. Level 11: quick taps slid a tile that
// shared only a corner with the empty cell, and the picture could never be whole again.
// Level 10: a press beside the bins lifted the box chosen before while it fell into another
// bin, which left it in two bins' lists (seed 22); a box lifted while another still fell in met
// it up there and shoved it into another bin (seed 122). Level 3: the child's tilt rolled the
// ball into a dark hole just before the hand-over; the level said so at once, and its popup came
// just after. Level 8: the solver pushed at once while a ball the child had let go was still
// falling, and pushed rows in a fixed order whatever the balls' places (seeds 3, 8); a black
// ball in row 3's left pocket under the green one can only drop out first, and the level ran on
// to the time-out (seed 44). Level 13: the child's last slide lost, and its popup came just
// after the hand-over.
TEST_F(ChaosRunner, RunsOnceFoundBrokenAreWon) {
    struct Found {
        int level;
        ChaosRun run;
    };
    for (const Found& f : {Found{11, {13, 20}}, Found{10, {22, 20}}, Found{10, {122, 40}},
                           Found{3, {40, 20}}, Found{8, {3, 20}}, Found{8, {5, 20}},
                           Found{8, {6, 5}}, Found{8, {9, 20}}, Found{8, {47, 20}},
                           Found{8, {8, 20}}, Found{8, {44, 5}}, Found{13, {20, 5}}}) {
        const autoplay::HandOverOutcome o = run_level(f.level, f.run);
        EXPECT_TRUE(o.holds()) << "level " << f.level << ", seed " << f.run.seed << ", "
                               << f.run.seconds << " s: " << autoplay::describe(f.level, o);
    }
}

TEST_P(ChaosThenSolve, TheSolverWinsWhateverAChildLeftUnlessTheLevelSaidItIsLost) {
    for (int k = 1; k <= kRuns; ++k) {
        const ChaosRun r = chaos_run(k);
        const autoplay::HandOverOutcome o = run(r);
        EXPECT_TRUE(o.holds()) << "seed " << r.seed << ", " << r.seconds
                               << " s: " << autoplay::describe(GetParam(), o);
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltLevels, ChaosThenSolve, ::testing::ValuesIn(built_levels()),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

}  // namespace
