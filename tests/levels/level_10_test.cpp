// Level 10, stacking boxes: the start stack, lifting only a bin's movable box, which drops a bin
// allows, a forbidden drop brought back, the win test and a deterministic world.

#include "game/levels/level_10.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/services/random.h"
#include "engine/services/settings_store.h"
#include "game/effects/helper_class.h"
#include "levels/level_support.h"

namespace {

constexpr int kBox4 = level_10::kBox4;  // 1000
constexpr int kBox3 = 1001;
constexpr int kBox2 = 1002;
constexpr int kBox1 = level_10::kBox1;  // 1003
constexpr int E = level_10::kEmpty;

// Layer x over the middle of each bin, where a box falls straight in.
constexpr float kBinMiddle[] = {0, 300.5f, 510.5f, 723.0f};

class Level10Test : public test::LevelTest {
  protected:
    level_10* boxes() { return test::find_type<level_10>(game); }
    level_10* open() {
        auto* l = static_cast<level_10*>(open_level(10));
        // Four boxes fall in from 0.5 s to 2 s and have settled well before 8 s.
        at(8.0);
        return l;
    }
    engine::Vec2 on_screen(engine::Vec2 layer_point) {
        return boxes()->convert_to_world_space(layer_point);
    }
    /// The finger presses the box, holds it a moment after the lift, carries it over
    /// layer x `to_x`, waits for it to hang still and lets go; then the boxes come to rest.
    void carry(int tag, float to_x) {
        const engine::Vec2 from = boxes()->box(tag)->position();
        const engine::Vec2 press = on_screen(from);
        game.down(0, press.x, press.y);
        game.advance(0.5);
        const engine::Vec2 over = on_screen({to_x, 300});
        for (int i = 1; i <= 10; ++i) {
            const float t = float(i) / 10;
            game.move(0, press.x + (over.x - press.x) * t, press.y + (over.y - press.y) * t);
            game.steps(1);
        }
        game.advance(0.5);
        game.up(0, over.x, over.y);
        // A box hangs over its bin a moment, falls from the lift height and bounces for a good
        // three seconds.
        game.advance(5.0);
    }
    void carry_to_bin(int tag, int k) { carry(tag, kBinMiddle[k]); }
    void expect_bins(const level_10::BinList& b1, const level_10::BinList& b2,
                     const level_10::BinList& b3) {
        EXPECT_EQ(boxes()->bin(1), b1);
        EXPECT_EQ(boxes()->bin(2), b2);
        EXPECT_EQ(boxes()->bin(3), b3);
    }
    /// Box `tag` stands in bin k at height y (layer), within a few units.
    void expect_box_at(int tag, int k, float y) {
        const engine::Vec2 p = boxes()->box(tag)->position();
        EXPECT_NEAR(p.x, kBinMiddle[k], 14.0f) << "box " << tag;
        EXPECT_NEAR(p.y, y, 3.0f) << "box " << tag;
    }
};

TEST_F(Level10Test, BoxesDropInOneByOneAndSettleAsOneStackInTheLeftBin) {
    auto* l = static_cast<level_10*>(open_level(10));
    ASSERT_NE(l, nullptr);
    // One box every 0.5 s from 0.5 s, box 4 first; the world stands still until the fourth.
    const double looks[][2] = {{0.4, 0}, {0.75, 1}, {1.25, 2}, {1.75, 3}, {2.25, 4}};
    for (const auto& [when, dropped] : looks) {
        at(when);
        ASSERT_EQ(l->boxes_dropped(), int(dropped)) << "at " << when << " s";
        for (int tag = kBox4; tag < kBox4 + dropped; ++tag) {
            ASSERT_NE(l->box(tag), nullptr);
            EXPECT_EQ(l->box(tag)->picture(),
                      "Phase_10_box_" + std::to_string(kBox1 - tag + 1) + ".png");
            if (dropped < 4) {
                EXPECT_EQ(l->box(tag)->position(), (engine::Vec2{298, 1024}));
            }
        }
    }
    at(8.0);
    expect_bins({kBox4, kBox3, kBox2, kBox1}, {E, E, E, E}, {E, E, E, E});
    expect_box_at(kBox1, 1, 109);
    expect_box_at(kBox2, 1, 141.5f);
    expect_box_at(kBox3, 1, 174);
    expect_box_at(kBox4, 1, 206);
    for (int tag = kBox4; tag <= kBox1; ++tag) {
        EXPECT_EQ(l->box(tag)->rotation(), 0.0f);
        EXPECT_FALSE(l->body_of(tag)->IsAwake()) << "box " << tag << " is still moving";
    }
}

TEST_F(Level10Test, TouchesDuringTheStartLockAndOnABoxThatIsNotItsBinsTopLiftNothing) {
    level_10* l = static_cast<level_10*>(open_level(10));
    ASSERT_NE(l, nullptr);
    at(2.9);
    tap_in_layer({300, 180});
    EXPECT_EQ(l->chosen_box(), 0) << "the start lock lets no touch through";
    at(8.0);
    // Box 1 at the bottom: bin 1's movable box is box 4, on top.
    const engine::Vec2 bottom = on_screen(l->box(kBox1)->position());
    game.down(0, bottom.x, bottom.y);
    game.steps(1);
    EXPECT_EQ(l->chosen_box(), kBox4);
    EXPECT_EQ(l->source_bin(), 1);
    EXPECT_FALSE(l->carrying());
    game.up(0, bottom.x, bottom.y);
    game.steps(1);
    // A touch outside the zones keeps the chosen box and lifts nothing.
    tap_in_layer({510, 500});
    EXPECT_EQ(l->chosen_box(), kBox4);
    EXPECT_FALSE(l->carrying());
}

TEST_F(Level10Test, LiftingCarriesTheTopBoxHighAndAQuickTapDropsItBack) {
    level_10* l = open();
    ASSERT_NE(l, nullptr);
    const engine::Vec2 p = l->box(kBox4)->position();
    const engine::Vec2 top = on_screen(p);
    game.down(0, top.x, top.y);
    game.steps(1);
    ASSERT_TRUE(l->carrying());
    EXPECT_TRUE(l->body_of(kBox4)->IsFixedRotation());
    EXPECT_NEAR(l->lift_point().x * 32, p.x, 0.5f);
    EXPECT_NEAR(l->lift_point().y * 32, 415 + p.y / 32, 0.5f);
    // The finger comes up at once: the box is let go and falls back onto its stack.
    game.up(0, top.x, top.y);
    game.steps(1);
    EXPECT_FALSE(l->carrying());
    EXPECT_EQ(l->bin(1)[0], kBox4);
    // For a moment after a lift no new lift starts.
    game.tap(top.x, top.y);
    EXPECT_FALSE(l->carrying());
    game.advance(5.0);
    expect_box_at(kBox4, 1, p.y);
    EXPECT_EQ(l->bin(1)[0], kBox4);
    // Later the box can be lifted again, and carried over bin 2 it lands there.
    carry_to_bin(kBox4, 2);
    EXPECT_EQ(l->bin(2)[0], kBox4);
    expect_box_at(kBox4, 2, 109);
}

TEST_F(Level10Test, DropsIntoABinThatAllowsItLandThereAndForbiddenOnesComeBack) {
    level_10* l = open();
    ASSERT_NE(l, nullptr);
    // Into an empty bin: allowed, without the refusal's cue.
    game.audio().clear();
    carry_to_bin(kBox4, 2);
    EXPECT_FALSE(l->carrying());
    EXPECT_EQ(plays_of("soft_no.mp3"), 0);
    expect_bins({E, kBox3, kBox2, kBox1}, {kBox4, E, E, E}, {E, E, E, E});
    expect_box_at(kBox4, 2, 109);

    // Box 3 onto box 4: forbidden, with a soft "not there"; it hangs back over where it came
    // from, then falls home.
    carry_to_bin(kBox3, 2);
    EXPECT_EQ(plays_of("soft_no.mp3"), 1);
    expect_bins({kBox3, E, kBox2, kBox1}, {kBox4, E, E, E}, {E, E, E, E});
    expect_box_at(kBox3, 1, 174);
    expect_box_at(kBox4, 2, 109);

    // Between two bins no drop is allowed either.
    carry(kBox3, 405);
    expect_bins({kBox3, E, kBox2, kBox1}, {kBox4, E, E, E}, {E, E, E, E});
    expect_box_at(kBox3, 1, 174);

    // Bin 1's first slot is empty again once box 3 is out; box 4 may go back onto box 2.
    carry_to_bin(kBox3, 3);
    expect_bins({E, E, kBox2, kBox1}, {kBox4, E, E, E}, {kBox3, E, E, E});
    carry_to_bin(kBox4, 1);
    expect_bins({kBox4, E, kBox2, kBox1}, {E, E, E, E}, {kBox3, E, E, E});
    expect_box_at(kBox4, 1, 174);
}

// However the finger lets go (at the edge of a drop zone, in a quick flick, or a second finger
// tapping while the first carries), the box falls into the bin the lists put it in, down where a
// finger can lift it again: never onto the ridge between two bins or into another bin.
TEST_F(Level10Test, ABoxLetGoFallsIntoTheBinItsListNames) {
    struct Case {
        const char* what;
        float press_dx;  // where on box 4 the finger presses, from its middle
        float to_x;      // where the finger lets go
        int move_steps;  // how quickly it gets there
        double hold;     // how long it waits there
        bool second_finger;
        int bin;
    };
    const Case cases[] = {
        {"at the left edge of bin 2's zone", 0, 472, 10, 0.5, false, 2},
        {"at the right edge of bin 2's zone", 0, 569, 10, 0.5, false, 2},
        {"a quick flick to bin 3", 0, 723, 3, 0, false, 3},
        {"a quick flick to bin 2", 0, 520, 2, 0, false, 2},
        {"forbidden, lifted at the box's right end", 66, 620, 10, 0.5, false, 1},
        {"at the right edge of bin 2's zone, lifted at the box's left end", -66, 569, 10, 0.5,
         false, 2},
        {"forbidden, a quick flick back from far", 0, 900, 4, 0, false, 1},
        {"a second finger taps over bin 2, then the first lets go over bin 1", 0, 300, 10, 0.5,
         true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        level_10* l = open();
        ASSERT_NE(l, nullptr);
        const engine::Vec2 box = l->box(kBox4)->position();
        const engine::Vec2 press = on_screen({box.x + c.press_dx, box.y});
        game.down(0, press.x, press.y);
        game.advance(0.5);
        ASSERT_TRUE(l->carrying());
        const engine::Vec2 to = on_screen({c.to_x, 300});
        for (int i = 1; i <= c.move_steps; ++i) {
            const float t = float(i) / c.move_steps;
            game.move(0, press.x + (to.x - press.x) * t, press.y + (to.y - press.y) * t);
            game.steps(1);
        }
        game.advance(c.hold);
        if (c.second_finger) {
            const engine::Vec2 other = on_screen({500, 150});
            game.down(1, other.x, other.y);
            game.steps(1);
            EXPECT_EQ(l->chosen_box(), kBox4);
            EXPECT_EQ(l->source_bin(), 1);
            game.move(1, other.x + 200, other.y + 400);
            game.steps(1);
            game.up(1, other.x + 200, other.y + 400);
            game.steps(1);
            // Another finger neither moves nor drops the carried box.
            EXPECT_TRUE(l->carrying());
            game.advance(0.5);
            EXPECT_NEAR(l->box(kBox4)->position().x, c.to_x, 30.0f);
        }
        game.up(0, to.x, to.y);
        game.steps(1);
        EXPECT_FALSE(l->carrying());
        game.advance(6.0);
        EXPECT_FALSE(l->hanging());
        EXPECT_EQ(l->bin(c.bin)[0], kBox4);
        const engine::Vec2 at = l->box(kBox4)->position();
        EXPECT_NEAR(at.x, kBinMiddle[c.bin], 20.0f);
        EXPECT_LT(at.y, 220.0f) << "down in the bin, where a finger can lift it";
    }
}

// A box goes only onto a box with a smaller number, so every bin's boxes stand in order and the
// one on top is the one a finger lifts. The moves are a window run where box 2 was let onto box
// 4 (box 1 under it) and box 4 was then pulled out from under box 2.
TEST_F(Level10Test, ABoxGoesOnlyOntoABoxWithASmallerNumber) {
    level_10* l = open();
    ASSERT_NE(l, nullptr);
    const std::pair<int, int> moves[] = {
        {kBox4, 2}, {kBox3, 3}, {kBox4, 3}, {kBox2, 2}, {kBox4, 1}};
    for (const auto& [tag, k] : moves) carry_to_bin(tag, k);
    expect_bins({kBox4, E, E, kBox1}, {kBox2, E, E, E}, {kBox3, E, E, E});
    game.audio().clear();
    carry_to_bin(kBox2, 1);
    EXPECT_EQ(plays_of("soft_no.mp3"), 1) << "box 2 onto box 4 is refused";
    expect_bins({kBox4, E, E, kBox1}, {kBox2, E, E, E}, {kBox3, E, E, E});
    expect_box_at(kBox2, 2, 109);
    expect_box_at(kBox4, 1, 141.5f);
    // Onto a bigger number on top, whatever lies under it, is refused too; a smaller one is fine.
    carry_to_bin(kBox3, 1);
    EXPECT_EQ(plays_of("soft_no.mp3"), 2) << "box 3 onto box 4";
    carry_to_bin(kBox4, 3);
    carry_to_bin(kBox2, 1);
    EXPECT_EQ(plays_of("soft_no.mp3"), 2);
    expect_bins({kBox2, E, E, kBox1}, {E, E, E, E}, {kBox3, kBox4, E, E});
    expect_box_at(kBox2, 1, 141.5f);
}

// Four boxes at the win places in the wrong order (which no play can build any more) do not win.
TEST_F(Level10Test, FourBoxesInTheRightBinInTheWrongOrderDoNotWin) {
    level_10* l = open();
    ASSERT_NE(l, nullptr);
    const int bottom_up[] = {kBox1, kBox4, kBox3, kBox2};
    for (std::size_t i = 0; i < 4; ++i) {
        const engine::Vec2 at = level_10::kWinPlaces.at(i);
        l->body_of(bottom_up[i])->SetTransform(b2Vec2(at.x / 32, at.y / 32), 0);
    }
    game.advance(2.0);
    EXPECT_EQ(l->popup(), nullptr);
    EXPECT_EQ(l->box(kBox1)->opacity(), 255);
    EXPECT_EQ(engine::SettingsStore::instance().get_int("Level_11_open", 0), 0);
}

// Once let go, a box falls into the bin its list names. A press on it while it falls (outside
// every bin) lifts nothing: lifted from there, it would be taken out of the bin it came from,
// whose list no longer holds it. Nor does a press on a bin while it falls: the box lifted would
// meet the falling one up there and shove it into another bin.
TEST_F(Level10Test, NoBoxIsLiftedFromBesideTheBinsNorWhileOneFallsIn) {
    for (const bool on_the_falling_box : {true, false}) {
        SCOPED_TRACE(on_the_falling_box ? "on the falling box" : "on bin 1's top box");
        level_10* l = open();
        ASSERT_NE(l, nullptr);
        const engine::Vec2 press = on_screen(l->box(kBox4)->position());
        game.down(0, press.x, press.y);
        game.advance(0.5);
        const engine::Vec2 over = on_screen({kBinMiddle[2], 300});
        game.move(0, over.x, over.y);
        game.advance(0.5);
        game.up(0, over.x, over.y);
        for (int i = 0; i < 200 && l->hanging(); ++i) game.steps(1);
        ASSERT_FALSE(l->hanging());
        game.steps(3);
        const engine::Vec2 falling = l->box(kBox4)->position();
        ASSERT_GT(falling.y, 370.0f) << "still high above bin 2";
        const engine::Vec2 on_it =
            on_screen(on_the_falling_box ? falling : l->box(kBox3)->position());
        game.down(0, on_it.x, on_it.y);
        game.steps(1);
        EXPECT_FALSE(l->hanging());
        game.up(0, on_it.x, on_it.y);
        game.advance(5.0);
        expect_bins({E, kBox3, kBox2, kBox1}, {kBox4, E, E, E}, {E, E, E, E});
        expect_box_at(kBox4, 2, 109);
        // Down in its bin, the next lift goes as ever.
        carry_to_bin(kBox3, 3);
        expect_bins({E, E, kBox2, kBox1}, {kBox4, E, E, E}, {kBox3, E, E, E});
    }
}

// However hard a box is knocked, up or sideways, it stays on the screen: the room is closed at
// the screen's top once the boxes have dropped in from above it.
TEST_F(Level10Test, AKnockedBoxNeverLeavesTheScreen) {
    level_10* l = static_cast<level_10*>(open_level(10));
    ASSERT_NE(l, nullptr);
    at(2.2);
    EXPECT_EQ(l->roof(), nullptr) << "the boxes still drop in from above the screen";
    at(8.0);
    ASSERT_NE(l->roof(), nullptr);
    for (const b2Vec2 knock : {b2Vec2(0, 400), b2Vec2(300, 300), b2Vec2(-300, 300)}) {
        b2Body* top = l->body_of(kBox4);
        top->SetAwake(true);
        top->SetLinearVelocity(knock);
        float highest = 0, left = 1e9f, right = -1e9f;
        for (int i = 0; i < 600; ++i) {
            game.steps(1);
            const engine::Vec2 p = l->box(kBox4)->position();
            highest = std::max(highest, p.y);
            left = std::min(left, p.x);
            right = std::max(right, p.x);
        }
        EXPECT_LE(highest + 16, 768.5f) << "knocked at (" << knock.x << ", " << knock.y << ")";
        EXPECT_GE(left - 74, 112.5f);
        EXPECT_LE(right + 74, 908.5f);
    }
}

TEST_F(Level10Test, TheRightOrderWinsAndMarksBoxOne) {
    level_10* l = open();
    ASSERT_NE(l, nullptr);
    auto solver = autoplay::make_solver_for(10);
    ASSERT_TRUE(play(*solver, 100));
    EXPECT_EQ(l->box(kBox1)->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(engine::SettingsStore::instance().get_int("Level_11_open", 0), 1);
    expect_bins({E, E, E, E}, {E, E, E, E}, {kBox1, kBox2, kBox3, kBox4});
    EXPECT_EQ(plays_of("particle1.mp3"), 1);
}

// The same steps from the same seed always end with the bodies at the same places, bit for
// bit, in every build: the solver's fifteen moves feed the world from what it shows.
TEST_F(Level10Test, FixedStepsFromAFixedSeedEndInAKnownState) {
    set_layout_seed_override(5);
    engine::seed_platform_random(5);
    level_10* l = static_cast<level_10*>(open_level(10));
    ASSERT_NE(l, nullptr);
    auto solver = autoplay::make_solver_for(10);
    for (int i = 0; i < 1500; ++i) {
        for (const auto& e : solver->next(*game.scene(), game.step_count())) {
            game.director().dispatcher().queue(e);
        }
        game.steps(1);
    }
    EXPECT_EQ(l->fingerprint(), 6945721212752275400u);
}

// After two lost attempts in a row the hand takes box 4 from the top of the left bin over the
// middle bin, the first move of the tower; doing so carries it there. A win in between: no hand.
TEST_F(Level10Test, AfterTwoLostAttemptsTheHandTakesBoxFourToTheMiddleBin) {
    const auto lose = [&] {
        open_level(10);
        ASSERT_FALSE(level()->hint_given());
        at(level()->info().timeout_seconds + 0.5);
        ASSERT_EQ(level()->result(), std::optional<bool>(false));
    };
    lose();
    lose();
    level_10* l = open();
    ASSERT_TRUE(l->hint_given());
    engine::Sprite* hand = l->effects()->hint_hand();
    ASSERT_TRUE(hand && hand->is_visible());
    // The hand glides on a loop: from where box 4 rests, to over the middle bin, and again.
    const engine::Vec2 top = l->box(kBox4)->position();
    float lowest_x = 1e9f, highest_x = -1e9f;
    for (int i = 0; i < 200; ++i) {
        game.steps(1);
        lowest_x = std::min(lowest_x, hand->position().x);
        highest_x = std::max(highest_x, hand->position().x);
        EXPECT_NEAR(hand->position().y, top.y, 3.0f);
    }
    EXPECT_NEAR(lowest_x, top.x, 6.0f);
    EXPECT_NEAR(highest_x, kBinMiddle[2], 1.0f);
    carry_to_bin(kBox4, 2);
    EXPECT_FALSE(hand->is_visible());
    expect_bins({E, kBox3, kBox2, kBox1}, {kBox4, E, E, E}, {E, E, E, E});

    auto solver = autoplay::make_solver_for(10);
    ASSERT_TRUE(play(*solver, 100));
    ASSERT_EQ(l->result(), std::optional<bool>(true));
    lose();
    l = open();
    EXPECT_FALSE(l->hint_given());
    EXPECT_FALSE(l->effects()->hint_hand() && l->effects()->hint_hand()->is_visible());
}

}  // namespace
