// The hint hand of the block, sliding-picture, spinning-disc and one-stroke levels: after two
// lost attempts it shows a first move that really brings the puzzle nearer its end, and a win
// between the losses keeps it away.

#include <gtest/gtest.h>

#include <cmath>

#include "game/autoplay/solver.h"
#include "game/effects/helper_class.h"
#include "game/levels/block_board.h"
#include "game/levels/level_11.h"
#include "game/levels/level_14.h"
#include "game/levels/level_15_20.h"
#include "game/levels/level_4_16.h"
#include "game/state/globals.h"
#include "game/state/progress.h"
#include "tests/levels/level_support.h"

namespace {

using engine::Vec2;

class LevelHintTest : public test::LevelTest {
  protected:
    LevelFrame* open(int n) {
        Current_Level = n;
        return open_level(n);
    }
    void time_out(int n) {
        LevelFrame* l = open(n);
        ASSERT_NE(l, nullptr);
        at(l->info().timeout_seconds + 0.5);
        ASSERT_EQ(l->result(), std::optional<bool>(false));
    }
    void win(int n) {
        ASSERT_NE(open(n), nullptr);
        auto solver = autoplay::make_solver_for(n);
        ASSERT_NE(solver, nullptr);
        play(*solver);
        ASSERT_EQ(level()->result(), std::optional<bool>(true)) << "the solver did not win " << n;
    }
    engine::Sprite* hand() {
        helper_class* fx = level()->effects();
        return fx ? fx->hint_hand() : nullptr;
    }
    bool hand_shown() { return hand() && hand()->is_visible(); }

    // Presses at `from` and moves to `to` in small steps, all in the level layer's coordinates.
    void drag_in_layer(Vec2 from, Vec2 to, bool lift = true) {
        const Vec2 a = level()->convert_to_world_space(from);
        const Vec2 z = level()->convert_to_world_space(to);
        game.down(0, a.x, a.y);
        game.steps(1);
        const int pieces = 30;
        for (int k = 1; k <= pieces; ++k) {
            const float f = static_cast<float>(k) / pieces;
            game.move(0, a.x + (z.x - a.x) * f, a.y + (z.y - a.y) * f);
            game.steps(1);
        }
        if (lift) game.up(0, z.x, z.y);
        game.steps(2);
    }
    // Where the drag hint starts and where it arrives (it presses for 0.45 s, glides 1.2 s).
    std::pair<Vec2, Vec2> hint_drag() {
        const double t0 = now();
        const Vec2 from = hand()->position();
        at(t0 + 0.45 + 1.2 + 0.1);
        return {from, hand()->position()};
    }
};

TEST_F(LevelHintTest, TwoTimeOutsOpenWithTheHandAndAWinBetweenKeepsItAway) {
    for (int n : {4, 16, 11, 14, 15, 20}) {
        SCOPED_TRACE("level " + std::to_string(n));
        time_out(n);
        win(n);
        time_out(n);
        EXPECT_FALSE(open(n)->hint_given());
        EXPECT_FALSE(hand_shown());
        time_out(n);
        time_out(n);
        EXPECT_TRUE(open(n)->hint_given());
        EXPECT_TRUE(hand_shown());
    }
}

// The hand drags the first block of the fewest moves to its new cells; made by a finger, that
// drag leaves one move fewer to the exit.
TEST_F(LevelHintTest, TheBlockLevelsShowTheFirstBlockOfTheShortestWay) {
    for (const auto& [n, fewest] : {std::pair{4, 23}, std::pair{16, 22}}) {
        SCOPED_TRACE("level " + std::to_string(n));
        time_out(n);
        time_out(n);
        auto* l = dynamic_cast<level_4*>(open(n));
        ASSERT_NE(l, nullptr);
        ASSERT_TRUE(hand_shown());
        const auto [from, to] = hint_drag();
        int taken = 0;
        for (int i = 1; i <= l->block_count(); ++i) {
            if (l->block(i)->position() == from) taken = i;
        }
        ASSERT_NE(taken, 0) << "the hand starts on no block";
        EXPECT_NE(from, to);
        at(3.5);  // past the start, as a child would wait for the instruction
        drag_in_layer(from, to);
        EXPECT_FALSE(hand_shown());
        EXPECT_EQ(l->block(taken)->position(), to);
        const auto plan = blocks::plan_block_moves(*blocks::read_block_board(*l));
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->size(), static_cast<std::size_t>(fewest - 1));
    }
}

