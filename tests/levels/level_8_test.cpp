// Level 8, the ball sorter: its layout and walls, the row buttons and their states, the green and
// black exit tests, one winning sequence of presses, and the same run ending in the same state.

#include "game/levels/level_8.h"

#include <gtest/gtest.h>


#include "engine/services/random.h"
#include "game/effects/helper_class.h"
#include "tests/levels/level_support.h"

namespace {

using test::find_type;

class Level8Test : public test::LevelTest {
  protected:
    level_8* open() {
        open_level(8);
        game.steps(1);
        return find_type<level_8>(game);
    }
    /// Past the board's one-second start lock.
    level_8* open_ready() {
        level_8* l = open();
        at(1.1);
        return l;
    }
    static int fixtures(b2Body* b) {
        int n = 0;
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) ++n;
        return n;
    }
    /// Puts a ball's centre at a point of the layer, at rest.
    static void put(level_8& l, int tag, engine::Vec2 at) {
        l.ball_body(tag)->SetTransform(PhysicsLevel::to_metres(at), 0);
        l.ball_body(tag)->SetLinearVelocity(b2Vec2_zero);
    }
    int taps() { return plays_of("tap button.mp3"); }
};

TEST_F(Level8Test, TheBoardIsBuiltAsLaidOut) {
    level_8* l = open();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->world().GetGravity(), b2Vec2(0, -20));
    EXPECT_EQ(l->time_frame()->position(), engine::Vec2(512, 710));
    // The walls: one static body with seventeen edges.
    int edges = 0;
    for (b2Body* b = l->world().GetBodyList(); b; b = b->GetNext()) {
        if (b->GetType() != b2_staticBody) continue;
        for (b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) {
            edges += f->GetType() == b2Shape::e_edge;
        }
    }
    EXPECT_EQ(edges, 17);
    const int pieces[] = {4, 2, 3, 2};  // the pieces drawn in each bar's picture
    for (int k = 1; k <= 4; ++k) {
        SCOPED_TRACE("row " + std::to_string(k));
        EXPECT_EQ(l->bar_body(k)->GetType(), b2_dynamicBody);
        EXPECT_EQ(fixtures(l->bar_body(k)), pieces[k - 1]);
        EXPECT_EQ(l->bar(k)->picture(), "Phse_8_line_" + std::to_string(k) + ".png");
        EXPECT_EQ(l->right_button(k)->opacity(), k == 2 ? LevelFrame::kMarked : 255);
        EXPECT_EQ(l->left_button(k)->picture(), "Phase_8_pre.png");
    }
    EXPECT_EQ(l->green_ball()->tag(), level_8::kGreenTag);
    EXPECT_EQ(l->green_ball()->local_z_order(), level_8::kBallZ);
    EXPECT_EQ(l->black_ball(1)->tag(), 1002);
}

TEST_F(Level8Test, RowTwosRightButtonChangesNothingAtTheStartAndItsLeftOnePushes) {
    level_8* l = open_ready();
    ASSERT_NE(l, nullptr);
    b2Body* bar = l->bar_body(2);
    const float start = bar->GetPosition().x;
    tap_node(*l->right_button(2));
    game.steps(1);
    EXPECT_EQ(taps(), 1) << "the tap still sounds";
    EXPECT_EQ(l->right_button(2)->opacity(), LevelFrame::kMarked);
    game.advance(1);
    EXPECT_NEAR(bar->GetPosition().x, start, 0.01);

    tap_node(*l->left_button(2));
    game.steps(1);
    EXPECT_EQ(l->right_button(2)->opacity(), 255);
    EXPECT_LT(bar->GetLinearVelocity().x, -0.95f * level_8::kPushSpeed);
    game.advance(2);
    EXPECT_NEAR((start - bar->GetPosition().x) * PhysicsLevel::kPtmRatio, 60, 1)
        << "the bar slides to the left wall";
}

