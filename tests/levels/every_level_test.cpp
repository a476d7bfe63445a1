// What every built level must do, run over the level registry so that a new level is checked as
// soon as it is registered: the registrations agree with the level table, its solver wins it for
// several seeds within half of its countdown, and a decided result stands against late input.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/scene/sprite.h"
#include "engine/services/random.h"
#include "game/state/globals.h"
#include "tests/levels/level_support.h"

namespace {

using test::find_type;

TEST(LevelRegistry, RegistrationsAgreeWithTheLevelTable) {
    EXPECT_EQ(level_registry_problems(), std::vector<std::string>{});
    EXPECT_EQ(autoplay::solver_registry_problems(), std::vector<std::string>{});
    // A misspelt class name is caught, not quietly "not built".
    EXPECT_EQ(classes_missing_from_table({"level_1", "levle_2", "level_6"}),
              std::vector<std::string>{"levle_2"});
    const std::vector<int> built = built_levels();
    ASSERT_FALSE(built.empty());
    EXPECT_TRUE(std::is_sorted(built.begin(), built.end()));
    int rows = 0;
    for (int n = 1; level_info(n); ++n) {
        rows = n;
        const bool listed = std::find(built.begin(), built.end(), n) != built.end();
        EXPECT_EQ(level_is_built(n), listed) << "level " << n;
        EXPECT_EQ(autoplay::make_solver_for(n) != nullptr, listed) << "level " << n;
    }
    EXPECT_GE(rows, 20);
    EXPECT_EQ(level_is_built(13), level_is_built(6));  // one class serves both
    EXPECT_FALSE(level_is_built(0));
    EXPECT_FALSE(level_is_built(rows + 1));
}

// Every road into a level goes through create_level_scene, which stores the number the level
// 6 class reads; a number that opens nothing leaves the playing level's number alone.
class OpeningALevel : public test::LevelTest {};
TEST_F(OpeningALevel, StoresItsNumberAndAFailedOpenKeepsTheOldOne) {
    if (!level_is_built(13)) GTEST_SKIP() << "level 13 is not built";
    Current_Level = 2;
    ASSERT_NE(open_level(13), nullptr);
    EXPECT_EQ(Current_Level, 13);
    int rows = 0;
    while (level_info(rows + 1)) ++rows;
    for (int n : {0, -1, rows + 1}) {
        EXPECT_EQ(create_level_scene(n), nullptr) << n;
        EXPECT_EQ(Current_Level, 13) << n;
    }
}

struct StepInput {
    std::uint64_t offset;  // steps after the level's set-up
    engine::InputEvent event;
};

class EveryLevel : public test::LevelTest, public ::testing::WithParamInterface<int> {
  protected:
    const LevelInfo& row() { return *level_info(GetParam()); }

    LevelFrame* open(long seed) {
        set_layout_seed_override(seed);
        engine::seed_platform_random(static_cast<std::uint64_t>(seed));
        if (!row().unlock_key.empty()) game.store().set_int(row().unlock_key, 0);
        return open_level(GetParam());
    }

    /// Lets the level's solver play until the popup is up (or `limit` s); records the inputs it
    /// gave and when the result was decided.
    bool play_recorded(double limit, std::vector<StepInput>* inputs, double* decided_at) {
        auto solver = autoplay::make_solver_for(GetParam());
        if (!solver) return false;
        const auto last = game.step_count() + static_cast<std::uint64_t>(limit * 60);
        while (game.step_count() < last) {
            engine::Scene* scene = game.scene();
            LevelFrame* l = level();
            if (!scene || !l) return false;
            if (decided_at && l->result() && *decided_at < 0) *decided_at = now();
            if (solver->done(*scene)) return true;
            for (const auto& e : solver->next(*scene, game.step_count())) {
                if (inputs) inputs->push_back({game.step_count() - zero_, e});
                game.director().dispatcher().queue(e);
            }
            game.steps(1);
        }
        return false;
    }

