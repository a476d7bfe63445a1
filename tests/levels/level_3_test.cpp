// Level 3, the tilt maze: the tilt sets the ball's speed, the green hole wins (even in the last
// second), a dark hole loses with Replay, the time-out loses, and the run replays exactly.

#include "game/levels/level_3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "engine/input/event_dispatcher.h"
#include "engine/services/random.h"
#include "game/autoplay/solver.h"
#include "game/effects/helper_class.h"
#include "game/physics/shape_cache.h"
#include "host/desktop/inspect.h"
#include "tests/levels/level_support.h"

namespace {

using test::find_type;

// Plays the tilt maze through a running game and checks its board, its ways to win and lose, and
// its repeatability. A tilt becomes the ball's speed on the next step, and the level then judges
// where the ball's centre lies. Tests either steer by tilting or drop the ball near a hole, then
// read the outcome, popup, sounds and saved unlock. Each must open the level first, since the
// helpers act on the level that is running.
class Level3Test : public test::LevelTest {
  protected:
    level_3* open() {
        open_level(3);
        game.steps(1);
        return find_type<level_3>(game);
    }
    void tilt(double x, double y) {
        game.tilt(x, y, -1);
        game.steps(1);
    }
    /// Puts the ball at a point of the layer, at rest.
    static void put_ball(level_3& l, engine::Vec2 at) {
        // The body takes metres and the callers give layer units, so the point is converted here.
        // Clearing the speed as well keeps earlier motion from carrying the ball off the chosen
        // spot.
        l.ball_body()->SetTransform(PhysicsLevel::to_metres(at), 0);
        l.ball_body()->SetLinearVelocity(b2Vec2_zero);
    }
};

TEST_F(Level3Test, TheBoardIsBuiltFromOneShapeFile) {
    level_3* l = open();
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->ball()->tag(), level_3::kBallTag);
    EXPECT_EQ(l->ball()->local_z_order(), level_3::kBallZ);
    EXPECT_EQ(l->ball()->position(), level_3::kBallStart);
    EXPECT_EQ(l->world().GetGravity(), b2Vec2(0, 0));
    // The maze picture's eight walls, on a static body at the picture's centre.
    int walls = 0;
    for (b2Fixture* f = l->panel_body()->GetFixtureList(); f; f = f->GetNext()) ++walls;
    EXPECT_EQ(walls, 8);
    EXPECT_EQ(l->panel_body()->GetType(), b2_staticBody);
    // At 32 units to the metre this is (512, 326) in layer units.
    EXPECT_EQ(l->panel_body()->GetPosition(), b2Vec2(16, 10.1875f));
    // What `mindloft inspect` shows of the same file.
    std::ostringstream json;
    std::string error;
    ASSERT_EQ(desktop::inspect_file("level_3_main.plist", json, error), 0) << error;
    EXPECT_NE(json.str().find("\"name\": \"Phase_3_panel\""), std::string::npos) << json.str();
    EXPECT_NE(json.str().find("\"ptm_ratio\": 32"), std::string::npos);
}

TEST_F(Level3Test, TiltSetsTheSpeedAndZeroNeverWakesASleepingBall) {
    level_3* l = open();
    ASSERT_NE(l, nullptr);
    b2Body* ball = l->ball_body();
    game.advance(1);
    ASSERT_FALSE(ball->IsAwake()) << "a ball left alone falls asleep";
    const b2Vec2 rest = ball->GetPosition();
    // Box2D wakes a body only for a speed other than zero, so thirty flat readings must leave the
    // ball asleep and exactly where it was.
    for (int i = 0; i < 30; ++i) tilt(0, 0);
    EXPECT_FALSE(ball->IsAwake());
    EXPECT_EQ(ball->GetPosition(), rest);

    tilt(0.5, -0.25);
    EXPECT_TRUE(ball->IsAwake());
    // The speed is ten times the tilt, in metres per second. These tilts are exact in binary, so
    // plain equality holds.
    EXPECT_EQ(ball->GetLinearVelocity(), b2Vec2(5, -2.5f));
    tilt(0, 0);
    EXPECT_EQ(ball->GetLinearVelocity(), b2Vec2(0, 0)) << "flat stops the ball dead";
}

// Readings no device gives are refused where input enters: they would throw the ball to
// infinity, where its position is not a number and meets every zone, the goal's included.
TEST_F(Level3Test, NonFiniteOrHugeTiltReadingsAreRefused) {
    const double huge[][3] = {{1e38, 0, -1},
                              {0, -1e38, -1},
                              {std::numeric_limits<double>::infinity(), 0, -1},
                              {0, std::nan(""), -1},
                              {17, 0, -1},
                              {0, 0, -1e300}};
    level_3* l = open();
    ASSERT_NE(l, nullptr);
    game.advance(3.1);
    tilt(0.5, -0.25);
    const b2Vec2 moving = l->ball_body()->GetLinearVelocity();
    for (const auto& r : huge) {
        game.tilt(r[0], r[1], r[2]);
        game.steps(1);
        EXPECT_EQ(l->ball_body()->GetLinearVelocity(), moving) << r[0] << " " << r[1] << " " << r[2];
    }
    game.advance(1);
    EXPECT_TRUE(std::isfinite(l->ball()->position().x) && std::isfinite(l->ball()->position().y));
    EXPECT_FALSE(l->finished());
    EXPECT_EQ(game.store().get_int("Level_4_open"), 0);
    // The strongest reading a device gives is still taken.
    tilt(0, engine::EventDispatcher::kMaxTiltReading);
    EXPECT_GT(l->ball_body()->GetLinearVelocity().y, 100.0f);
}