TEST_F(Level8Test, ASecondTapWithinThePulseIsIgnored) {
    level_8* l = open_ready();
    ASSERT_NE(l, nullptr);
    tap_node(*l->right_button(1));
    game.advance(0.3);
    tap_node(*l->right_button(1));  // the button is still pulsing
    game.advance(0.1);
    EXPECT_EQ(taps(), 1);
    EXPECT_EQ(l->right_button(1)->opacity(), LevelFrame::kMarked);
    game.advance(0.3);
    tap_node(*l->left_button(1));  // another button pulses on its own
    game.advance(0.1);
    EXPECT_EQ(taps(), 2);
    EXPECT_EQ(l->right_button(1)->opacity(), 255);
}

TEST_F(Level8Test, OneWinningSequenceOfPressesWins) {
    level_8* l = open_ready();
    ASSERT_NE(l, nullptr);
    tap_node(*l->right_button(3));  // the black ball in row 2 drops into its pocket in row 3
    game.advance(1.5);
    tap_node(*l->left_button(2));  // row 2's hole comes under the green ball
    while (!l->result() && now() < 20) game.steps(1);
    EXPECT_EQ(l->result(), std::optional<bool>(true));
    EXPECT_EQ(l->green_ball()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(l->black_ball(0)->opacity(), 255);
    at(now() + 0.6);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(game.store().get_int("Level_9_open"), 1);
}

TEST_F(Level8Test, GreenAndBlackOutInTheSameFrameWins) {
    level_8* l = open();
    ASSERT_NE(l, nullptr);
    put(*l, level_8::kGreenTag, {61, 107});
    put(*l, level_8::kBlackTags[0], {61, 107});
    game.steps(1);
    EXPECT_EQ(l->result(), std::optional<bool>(true));
    EXPECT_EQ(l->green_ball()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(l->black_ball(0)->opacity(), 255) << "the black test did not run";
    EXPECT_EQ(l->ground_strip()->opacity(), LevelFrame::kMarked);
}

TEST_F(Level8Test, AfterTheGreenBallABlackOneChangesNothing) {
    level_8* l = open();
    ASSERT_NE(l, nullptr);
    put(*l, level_8::kGreenTag, {61, 107});
    game.steps(1);
    put(*l, level_8::kBlackTags[1], {61, 107});
    game.advance(1);
    EXPECT_EQ(l->black_ball(1)->opacity(), 255);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(game.store().get_int("Level_9_open"), 1);
    EXPECT_EQ(plays_of("Appri_Wrong_vocal_1.mp3") + plays_of("Appri_Wrong_vocal_2.mp3"), 0);
}

TEST_F(Level8Test, ABlackBallOutFirstLosesWhileTheCountdownRunsOn) {
    level_8* l = open();
    ASSERT_NE(l, nullptr);
    at(5);
    put(*l, level_8::kBlackTags[0], {61, 107});
    game.steps(1);
    EXPECT_EQ(l->result(), std::optional<bool>(false));
    EXPECT_EQ(l->black_ball(0)->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(l->black_ball(1)->opacity(), LevelFrame::kMarked);
    const std::string display = l->time_label()->string();
    at(5.6);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_banner()->picture(), "Popup_fail.png");
    EXPECT_EQ(plays_of("Appri_Wrong_vocal_1.mp3") + plays_of("Appri_Wrong_vocal_2.mp3"), 1)
        << "a kind voice, not the praise";
    at(8);
    EXPECT_NE(l->time_label()->string(), display);
    // The green ball reaching the exit now changes nothing.
    put(*l, level_8::kGreenTag, {61, 107});
    game.advance(1);
    EXPECT_EQ(l->green_ball()->opacity(), 255);
    EXPECT_EQ(game.store().get_int("Level_9_open"), 0);
}

// Row 4 to the right, then row 2 to the left: the black ball from row 2 comes to rest in row 3's
// left pocket, right over row 4's hole, with the green ball on top of it. Every push from there
// drops the black ball out first, so the level says at once that this try is over, while the
// balls still lie in the machine.
TEST_F(Level8Test, AMachineLeftWithNoWayForTheGreenBallLosesAtOnce) {
    level_8* l = open_ready();
    ASSERT_NE(l, nullptr);
    tap_node(*l->right_button(4));
    game.advance(1.5);
    tap_node(*l->left_button(2));
    while (!l->result() && now() < 8) game.steps(1);
    ASSERT_EQ(l->result(), std::optional<bool>(false)) << "the machine was left to run on";
    EXPECT_LT(now(), 6) << "said once the machine is at rest";
    for (int i = 0; i < 2; ++i) EXPECT_GT(l->black_ball(i)->position().y, level_8::kBelowTheBars);
    EXPECT_NEAR(l->black_ball(1)->position().x, 506, 6);
    EXPECT_GT(l->green_ball()->position().y, l->black_ball(1)->position().y);
    at(now() + 0.6);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_banner()->picture(), "Popup_fail.png");
    EXPECT_EQ(plays_of("Appri_Wrong_vocal_1.mp3") + plays_of("Appri_Wrong_vocal_2.mp3"), 1);
}

// After two attempts run out of time, the next opens with the hint hand on row 3's right button,
// the winning run's first push; the solver's look-ahead from the resting start begins the same.
TEST_F(Level8Test, TwoTimeOutsThenTheHandPointsAtTheFirstPush) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        level_8* l = open();
        ASSERT_NE(l, nullptr);
        EXPECT_FALSE(l->hint_given());
        at(l->info().timeout_seconds + 0.5);
        ASSERT_NE(l->popup(), nullptr);
        ASSERT_EQ(l->result(), std::optional<bool>(false));
    }
    level_8* l = open();
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(l->hint_given());
    const engine::Sprite* hand = l->effects()->hint_hand();
    ASSERT_NE(hand, nullptr);
    ASSERT_TRUE(hand->is_visible());
    const engine::Vec2 button = l->right_button(3)->position();
    EXPECT_FLOAT_EQ(hand->position().x, button.x);
    EXPECT_NEAR(hand->position().y, button.y, 20.0f);

    at(1.1);
    SorterMachine::Pose pose;
    std::printf("DBG g %f %f b %f %f b %f %f\n", l->green_ball()->position().x, l->green_ball()->position().y, l->black_ball(0)->position().x, l->black_ball(0)->position().y, l->black_ball(1)->position().x, l->black_ball(1)->position().y);
    for (int k = 1; k <= 4; ++k) std::printf("DBG bar %f %f\n", l->bar(k)->position().x, l->bar(k)->position().y);
    pose.balls = {l->green_ball()->position(), l->black_ball(0)->position(),
                  l->black_ball(1)->position()};
    std::array<bool, level_8::kRows> right{};
    for (int k = 1; k <= level_8::kRows; ++k) {
        pose.bars[static_cast<std::size_t>(k - 1)] = l->bar(k)->position();
        right[static_cast<std::size_t>(k - 1)] = l->right_button(k)->opacity() != 255;
    }
    const auto plan = SorterMachine::fewest_pushes(pose, right);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(*plan, (std::vector<int>{3, 2}));

    // Pushing where the hand points is that push.
    tap_node(*l->right_button(3));
    game.steps(1);
    EXPECT_EQ(l->right_button(3)->opacity(), LevelFrame::kMarked);
    EXPECT_FALSE(hand->is_visible());
}

// The same presses from the same seed end with every body at the same place to the last bit,
// in every build: the hash of the bodies' positions is kept here.
TEST_F(Level8Test, FixedPressesEndInAKnownState) {
    set_layout_seed_override(8);
    engine::seed_platform_random(8);
    level_8* l = open_ready();
    ASSERT_NE(l, nullptr);
    for (const auto& [row, right] : {std::pair{1, true}, {4, true}, {2, false}, {3, true}}) {
        tap_node(right ? *l->right_button(row) : *l->left_button(row));
        game.advance(1);
    }
    game.advance(3);
EXPECT_EQ(l->fingerprint(), 6233136782580194700u);
}

}  // namespace
