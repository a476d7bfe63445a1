// Levels 15 and 20, one stroke: the figures and their pictures, drawing from dot to dot, wiping
// on lifting or going straight back, lines drawn again, dots that are not joined, the slots
// running out, the win, its popup and level 20's one button.

#include "game/levels/level_15_20.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/services/settings_store.h"
#include "game/autoplay/level_15_20_solver.h"
#include "game/screens/level_screen.h"
#include "tests/levels/level_support.h"

namespace {

class StrokeTest : public test::LevelTest {
  protected:
    level_15* open(int n) {
        open_level(n);
        return drawing();
    }
    level_15* drawing() { return test::find_type<level_15>(game); }
    engine::Vec2 dot_on_screen(int d) { return test::Harness::screen_centre(*drawing()->dot(d)); }

    /// Finger down on the first dot, sliding through the others in small steps; lifted at the
    /// end unless `lift` is false.
    void slide(const std::vector<int>& dots, bool lift = true) {
        finger_ = dot_on_screen(dots.front());
        game.down(0, finger_.x, finger_.y);
        game.steps(1);
        for (std::size_t i = 1; i < dots.size(); ++i) slide_to(dot_on_screen(dots[i]));
        if (lift) this->lift();
    }
    void slide_to(engine::Vec2 to, float stride = kStride) {
        const engine::Vec2 from = finger_;
        const int n = std::max(
            1, static_cast<int>(std::ceil(std::hypot(to.x - from.x, to.y - from.y) / stride)));
        for (int k = 1; k <= n; ++k) {
            const float t = static_cast<float>(k) / static_cast<float>(n);
            finger_ = {from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t};
            game.move(0, finger_.x, finger_.y);
            game.steps(1);
            if (solved_at_ < 0 && drawing()->solved()) solved_at_ = now();
        }
    }
    void lift() {
        game.up(0, finger_.x, finger_.y);
        game.steps(1);
    }
    /// Segments drawn in all the slots.
    std::size_t segments() {
        std::size_t n = 0;
        for (int k = 0; k < level_15::kSlots; ++k) n += drawing()->slot(k)->segment_count();
        return n;
    }
    void expect_wiped() {
        level_15* l = drawing();
        EXPECT_EQ(segments(), 0u);
        EXPECT_EQ(l->slots_in_use(), 1);
        EXPECT_EQ(l->current_dot(), 0);
        EXPECT_EQ(l->previous_dot(), 0);
        EXPECT_EQ(l->drawn_lines(), 0);
        for (int a = 1; a <= l->figure().dots; ++a) {
            for (int b = 1; b <= l->figure().dots; ++b) EXPECT_FALSE(l->marked(a, b));
        }
    }
    void win() {
        slide(euler_path(drawing()->figure()));
        ASSERT_TRUE(drawing()->solved());
    }