// The ball is a circle on the screen whichever way it has rolled.
TEST_F(Level3Test, TheBallIsRoundOnTheScreenAsItRolls) {
    level_3* l = open();
    ASSERT_NE(l, nullptr);
    const engine::Size picture = l->ball()->content_size();
    EXPECT_EQ(picture.width, picture.height);
    game.advance(3.1);
    for (int i = 0; i < 90; ++i) tilt(i < 45 ? 0.3 : -0.3, -0.4);  // along walls: it spins
    ASSERT_NE(l->ball_body()->GetAngle(), 0.0f);
    const engine::Rect shown = l->ball()->node_to_world_transform().apply(
        engine::Rect{0, 0, picture.width, picture.height});
    EXPECT_NEAR(shown.size.width, level_3::kBallShown, 0.01);
    EXPECT_NEAR(shown.size.height, level_3::kBallShown, 0.01);
}

TEST_F(Level3Test, ABallCentreTwentyUnitsFromATrapInBothAxesFallsIn) {
    // Trap indexes count from 0, while the trace text counts from 1. An offset of exactly 20 still
    // falls in; 21 or 20.5 on a single axis is enough to stay out.
    const struct {
        int trap;
        engine::Vec2 offset;
        bool falls;
    } cases[] = {
        {0, {20, 20}, true},  {1, {20, 20}, true},     {2, {-20, 20}, true},
        {1, {21, 20}, false}, {1, {20, 20.5f}, false}, {0, {-20, 20}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("trap " + std::to_string(c.trap + 1) + " at +(" + std::to_string(c.offset.x) +
                     ", " + std::to_string(c.offset.y) + ")");
        // Every case opens the level anew, because a fall ends the run and would spoil the next
        // case.
        level_3* l = open();
        ASSERT_NE(l, nullptr);
        put_ball(*l, level_3::kTrapsAt[static_cast<std::size_t>(c.trap)] + c.offset);
        game.steps(1);
        EXPECT_EQ(l->finished(), c.falls);
        EXPECT_EQ(l->ball()->opacity(), c.falls ? LevelFrame::kMarked : 255);
    }
}

TEST_F(Level3Test, TheGreenHoleInTheLastSecondWins) {
    level_3* l = open();
    ASSERT_NE(l, nullptr);
    at(119.5);
    // At tilt 0.3 the ball makes 3 m/s, or 96 units a second, so it can cover about 43 units
    // before the loop gives up at 119.95 s.
    put_ball(*l, {840, 541});
    tilt(0.3, 0);  // rolls into the goal's corner
    while (!l->finished() && now() < 119.95) game.steps(1);
    ASSERT_TRUE(l->finished());
    EXPECT_EQ(l->result(), std::optional<bool>(true));
    // This is past the two-minute limit, so the win must also outlast the moment the time would
    // have run out.
    at(121);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(l->next_button()->picture(), "Setting_Next.png");
    EXPECT_EQ(game.store().get_int("Level_4_open"), 1);
    // Which of the five voices plays is left open; the sum demands exactly one.
    int praise = 0;
    for (int v = 1; v <= 5; ++v) praise += plays_of("Appri_vocal_" + std::to_string(v) + ".mp3");
    EXPECT_EQ(praise, 1);
    EXPECT_GT(l->ball()->position().x, 5000) << "the ball has gone into the hole";
}

TEST_F(Level3Test, ATrapLosesAndReplayStartsAfresh) {
    level_3* l = open();
    ASSERT_NE(l, nullptr);
    put_ball(*l, {346, 262});
    tilt(0, -0.3);
    while (!l->finished() && now() < 2) game.steps(1);
    ASSERT_TRUE(l->finished());
    EXPECT_EQ(l->result(), std::optional<bool>(false));
    // The later checks count from the step in which the fall was noticed, and bracket the voice
    // and the popup from both sides.
    const double fell = now();
    const auto sorry = [this] {
        return plays_of("Appri_Wrong_vocal_1.mp3") + plays_of("Appri_Wrong_vocal_2.mp3");
    };
    at(fell + 0.15);
    EXPECT_EQ(sorry(), 0);
    at(fell + 0.25);
    EXPECT_EQ(sorry(), 1) << "a kind voice, not praise";
    at(fell + 0.7);
    EXPECT_EQ(l->popup(), nullptr);
    at(fell + 0.76);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_banner()->picture(), "Popup_fail.png");
    const std::string display = l->time_label()->string();
    game.advance(3);
    EXPECT_EQ(l->time_label()->string(), display) << "the countdown stopped";
    EXPECT_EQ(game.store().get_int("Level_4_open"), 0);

    tap_node(*l->next_button());
    game.advance(1.5);
    level_3* again = find_type<level_3>(game);
    ASSERT_NE(again, nullptr);
    // Only the old address is compared; nothing may be read through l once the replay has replaced
    // the level.
    EXPECT_NE(again, l);
    EXPECT_EQ(again->ball()->position(), level_3::kBallStart);
    EXPECT_EQ(again->ball()->opacity(), 255);
    EXPECT_FALSE(again->finished());
    EXPECT_EQ(again->time_label()->string(), "2:00");
}