// The hand taps the tile of the first of the fewest slides; tapped, it leaves one slide fewer.
TEST_F(LevelHintTest, TheSlidingPictureShowsTheFirstOfTheFewestSlides) {
    for (int seed : {1, 7, 13}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        set_layout_seed_override(seed);
        progress::attempt_failed(11);
        progress::attempt_failed(11);
        auto* l = dynamic_cast<level_11*>(open(11));
        ASSERT_NE(l, nullptr);
        ASSERT_TRUE(hand_shown());
        const auto grid = [l] {
            level_11::TileGrid g{};
            for (int t = 1; t <= level_11::kTiles; ++t) {
                for (int c = 1; c <= 9; ++c) {
                    if (l->tile(t)->position() == level_11::cell(c)) g[static_cast<std::size_t>(c)] = t;
                }
            }
            return g;
        };
        const std::size_t before = level_11::fewest_slides(grid())->size();
        const Vec2 tip{hand()->position().x, hand()->position().y + LevelFrame::kHintBob};
        at(level_11::kStartLock + 0.2);
        // The fingertip is on a tile beside the empty cell.
        int tapped = 0;
        for (int t = 1; t <= level_11::kTiles; ++t) {
            if (std::abs(l->tile(t)->position().x - tip.x) < 1 &&
                std::abs(l->tile(t)->position().y - tip.y) < LevelFrame::kHintBob + 1) {
                tapped = t;
            }
        }
        ASSERT_NE(tapped, 0) << "the hand is on no tile";
        tap_in_layer(l->tile(tapped)->position());
        at(now() + 1);
        EXPECT_EQ(level_11::fewest_slides(grid())->size(), before - 1);
    }
}

// The hand's fingertip is on the top disc just when a tap there counts, and lifted off it
// for the rest of the turn; a tap made when it is down stops the disc.
TEST_F(LevelHintTest, TheSpinningDiscsHandTapsInTime) {
    time_out(14);
    time_out(14);
    auto* l = dynamic_cast<level_14*>(open(14));
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(hand_shown());
    const Vec2 disc = l->disc(1)->position();
    int down_in_window = 0, down_outside = 0, up = 0;
    for (int k = 0; k < 8 * 60; ++k) {
        // The hand follows the disc as it stood when the step began.
        const float angle = l->disc(1)->rotation();
        game.steps(1);
        const bool down = hand()->position() == disc;
        EXPECT_FLOAT_EQ(hand()->position().x, disc.x);
        if (down && angle <= level_14::kWindow) ++down_in_window;
        if (down && angle > level_14::kWindow) ++down_outside;
        if (!down) ++up;
    }
    EXPECT_GT(down_in_window, 10);  // twice 20° of a 4 s turn
    EXPECT_EQ(down_outside, 0);
    EXPECT_GT(up, 300);
    while (hand()->position() != disc) game.steps(1);
    tap_in_layer(disc);
    game.steps(2);
    EXPECT_TRUE(l->stopped(1));
    EXPECT_FALSE(hand_shown());
}

// The hand draws the first line of a whole stroke, from a dot the figure can be drawn from.
TEST_F(LevelHintTest, TheOneStrokeLevelsShowTheFirstLineFromAStartThatWorks) {
    for (int n : {15, 20}) {
        SCOPED_TRACE("level " + std::to_string(n));
        time_out(n);
        time_out(n);
        auto* l = dynamic_cast<level_15*>(open(n));
        ASSERT_NE(l, nullptr);
        ASSERT_TRUE(hand_shown());
        const auto [from, to] = hint_drag();
        int a = 0, b = 0;
        for (int d = 1; d <= l->figure().dots; ++d) {
            if (l->dot(d)->position() == from) a = d;
            if (l->dot(d)->position() == to) b = d;
        }
        ASSERT_NE(a, 0);
        ASSERT_NE(b, 0);
        // Both figures have two dots with an odd number of lines: a stroke must start at one.
        EXPECT_EQ(neighbours_of(l->figure(), a).size() % 2, 1u);
        at(2);
        drag_in_layer(from, to, false);
        EXPECT_TRUE(l->marked(a, b));
        EXPECT_EQ(l->drawn_lines(), 1);
    }
}

}  // namespace