    static constexpr float kStride = 6;
    engine::Vec2 finger_;
    double solved_at_ = -1;  // when the stroke won, on the level's clock
};

class BothFigures : public StrokeTest, public ::testing::WithParamInterface<int> {};

// The lists say each line from both ends, the line count is right, and the dots with an odd
// number of lines (where a stroke that repeats no line must start) are the figure's two.
TEST_P(BothFigures, NeighbourListsDescribeTheFigure) {
    const OneStrokeFigure& f = one_stroke_figure(GetParam());
    int ends = 0;
    std::vector<int> odd;
    for (int d = 1; d <= f.dots; ++d) {
        const auto list = neighbours_of(f, d);
        ends += static_cast<int>(list.size());
        if (list.size() % 2 == 1) odd.push_back(d);
        for (int n : list) {
            const auto back = neighbours_of(f, n);
            EXPECT_NE(std::find(back.begin(), back.end(), d), back.end()) << d << "-" << n;
        }
    }
    EXPECT_EQ(ends, 2 * f.lines);
    const std::vector<int> expected_odd =
        GetParam() == 15 ? std::vector<int>{1, 6} : std::vector<int>{3, 5};
    EXPECT_EQ(odd, expected_odd);
    const auto path = euler_path(f);
    ASSERT_EQ(static_cast<int>(path.size()), f.lines + 1);
    EXPECT_EQ(path.front(), odd.front());
}

// The printed figure has paint all along each line and none halfway between two dots that no
// line joins (where that point is clear of every line).
TEST_P(BothFigures, ThePictureShowsExactlyTheFiguresLines) {
    level_15* l = open(GetParam());
    const OneStrokeFigure& f = l->figure();
    engine::Sprite* picture = nullptr;
    for (const auto& c : l->children()) {
        auto* s = dynamic_cast<engine::Sprite*>(c.get());
        if (s && s->picture() == f.picture) picture = s;
    }
    ASSERT_NE(picture, nullptr);
    ASSERT_FALSE(picture->texture()->is_placeholder());
    const engine::Image& surface = picture->texture()->image();
    auto painted = [&](engine::Vec2 layer_point) {
        const engine::Vec2 p =
            picture->convert_to_node_space(l->convert_to_world_space(layer_point));
        const int x = static_cast<int>(p.x);
        const int y = surface.height - 1 - static_cast<int>(p.y);
        return surface.row(y)[x * 4 + 3] > 0;
    };
    auto pos = [&](int d) { return l->dot(d)->position(); };
    auto distance_to_line = [](engine::Vec2 p, engine::Vec2 a, engine::Vec2 b) {
        const float dx = b.x - a.x, dy = b.y - a.y;
        float t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
        t = std::clamp(t, 0.0f, 1.0f);
        return std::hypot(p.x - (a.x + dx * t), p.y - (a.y + dy * t));
    };
    for (int a = 1; a <= f.dots; ++a) {
        const auto list = neighbours_of(f, a);
        for (int b = a + 1; b <= f.dots; ++b) {
            const bool joined = std::find(list.begin(), list.end(), b) != list.end();
            if (joined) {
                for (float t : {0.1f, 0.3f, 0.5f, 0.7f, 0.9f}) {
                    const engine::Vec2 p{pos(a).x + (pos(b).x - pos(a).x) * t,
                                         pos(a).y + (pos(b).y - pos(a).y) * t};
                    EXPECT_TRUE(painted(p)) << a << "-" << b << " at " << t;
                }
                continue;
            }
            const engine::Vec2 mid{(pos(a).x + pos(b).x) / 2, (pos(a).y + pos(b).y) / 2};
            bool clear = true;
            for (int c = 1; c <= f.dots; ++c) {
                for (int d : neighbours_of(f, c))
                    clear &= distance_to_line(mid, pos(c), pos(d)) > 12;
            }
            if (!clear) continue;
            EXPECT_FALSE(painted(mid)) << "between " << a << " and " << b;
        }
    }
}

TEST_P(BothFigures, LiftingEarlyErasesEverythingAndTheNextStrokeCanStillWin) {
    level_15* l = open(GetParam());
    const auto path = euler_path(l->figure());
    slide({path.begin(), path.begin() + 4});
    expect_wiped();
    EXPECT_FALSE(l->solved());
    win();
    EXPECT_EQ(l->result(), std::optional<bool>(true));
}

TEST_P(BothFigures, AfterTheWinTheDrawingStaysAndTouchesOnDotsDoNothing) {
    level_15* l = open(GetParam());
    win();
    const std::size_t drawn = segments();
    EXPECT_EQ(drawn, static_cast<std::size_t>(l->figure().lines));
    game.advance(0.55);  // touch is back on; level 20's popup is still to come
    const int taps = plays_of("tap button.mp3");
    slide({1, neighbours_of(l->figure(), 1).front()});
    EXPECT_EQ(plays_of("tap button.mp3"), taps);
    EXPECT_EQ(l->current_dot(), 0);
    EXPECT_EQ(segments(), drawn);
}

// Level 15 opens its popup half a second after the win and unlocks level 16; level 20 waits two
// seconds and unlocks nothing.
TEST_P(BothFigures, ThePopupFollowsTheWinAfterTheLevelsDelay) {
    level_15* l = open(GetParam());
    engine::SettingsStore::instance().set_int("Level_16_open", 0);
    win();
    const double delay = GetParam() == 15 ? 0.5 : 2.0;
    at(solved_at_ + delay - 0.05);
    EXPECT_EQ(l->popup(), nullptr);
    at(solved_at_ + delay + 0.05);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(engine::SettingsStore::instance().get_int("Level_16_open", 0),
              GetParam() == 15 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, BothFigures, ::testing::Values(15, 20),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

TEST_F(StrokeTest, GoingStraightBackWipesWithASoundAndDrawingStartsAgainFromThatDot) {
    level_15* l = open(15);
    slide({1, 2}, false);
    EXPECT_EQ(l->drawn_lines(), 1);
    EXPECT_EQ(l->current_dot(), 2);
    game.audio().clear();
    slide_to(dot_on_screen(1));
    EXPECT_EQ(plays_of("soft_no.mp3"), 1);
    EXPECT_EQ(l->drawn_lines(), 0);
    EXPECT_EQ(l->current_dot(), 1) << "the finger is on dot 1: drawing goes on from there";
    slide_to(dot_on_screen(2));
    EXPECT_EQ(l->drawn_lines(), 1);
    EXPECT_EQ(l->current_dot(), 2);
    lift();
    EXPECT_EQ(plays_of("soft_no.mp3"), 2) << "lifting before the end wipes, heard too";
    expect_wiped();
}

// A wipe fades the lines out instead of dropping them at once, and the next line draws while
// they fade.
TEST_F(StrokeTest, WipedLinesFadeOutWhileANewLineIsDrawn) {
    level_15* l = open(15);
    // Lines on the layer that are not slots: the wiped ones still fading.
    const auto fading = [l] {
        std::vector<engine::LineNode*> out;
        for (const auto& child : l->children()) {
            auto* line = dynamic_cast<engine::LineNode*>(child.get());
            if (!line || line->segment_count() == 0) continue;
            bool is_slot = false;
            for (int k = 0; k < level_15::kSlots; ++k) is_slot = is_slot || l->slot(k) == line;
            if (!is_slot) out.push_back(line);
        }
        return out;
    };
    slide({1, 2, 7}, false);
    ASSERT_EQ(l->drawn_lines(), 2);
    EXPECT_TRUE(fading().empty());
    // Straight back towards dot 2, a step at a time until the wipe.
    const engine::Vec2 from = finger_, to = dot_on_screen(2);
    for (int k = 1; k <= 100 && l->drawn_lines() > 0; ++k) {
        finger_ = {from.x + (to.x - from.x) * k / 100.0f, from.y + (to.y - from.y) * k / 100.0f};
        game.move(0, finger_.x, finger_.y);
        game.steps(1);
    }
    ASSERT_EQ(l->drawn_lines(), 0);
    const double wiped = now();
    ASSERT_EQ(fading().size(), 3u);  // the two lines and the live line on the way back
    for (engine::LineNode* line : fading()) EXPECT_GT(line->opacity(), 200);

    at(wiped + level_15::kWipeFade / 2);
    ASSERT_EQ(fading().size(), 3u);
    for (engine::LineNode* line : fading()) {
        EXPECT_GT(line->opacity(), 60);
        EXPECT_LT(line->opacity(), 200);
    }
    slide_to(dot_on_screen(1), 40);  // a new line, drawn quickly while the old ones fade
    EXPECT_EQ(l->drawn_lines(), 1);
    EXPECT_TRUE(l->marked(2, 1));
    EXPECT_LT(now(), wiped + level_15::kWipeFade);
    EXPECT_EQ(fading().size(), 3u);
    at(wiped + level_15::kWipeFade + 0.1);
    EXPECT_TRUE(fading().empty());
    EXPECT_EQ(l->drawn_lines(), 1);
    EXPECT_EQ(l->slot(0)->segment_count(), 1u);  // the new line stays
    lift();
}

TEST_F(StrokeTest, PassingAgainOverAnEarlierLineIsDrawnButNotCounted) {
    level_15* l = open(15);
    slide({1, 2, 7, 1, 2}, false);
    EXPECT_EQ(l->drawn_lines(), 3);
    EXPECT_EQ(l->slots_in_use(), 5);
    EXPECT_EQ(l->slot(3)->segment_count(), 1u);
    EXPECT_TRUE(l->marked(2, 1));
    EXPECT_TRUE(l->marked(7, 2));
    EXPECT_FALSE(l->marked(1, 3));
    lift();
}

TEST_F(StrokeTest, ADotNotJoinedToTheCurrentOneDoesNothing) {
    level_15* l = open(15);
    slide({2, 3}, false);  // 2 is joined to 1 and 7 only
    EXPECT_EQ(l->current_dot(), 2);
    EXPECT_EQ(l->drawn_lines(), 0);
    EXPECT_EQ(l->slots_in_use(), 1);
    EXPECT_GT(l->slot(0)->segment_count(), 1u);  // the live line to the finger, dashed
    lift();
}

// Round and round the triangle 1-2-7 finishes a line per side: 199 finished lines fill the
// slots but one, the 200th would need a slot that is not there and wipes the attempt instead.
// A quick finger, so that the 200 lines fit in the countdown.
TEST_F(StrokeTest, AStrokeThatRunsOutOfSlotsIsWipedAndTheNextStartsClean) {
    level_15* l = open(15);
    const int cycle[] = {2, 7, 1};
    constexpr float kQuick = 40;
    slide({1}, false);
    for (int line = 1; line < level_15::kSlots; ++line) {
        slide_to(dot_on_screen(cycle[(line - 1) % 3]), kQuick);
    }
    EXPECT_EQ(l->slots_in_use(), level_15::kSlots);
    EXPECT_EQ(l->drawn_lines(), 3);
    EXPECT_EQ(segments(), static_cast<std::size_t>(level_15::kSlots - 1));
    slide_to(dot_on_screen(cycle[(level_15::kSlots - 1) % 3]), kQuick);
    expect_wiped();
    slide_to(dot_on_screen(1));
    EXPECT_EQ(segments(), 0u);
    lift();
    win();
}

// The finger reaches the last dot and lifts within the same frame: the figure is complete, so
// the lift does not wipe it.
TEST_F(StrokeTest, LiftingInTheFrameThatDrawsTheLastLineStillWins) {
    level_15* l = open(15);
    const auto path = euler_path(l->figure());
    slide({path.begin(), path.end() - 1}, false);
    EXPECT_EQ(l->drawn_lines(), l->figure().lines - 1);
    const engine::Vec2 last = dot_on_screen(path.back());
    game.move(0, last.x, last.y);
    game.up(0, last.x, last.y);
    game.steps(1);
    EXPECT_TRUE(l->solved());
    EXPECT_EQ(segments(), static_cast<std::size_t>(l->figure().lines));
}

TEST_F(StrokeTest, Level20sOneButtonLeadsToTheLevelSelectAfterAWinAndReplaysAfterAFailure) {
    if (!level_info(20)->last) GTEST_SKIP() << "level 20 is not the last level of the table";
    level_15* l = open(20);
    win();
    game.advance(2.6);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->home_button(), nullptr);
    EXPECT_EQ(l->next_button()->picture(), "setting_2.png");
    tap_node(*l->next_button());
    game.advance(0.6);
    EXPECT_NE(test::find_type<Level_Screen>(game), nullptr);

    l = open(20);
    at(120.6);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->home_button(), nullptr);
    EXPECT_EQ(l->next_button()->picture(), "SS_restart.png");
    tap_node(*l->next_button());
    game.advance(0.6);
    level_15* again = drawing();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, l);
    EXPECT_EQ(again->level_number(), 20);
    EXPECT_EQ(Current_Level, 20);
    EXPECT_EQ(again->drawn_lines(), 0);
}

}  // namespace