TEST_F(Level3Test, ATimeOutWithTheBallStillRollingLoses) {
    level_3* l = open();
    ASSERT_NE(l, nullptr);
    // Back and forth in the start column until the time is up.
    while (now() < 120.5) {
        // Even seconds tilt down and odd ones up: 5.3 s gives +0.4. That is at most 128 units each
        // way.
        tilt(0, static_cast<int>(now()) % 2 ? 0.4 : -0.4);
    }
    ASSERT_NE(l->popup(), nullptr);
    // A time-out sets the result but not finished(), which here tells a fall into a hole from a
    // lapse of time.
    EXPECT_FALSE(l->finished());
    EXPECT_EQ(l->ball()->opacity(), 255);
    EXPECT_EQ(l->result(), std::optional<bool>(false));
    EXPECT_EQ(l->result_banner()->picture(), "Popup_fail.png");
    EXPECT_EQ(l->next_button()->picture(), "SS_restart.png");
    EXPECT_EQ(game.store().get_int("Level_4_open"), 0);
}

// The same tilts from the same seed end with the ball at the same place to the last bit, in
// every build: the hash of the bodies' positions is kept here.
TEST_F(Level3Test, FixedTiltsEndInAKnownState) {
    set_layout_seed_override(3);
    engine::seed_platform_random(3);
    level_3* l = open();
    ASSERT_NE(l, nullptr);
    for (int i = 0; i < 600; ++i) {
        tilt(0.3 * ((i / 40) % 3 - 1), -0.45 + 0.002 * (i % 50));
    }
EXPECT_EQ(l->fingerprint(), 769895856846122672u)
        << l->ball_body()->GetPosition().x << ", " << l->ball_body()->GetPosition().y;
}

// The solver rolls the ball home from wherever a child has left it, in every stretch of the
// maze, without passing over a dark hole.
TEST_F(Level3Test, TheSolverWinsFromTheBallAnywhere) {
    const engine::Vec2 starts[] = {{200, 500}, {160, 110}, {700, 145}, {860, 250}, {600, 280},
                                   {400, 225}, {320, 520}, {560, 545}, {450, 400}, {850, 350}};
    for (const engine::Vec2 start : starts) {
        SCOPED_TRACE(testing::Message() << start.x << ", " << start.y);
        level_3* l = open();
        ASSERT_NE(l, nullptr);
        game.advance(3.1);
        put_ball(*l, start);
        auto solver = autoplay::make_solver_for(3);
        ASSERT_TRUE(play(*solver, 110));
        EXPECT_EQ(l->result(), std::optional<bool>(true));
    }
}

// After two lost attempts in a row the hand glides from the ball down the left column, the way
// the ball first has to roll; it goes once the ball has rolled off its start. A win in between:
// no hand.
TEST_F(Level3Test, AfterTwoLostAttemptsTheHandShowsTheWayDownTheLeftColumn) {
    const auto lose = [&] {
        level_3* l = open();
        ASSERT_FALSE(l->hint_given());
        at(l->info().timeout_seconds + 0.5);
        ASSERT_EQ(l->result(), std::optional<bool>(false));
    };
    lose();
    lose();
    level_3* l = open();
    ASSERT_TRUE(l->hint_given());
    engine::Sprite* hand = l->effects()->hint_hand();
    ASSERT_TRUE(hand && hand->is_visible());
    EXPECT_EQ(hand->position(), level_3::kBallStart);
    at(0.45 + 1.2 + 0.1);
    EXPECT_EQ(hand->position(), level_3::kFirstWayEnd);
    // Tilting that way rolls the ball down the column, and the hand goes.
    at(3.1);
    for (int i = 0; i < 40; ++i) tilt(0, -0.5);
    EXPECT_LT(l->ball()->position().y, level_3::kBallStart.y - level_3::kHintGoesAfter);
    EXPECT_NEAR(l->ball()->position().x, level_3::kBallStart.x, 30.0f);
    EXPECT_FALSE(hand->is_visible());
    // After the instruction the voice says, once, to roll the ball that way: no finger plays
    // the maze.
    at(20);
    EXPECT_EQ(plays_of(level_3::kHintVoice), 1);
    EXPECT_EQ(plays_of(LevelFrame::kHintVoice), 0);

    auto solver = autoplay::make_solver_for(3);
    ASSERT_TRUE(play(*solver, 100));
    ASSERT_EQ(l->result(), std::optional<bool>(true));
    lose();
    l = open();
    EXPECT_FALSE(l->hint_given());
    EXPECT_FALSE(l->effects()->hint_hand() && l->effects()->hint_hand()->is_visible());
}

}  // namespace
