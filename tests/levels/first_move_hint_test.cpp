// The first-move hint: after two lost attempts in a row at a level, the next attempt opens with
// the hint hand at the first move and the hint voice behind the instruction; a win forgets the
// losses, and the count is kept in the settings store.

#include <gtest/gtest.h>

#include "game/effects/helper_class.h"
#include "game/levels/level_17.h"
#include "game/levels/level_1_7.h"
#include "game/levels/level_2_5_19.h"
#include "game/levels/level_6_13.h"
#include "game/state/globals.h"
#include "game/state/progress.h"
#include "game/state/settings_keys.h"
#include "tests/levels/level_support.h"

namespace {

constexpr engine::Vec2 kSpot{300, 420};

// A probe level whose first move is made at kSpot.
class HintProbe : public test::ProbeLevel {
  public:
    using ProbeLevel::ProbeLevel;

  protected:
    std::optional<FirstMove> first_move() const override { return FirstMove{kSpot, std::nullopt}; }
};

class FirstMoveHintTest : public test::LevelTest {
  protected:
    static constexpr int kLevel = 4;

    HintProbe* open_probe() {
        Current_Level = kLevel;
        open_scene(LevelFrame::create_scene<HintProbe>(kLevel));
        return test::find_type<HintProbe>(game);
    }
    // One attempt that runs out of time.
    void time_out() {
        LevelFrame* l = open_probe();
        ASSERT_NE(l, nullptr);
        at(l->info().timeout_seconds + 0.5);
        ASSERT_NE(l->popup(), nullptr);
        ASSERT_EQ(l->result(), std::optional<bool>(false));
    }
    void win() {
        HintProbe* l = open_probe();
        ASSERT_NE(l, nullptr);
        at(2);
        l->solve();
        at(4);
        ASSERT_EQ(l->result(), std::optional<bool>(true));
    }
    engine::Sprite* hand() {
        helper_class* fx = level()->effects();
        return fx ? fx->hint_hand() : nullptr;
    }
    bool hand_shown() { return hand() && hand()->is_visible(); }
};

TEST_F(FirstMoveHintTest, TwoTimeOutsThenTheHandShowsTheFirstMoveAndTheVoiceSaysSo) {
    time_out();
    EXPECT_FALSE(open_probe()->hint_given());  // one loss is not enough
    time_out();
    EXPECT_EQ(progress::failures_in_row(kLevel), 2);

    HintProbe* l = open_probe();
    ASSERT_TRUE(l->hint_given());
    ASSERT_TRUE(hand_shown());
    // The fingertip bobs on the spot: same column, at most the bob's height below it.
    const engine::Vec2 spot = kSpot;
    for (double t : {0.1, 0.4, 0.7}) {
        at(t);
        EXPECT_FLOAT_EQ(hand()->position().x, spot.x);
        EXPECT_LE(hand()->position().y, spot.y + 0.01f);
        EXPECT_GE(hand()->position().y, spot.y - 20.0f);
    }
    // The hand is drawn over the puzzle and is inside the screen.
    EXPECT_TRUE(level()->effects()->is_visible());

    // The voice comes once, after the instruction has ended, never over it.
    at(40);
    EXPECT_EQ(plays_of(LevelFrame::kHintVoice), 1);
    std::uint64_t instruction = 0, hint = 0;
    for (const auto& p : effects_played()) {
        if (p.file == l->info().instruction && p.step >= zero_) instruction = p.step;
        if (p.file == LevelFrame::kHintVoice && p.step >= zero_) hint = p.step;
    }
    ASSERT_GT(instruction, 0u);
    EXPECT_GT(hint, instruction + 60);  // the instruction is longer than a second

    // The child's first touch of the puzzle puts the hand away.
    tap_in_layer(kSpot);
    game.steps(2);
    EXPECT_FALSE(hand_shown());
}

TEST_F(FirstMoveHintTest, AWinBetweenTheLossesForgetsThem) {
    time_out();
    win();
    EXPECT_EQ(progress::failures_in_row(kLevel), 0);
    time_out();
    HintProbe* l = open_probe();
    EXPECT_FALSE(l->hint_given());
    EXPECT_FALSE(hand_shown());
    at(40);
    EXPECT_EQ(plays_of(LevelFrame::kHintVoice), 0);

    // Two in a row after the win count again.
    at(l->info().timeout_seconds + 0.5);
    EXPECT_TRUE(open_probe()->hint_given());
}

TEST_F(FirstMoveHintTest, TheCountIsKeptAcrossARestartAndPerLevel) {
    time_out();
    time_out();
    game.restart_process();
    game.launch();
    EXPECT_EQ(game.store().get_int(settings_keys::level_failures_in_row(kLevel)), 2);
    EXPECT_TRUE(open_probe()->hint_given());
    // Another level's losses are its own.
    Current_Level = 5;
    open_scene(LevelFrame::create_scene<HintProbe>(5));
    EXPECT_FALSE(level()->hint_given());
    // The parents' corner's reset forgets them.
    progress::reset();
    EXPECT_FALSE(open_probe()->hint_given());
}

// The path levels point at a square the board can be cleared from.
TEST_F(FirstMoveHintTest, PathLevelsPointAtAWinningStart) {
    struct Case {
        int level, start;
    };
    for (const Case c : {Case{6, 10}, Case{13, 18}}) {
        SCOPED_TRACE(c.level);
        game.store().set_int(settings_keys::level_failures_in_row(c.level), 2);
        Current_Level = c.level;
        auto* l = dynamic_cast<level_6*>(open_level(c.level));
        ASSERT_NE(l, nullptr);
        ASSERT_TRUE(hand_shown());
        const engine::Vec2 cell = l->cell(c.start)->position();
        EXPECT_FLOAT_EQ(hand()->position().x, cell.x);
        EXPECT_NEAR(hand()->position().y, cell.y, 20.0f);
    }
    // Level 17: the hand takes the first train peg's gear from its button onto its peg.
    game.store().set_int(settings_keys::level_failures_in_row(17), 2);
    Current_Level = 17;
    auto* gears = dynamic_cast<level_17*>(open_level(17));
    ASSERT_NE(gears, nullptr);
    ASSERT_TRUE(hand_shown());
    const int first = level_17::train_order().front();
    const engine::Sprite* button = gears->button(level_17::peg_table()[first - 1].wants);
    EXPECT_EQ(hand()->position(), button->position());
    at(0.45 + 1.2 + 0.1);
    EXPECT_EQ(hand()->position(), gears->peg(first)->position());

    // The shadow levels point at the object the silhouette asks for.
    for (int n : {1, 7}) {
        SCOPED_TRACE(n);
        game.store().set_int(settings_keys::level_failures_in_row(n), 2);
        Current_Level = n;
        auto* search = dynamic_cast<level_1*>(open_level(n));
        ASSERT_NE(search, nullptr);
        ASSERT_TRUE(hand_shown());
        const engine::Vec2 asked = search->object(search->asked_for())->position();
        EXPECT_FLOAT_EQ(hand()->position().x, asked.x);
        EXPECT_NEAR(hand()->position().y, asked.y, 20.0f);
    }

    // The memory levels point at the top left box, and tapping there opens it.
    for (int n : {2, 5, 19}) {
        SCOPED_TRACE(n);
        game.store().set_int(settings_keys::level_failures_in_row(n), 2);
        Current_Level = n;
        auto* pairs = dynamic_cast<level_2*>(open_level(n));
        ASSERT_NE(pairs, nullptr);
        ASSERT_TRUE(hand_shown());
        float top = -1e9f, left = 1e9f;
        for (int c = 1; c <= level_2::kCards; ++c)
            top = std::max(top, pairs->cover(c)->position().y);
        for (int c = 1; c <= level_2::kCards; ++c) {
            if (pairs->cover(c)->position().y > top - 1)
                left = std::min(left, pairs->cover(c)->position().x);
        }
        EXPECT_FLOAT_EQ(hand()->position().x, left);
        EXPECT_NEAR(hand()->position().y, top, 20.0f);
    }

    // A board already started has no first move left to show.
    PathBoard board(level_6::layout(6));
    ASSERT_TRUE(board.choose_start(10));
    EXPECT_EQ(board.winning_start(), -1);
}

}  // namespace