    int popups() {
        int n = 0;
        for (const auto& c : level()->children()) n += c->tag() == LevelFrame::kPopupTag;
        return n;
    }
};

TEST_P(EveryLevel, ItsSolverWinsForSeveralSeedsWithinHalfTheCountdown) {
    for (long seed : {1L, 2L, 3L, 20240601L}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        open(seed);
        double decided_at = -1;
        ASSERT_TRUE(play_recorded(row().timeout_seconds + 10, nullptr, &decided_at));
        auto popup = autoplay::read_result_popup(*game.scene());
        ASSERT_TRUE(popup.has_value());
        EXPECT_TRUE(popup->success);
        EXPECT_EQ(level()->result(), std::optional<bool>(true));
        EXPECT_GE(decided_at, 0);
        EXPECT_LE(decided_at, row().timeout_seconds / 2);
        if (!row().unlock_key.empty()) {
            EXPECT_EQ(game.store().get_int(row().unlock_key), 1);
        }
    }
}

// The solver's own winning input, played again later so that the win would come 0.1 s after the
// time-out (a last drop, slide or rolling ball started just before it finishes just after): the
// failure stands, alone.
TEST_P(EveryLevel, InputThatCompletesJustAfterTheTimeOutChangesNothing) {
    open(5);
    std::vector<StepInput> inputs;
    double decided_at = -1;
    ASSERT_TRUE(play_recorded(row().timeout_seconds, &inputs, &decided_at));
    ASSERT_GE(decided_at, 0);
    const auto timeout = static_cast<std::uint64_t>(std::llround(row().timeout_seconds * 60));
    const auto won = static_cast<std::uint64_t>(std::llround(decided_at * 60));
    const std::uint64_t shift = timeout - won + 6;

    open(5);
    for (const StepInput& in : inputs) {
        const std::uint64_t at_step = zero_ + in.offset + shift;
        if (game.step_count() < at_step) game.steps(static_cast<int>(at_step - game.step_count()));
        game.director().dispatcher().queue(in.event);
    }
    // A ball may still be rolling to its goal seconds after the last press: look past the
    // time-out as well as past the last input.
    at(std::max(now(), static_cast<double>(row().timeout_seconds)) + 3);
    LevelFrame* l = level();
    ASSERT_NE(l, nullptr);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(popups(), 1);
    EXPECT_EQ(l->result(), std::optional<bool>(false));
    EXPECT_NE(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    if (!row().unlock_key.empty()) {
        EXPECT_EQ(game.store().get_int(row().unlock_key), 0);
    }
}

// Between a win and its popup the child keeps tapping everything on the screen: the popup still
// shows the win, once, and the unlock stays stored.
TEST_P(EveryLevel, TapsJustAfterAWinChangeNothing) {
    open(7);
    double decided_at = -1;
    auto solver = autoplay::make_solver_for(GetParam());
    ASSERT_NE(solver, nullptr);
    while (!level()->result() && now() < row().timeout_seconds) {
        for (const auto& e : solver->next(*game.scene(), game.step_count())) {
            game.director().dispatcher().queue(e);
        }
        game.steps(1);
    }
    ASSERT_EQ(level()->result(), std::optional<bool>(true));
    decided_at = now();
    LevelFrame* l = level();
    std::vector<engine::Vec2> points;
    for (const auto& child : l->children()) {
        if (dynamic_cast<engine::Sprite*>(child.get()) && child->is_visible()) {
            points.push_back(autoplay::screen_centre(*child));
        }
    }
    for (const engine::Vec2& p : points) {
        if (l->popup()) break;
        game.tap(p.x, p.y);
    }
    while (!l->popup() && now() < decided_at + 10) game.steps(1);
    ASSERT_NE(l->popup(), nullptr);
    game.advance(1);
    EXPECT_EQ(level(), l);
    EXPECT_EQ(popups(), 1);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    if (!row().unlock_key.empty()) {
        EXPECT_EQ(game.store().get_int(row().unlock_key), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(BuiltLevels, EveryLevel, ::testing::ValuesIn(built_levels()),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

}  // namespace
