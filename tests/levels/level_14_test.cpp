// Level 14, the spinning discs: the scene, the spin and its wrap, the window, what a good tap and
// a miss do, stopped discs, the win at the fastest turn, and discs that never share a touch.

#include "game/levels/level_14.h"

#include <gtest/gtest.h>

#include "game/effects/helper_class.h"
#include "tests/levels/level_support.h"

namespace {

class DiscTest : public test::LevelTest {
  protected:
    level_14* open() {
        open_level(14);
        return test::find_type<level_14>(game);
    }
    /// Steps until disc n shows an angle at or below `angle` (at most one more turn).
    void until_angle(level_14& l, int n, float angle) {
        for (int i = 0; i < 300 && l.disc(n)->rotation() > angle; ++i) game.steps(1);
        ASSERT_LE(l.disc(n)->rotation(), angle) << "disc " << n;
    }
    /// Steps until disc n has started a fresh turn (its angle is back near 0).
    void until_new_turn(level_14& l, int n) {
        for (int i = 0; i < 300 && l.disc(n)->rotation() < -10; ++i) game.steps(1);
        ASSERT_GT(l.disc(n)->rotation(), -10) << "disc " << n;
    }
    void tap_disc(level_14& l, int n) { tap_node(*l.disc(n)); }
    /// Waits for disc n's window and taps it there.
    void stop_in_window(level_14& l, int n) {
        until_new_turn(l, n);
        until_angle(l, n, level_14::kWindow);
        tap_disc(l, n);
        ASSERT_TRUE(l.stopped(n)) << "disc " << n;
    }
    int stopped_count(level_14& l) {
        int s = 0;
        for (int n = 1; n <= level_14::kDiscs; ++n) s += l.stopped(n);
        return s;
    }
};

TEST_F(DiscTest, BuildsTheDiscsRoundTheFlowerAndSpinsThemAfterOneSecond) {
    level_14* l = open();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(help_level_14, l->effects());
    EXPECT_EQ(l->effects()->hint_hand(), nullptr);
    EXPECT_EQ(l->centre()->position(), engine::Vec2(504, 318));
    for (int n = 1; n <= level_14::kDiscs; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        EXPECT_EQ(l->disc(n)->picture(), "Level_14_round_" + std::to_string(n) + ".png");
        EXPECT_EQ(l->part(n)->picture(), "Level_14_round_part_" + std::to_string(n) + ".png");
        EXPECT_EQ(l->disc(n)->position(), level_14::disc_positions().at(i));
        EXPECT_EQ(l->part(n)->position(), level_14::part_positions().at(i));
        EXPECT_EQ(l->disc(n)->local_z_order(), n);
        EXPECT_EQ(l->part(n)->local_z_order(), n);
        EXPECT_LT(l->disc(n)->order_of_arrival(), l->part(n)->order_of_arrival());
    }
    EXPECT_EQ(level_14::disc_positions().front(), engine::Vec2(504, 564));
    EXPECT_EQ(level_14::part_positions().back(), engine::Vec2(394, 374));

    at(0.98);
    for (int n = 1; n <= level_14::kDiscs; ++n) EXPECT_EQ(l->disc(n)->rotation(), 0) << n;
    at(1.1);
    EXPECT_EQ(plays_of("Vocal_level_14.mp3"), 1);
    for (int n = 1; n <= level_14::kDiscs; ++n) EXPECT_LT(l->disc(n)->rotation(), 0) << n;
    // Counter-clockwise, a full turn in 4 s.
    at(3.0);
    EXPECT_NEAR(l->disc(1)->rotation(), -180, 2);
}

TEST_F(DiscTest, TheAngleRunsToAFullTurnAndTheNextTurnStartsAtZero) {
    level_14* l = open();
    at(1.0);
    // Seen by a touch at the turn's last step, the angle has reached the full turn: the engine
    // does not keep it within one turn, and the per-frame check brings it back.
    until_angle(*l, 1, -359.9f);
    EXPECT_FLOAT_EQ(l->disc(1)->rotation(), -360);
    game.steps(1);
    EXPECT_EQ(l->disc(1)->rotation(), 0);
    game.steps(1);
    EXPECT_LT(l->disc(1)->rotation(), 0);
    EXPECT_GT(l->disc(1)->rotation(), -2);
    // Ten turns on, every disc is still within its first turn's angles.
    at(41.0);
    for (int n = 1; n <= level_14::kDiscs; ++n) {
        EXPECT_GT(l->disc(n)->rotation(), -360) << n;
        EXPECT_LE(l->disc(n)->rotation(), 0) << n;
    }
}

// The discs are drawn at the angle of the game's last even step, so every other frame has
// nothing to redraw; their own angle, which the taps go by, moves on every step, and a disc
// that comes upright is drawn upright at once.
TEST_F(DiscTest, TheDiscsAreDrawnTurnedOnEveryOtherStepAndUprightAtOnce) {
    level_14* l = open();
    at(1.5);
    for (int n = 1; n <= level_14::kDiscs; ++n) {
        int changes = 0;
        float shown = l->drawn_angle(n), own = l->disc(n)->rotation();
        for (int k = 0; k < 40; ++k) {
            game.steps(1);
            ASSERT_NE(l->disc(n)->rotation(), own) << "disc " << n << " step " << k;
            own = l->disc(n)->rotation();
            const bool even = (game.step_count() - 1) % 2 == 0;
            if (even) {
                EXPECT_EQ(l->drawn_angle(n), own) << "disc " << n << " step " << k;
            }
            if (l->drawn_angle(n) != shown) {
                EXPECT_TRUE(even) << "disc " << n << " turned on an odd step " << k;
                ++changes;
            }
            shown = l->drawn_angle(n);
        }
        EXPECT_EQ(changes, 20) << "disc " << n;
    }
    // At the end of a turn, on whichever step it falls, the disc is drawn upright.
    for (int n : {1, 2}) {
        until_angle(*l, n, -359.9f);
        game.steps(1);
        EXPECT_EQ(l->disc(n)->rotation(), 0) << n;
        EXPECT_EQ(l->drawn_angle(n), 0) << n;
        if (n == 1) game.steps(1);  // the second disc's turn ends on the other kind of step
    }
    // A good tap stands it upright at once too.
    until_angle(*l, 3, level_14::kWindow);
    if ((game.step_count() - 1) % 2 == 0) game.steps(1);
    tap_disc(*l, 3);
    game.steps(1);
    ASSERT_TRUE(l->stopped(3));
    EXPECT_EQ(l->drawn_angle(3), 0);
}

TEST_F(DiscTest, ATapCountsOnlyInTheLastTwentyDegrees) {
    struct Case {
        float angle;  // the tap comes at the first step the disc shows this or less
        bool good;
    };
    const Case cases[] = {{-20, false}, {-330, false}, {-339, false},
                          {-340, true}, {-350, true},  {-359, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE("angle " + std::to_string(c.angle));
        level_14* l = open();
        at(1.0);
        until_angle(*l, 2, c.angle);
        const float seen = l->disc(2)->rotation();
        const float disc3 = l->disc(3)->rotation();
        game.audio().clear();
        tap_disc(*l, 2);
        EXPECT_EQ(plays_of("tap button.mp3"), 1);
        EXPECT_EQ(seen <= level_14::kWindow, c.good);
        EXPECT_EQ(l->stopped(2), c.good);
        if (c.good) {
            EXPECT_EQ(l->disc(2)->rotation(), 0);
            EXPECT_FLOAT_EQ(l->turn_time(), 3.5f);
            ASSERT_NE(l->effects()->star_burst(), nullptr);
            EXPECT_EQ(l->effects()->star_burst()->position(), l->disc(2)->position());
            // The others turn on.
            EXPECT_FALSE(l->stopped(3));
            EXPECT_NE(l->disc(3)->rotation(), disc3);
        } else {
            // A miss sets every disc spinning again from where it stands.
            EXPECT_FLOAT_EQ(l->turn_time(), 4.0f);
            EXPECT_LT(l->disc(2)->rotation(), 0);
        }
    }
}

TEST_F(DiscTest, ATapBeforeTheSpinIsAMissAndStartsIt) {
    level_14* l = open();
    at(0.5);
    game.audio().clear();
    tap_disc(*l, 4);
    EXPECT_EQ(plays_of("tap button.mp3"), 1);
    EXPECT_FALSE(l->stopped(4));
    game.steps(2);
    for (int n = 1; n <= level_14::kDiscs; ++n) EXPECT_LT(l->disc(n)->rotation(), 0) << n;
    EXPECT_EQ(stopped_count(*l), 0);
}

TEST_F(DiscTest, AGoodTapSpeedsUpTheOthersFromTheirNextTurn) {
    level_14* l = open();
    at(1.0);
    stop_in_window(*l, 1);
    EXPECT_FLOAT_EQ(l->turn_time(), 3.5f);
    // Disc 2 finishes its turn at the old speed, then takes 3.5 s a turn.
    until_new_turn(*l, 2);
    const double turn_started = now();
    until_angle(*l, 2, -359.9f);
    EXPECT_NEAR(now() - turn_started, 3.5, 0.05);
}

TEST_F(DiscTest, AMissReleasesTheStoppedDiscs) {
    level_14* l = open();
    at(1.0);
    stop_in_window(*l, 1);
    stop_in_window(*l, 2);
    EXPECT_FLOAT_EQ(l->turn_time(), 3.0f);
    until_new_turn(*l, 3);
    game.steps(20);
    tap_disc(*l, 3);  // far from its window
    EXPECT_EQ(stopped_count(*l), 0);
    EXPECT_FLOAT_EQ(l->turn_time(), 4.0f);
    game.steps(2);
    EXPECT_LT(l->disc(1)->rotation(), 0);
    EXPECT_GT(l->disc(1)->rotation(), -5);
    // Back at the first speed: 4 s to the full turn.
    const double released = now();
    until_angle(*l, 1, -359.9f);
    EXPECT_NEAR(now() - released, 4.0, 0.1);
}

TEST_F(DiscTest, AStoppedDiscIgnoresTapsSilently) {
    level_14* l = open();
    at(1.0);
    stop_in_window(*l, 5);
    game.audio().clear();
    tap_disc(*l, 5);
    game.steps(3);
    EXPECT_EQ(plays_of("tap button.mp3"), 0);
    EXPECT_TRUE(l->stopped(5));
    EXPECT_EQ(l->disc(5)->rotation(), 0);
    EXPECT_FLOAT_EQ(l->turn_time(), 3.5f);
    EXPECT_LT(l->disc(1)->rotation(), 0);
}

TEST_F(DiscTest, TheLastDiscCanBeStoppedAtTwoSecondsATurnAndWins) {
    level_14* l = open();
    at(1.0);
    for (int n = 1; n <= 4; ++n) stop_in_window(*l, n);
    EXPECT_FLOAT_EQ(l->turn_time(), 2.0f);
    // Disc 5's window at the fastest turn: the steps at which a touch sees 20° or less to go.
    until_new_turn(*l, 5);
    int window = 0;
    while (l->disc(5)->rotation() > -300) game.steps(1);
    for (int i = 0; i < 40; ++i) {
        const float a = l->disc(5)->rotation();
        window += a <= level_14::kWindow && a >= level_14::kFullTurn;
        game.steps(1);
    }
    EXPECT_GE(window, 6);
    EXPECT_LE(window, 8);

    until_new_turn(*l, 5);
    until_angle(*l, 5, level_14::kWindow);
    tap_disc(*l, 5);
    EXPECT_TRUE(l->solved());
    EXPECT_EQ(l->result(), std::optional<bool>(true));
    EXPECT_EQ(game.store().get_int("Level_15_open", 0), 1);
    EXPECT_EQ(l->popup(), nullptr);
    game.advance(0.55);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    int praise = 0;
    for (const auto& p : effects_played()) praise += p.file.rfind("Appri_vocal_", 0) == 0;
    EXPECT_EQ(praise, 1);
}

TEST_F(DiscTest, TheBoxesOfTwoTurnedDiscsNeverOverlap) {
    level_14* l = open();
    for (int a = 1; a <= level_14::kDiscs; ++a) {
        for (int b = a + 1; b <= level_14::kDiscs; ++b) {
            for (int ra = 0; ra < 90; ra += 5) {
                for (int rb = 0; rb < 90; rb += 5) {
                    l->disc(a)->set_rotation(static_cast<float>(-ra));
                    l->disc(b)->set_rotation(static_cast<float>(-rb));
                    EXPECT_FALSE(l->disc(a)->bounding_box().intersects(l->disc(b)->bounding_box()))
                        << "discs " << a << " and " << b << " at " << ra << "° and " << rb << "°";
                }
            }
        }
    }
}

}  // namespace
