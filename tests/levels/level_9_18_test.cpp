// Levels 9 and 18, the assembly puzzle: the scene, the start lock, tap-to-turn, drops with the
// right and the wrong turn, turning in place, parts kept on the board, drops beside the place,
// and the win.

#include "game/levels/level_9_18.h"

#include <gtest/gtest.h>

#include "game/effects/helper_class.h"
#include "tests/levels/level_support.h"

namespace {

struct AssemblyRow {
    int level;
    const char* outline;
    const char* part_1;
    const char* target_1;
    int parts;
    const char* instruction;
    const char* unlock_key;
};

const AssemblyRow kRows[] = {
    {9, "Phase_9_boat.png", "Phase_9_part_1.png", "Phase_9_part_ans_1.png", 7, "Vocal_level_9.mp3",
     "Level_10_open"},
    {18, "Phase_18_frame.png", "Phase_18_part_1.png", "Phase_18_part_ans_1.png", 8,
     "Vocal_level_18.mp3", "Level_19_open"},
};

void PrintTo(const AssemblyRow& row, std::ostream* os) {
    *os << "level " << row.level;
}

class AssemblyTest : public test::LevelTest {
  protected:
    level_9* open(int n) {
        open_level(n);
        return test::find_type<level_9>(game);
    }
    level_9* assembly() { return test::find_type<level_9>(game); }
    engine::Vec2 screen(engine::Vec2 layer_point) {
        return level()->convert_to_world_space(layer_point);
    }
    engine::Vec2 place(int i) { return assembly()->data().parts.at(i - 1).place; }
    /// Presses on part i, drags it to `to` (layer units) and lets go there.
    void drag_part(int i, engine::Vec2 to) {
        const engine::Vec2 from = assembly()->part(i)->position();
        std::vector<engine::Vec2> path;
        for (int k = 0; k <= 8; ++k) {
            const float t = static_cast<float>(k) / 8;
            path.push_back(screen({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}));
        }
        game.drag(path);
    }
    /// Taps part i where it lies and waits for the turn and for touch to come back.
    void turn(int i) {
        tap_node(*assembly()->part(i));
        game.advance(0.3);
    }
};

class AssemblyRowTest : public AssemblyTest, public ::testing::WithParamInterface<AssemblyRow> {};

TEST_P(AssemblyRowTest, BuildsTheScene) {
    const AssemblyRow& row = GetParam();
    level_9* l = open(row.level);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->part_count(), row.parts);
    EXPECT_EQ(l->board()->picture(), "Phase_6_frame.png");
    EXPECT_EQ(l->board()->position(), engine::Vec2(512, 332));
    EXPECT_EQ(l->outline()->picture(), row.outline);
    EXPECT_EQ(l->outline()->position(), engine::Vec2(499, 349));
    EXPECT_EQ(l->part(1)->picture(), row.part_1);
    EXPECT_EQ(l->target(1)->picture(), row.target_1);
    EXPECT_LT(l->board()->order_of_arrival(), l->outline()->order_of_arrival());
    for (int i = 1; i <= row.parts; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l->part(i)->position(), l->data().parts.at(i - 1).start);
        EXPECT_EQ(l->part(i)->local_z_order(), i);
        EXPECT_EQ(l->part(i)->rotation(), 0.0f);
        EXPECT_EQ(l->part(i)->opacity(), 255);
        EXPECT_EQ(l->target(i)->position(), place(i));
        EXPECT_FALSE(l->target(i)->is_visible());
        EXPECT_LT(l->outline()->order_of_arrival(), l->part(i)->order_of_arrival());
        // Each drop zone is the size of its part once the part is turned to fit.
        const engine::Size part = l->part(i)->content_size();
        const engine::Size zone = l->target(i)->content_size();
        const bool quarter = static_cast<int>(l->data().parts.at(i - 1).accepted.front()) % 180;
        EXPECT_EQ(zone.width, quarter ? part.height : part.width);
        EXPECT_EQ(zone.height, quarter ? part.width : part.height);
        // Wholly on the play area, off the board's rim.
        const engine::Rect box = l->part(i)->bounding_box();
        const engine::Rect area = l->play_area();
        EXPECT_TRUE(area.contains(box.origin) && area.contains({box.max_x(), box.max_y()}));
    }
    EXPECT_TRUE(l->board()->bounding_box().contains(l->play_area().origin));
    at(1.05);
    EXPECT_EQ(plays_of(row.instruction), 1);
    at(3.0 - 1.0 / 60);
    EXPECT_GT(l->common_background()->number_of_running_actions(), 0u);
    at(3.0 + 1.0 / 60);
    EXPECT_EQ(l->common_background()->number_of_running_actions(), 0u);
}

TEST_P(AssemblyRowTest, PlacingEveryPartTurnedToFitWins) {
    const AssemblyRow& row = GetParam();
    level_9* l = open(row.level);
    at(3.1);
    for (int i = 1; i <= row.parts; ++i) {
        while (!l->accepted(i, l->part(i)->rotation())) turn(i);
        drag_part(i, place(i));
        EXPECT_EQ(l->part(i)->opacity(), level_9::kPlaced) << i;
        game.advance(0.35);
        EXPECT_EQ(l->part(i)->position(), place(i)) << i;
    }
    EXPECT_EQ(l->placed_count(), row.parts + 1);
    EXPECT_EQ(game.store().get_int(row.unlock_key), 1);
    EXPECT_GT(l->common_tree()->number_of_running_actions(), 0u);
    EXPECT_EQ(l->popup(), nullptr);  // half a second after the last drop
    game.advance(0.2);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
}

INSTANTIATE_TEST_SUITE_P(Assembly, AssemblyRowTest, ::testing::ValuesIn(kRows));

TEST_F(AssemblyTest, TheStartLockIncludesTheReleaseOfATouchThatBeganInIt) {
    level_9* l = open(9);
    const engine::Vec2 on_part = screen(l->part(1)->position());
    at(2.9);
    game.audio().clear();
    game.down(0, on_part.x, on_part.y);
    at(3.1);
    game.move(0, on_part.x + 40, on_part.y);
    game.steps(1);
    game.up(0, on_part.x + 40, on_part.y);
    game.steps(1);
    game.advance(0.5);
    EXPECT_EQ(l->part(1)->position(), l->data().parts[0].start);
    EXPECT_EQ(l->part(1)->rotation(), 0.0f);
    EXPECT_EQ(l->selected(), 0);
    EXPECT_EQ(plays_of("tap button.mp3"), 0);

    // A touch that begins after the lock turns the part.
    turn(1);
    EXPECT_EQ(l->part(1)->rotation(), -90.0f);
}

TEST_F(AssemblyTest, EachTapTurnsAQuarterTurnAndFourTapsRestoreTheStart) {
    level_9* l = open(9);
    at(3.1);
    const float expected[] = {-90, -180, -270, 0};
    for (float r : expected) {
        tap_node(*l->part(3));
        EXPECT_FALSE(l->touch_enabled());
        game.advance(0.2);
        EXPECT_NE(l->part(3)->rotation(), r) << "the turn waits 0.25 s after the release";
        game.advance(0.1);
        EXPECT_EQ(l->part(3)->rotation(), r);
        EXPECT_TRUE(l->touch_enabled());
    }
    EXPECT_EQ(l->part(3)->position(), l->data().parts[2].start);
}

TEST_F(AssemblyTest, AWrongTurnDropStaysLooseWhereLetGoAndTapsThereTurnItIn) {
    level_9* l = open(9);
    at(3.1);
    // Part 1 fits only at -90; dropped unturned, inside its zone but off its centre.
    const engine::Vec2 let_go = place(1) + engine::Vec2{20, -30};
    game.audio().clear();
    drag_part(1, let_go);
    EXPECT_FALSE(l->touch_enabled());
    EXPECT_EQ(plays_of("soft_no.mp3"), 1);
    EXPECT_GT(l->part(1)->number_of_running_actions(), 0u);  // the shake
    game.advance(0.35);
    EXPECT_NEAR(l->part(1)->position().x, let_go.x, 0.01);
    EXPECT_NEAR(l->part(1)->position().y, let_go.y, 0.01);
    EXPECT_EQ(l->part(1)->opacity(), 255);
    EXPECT_EQ(l->placed_count(), 0);
    EXPECT_TRUE(l->touch_enabled());

    // A tap there turns it, and it goes in as soon as it fits: one quarter turn.
    turn(1);
    EXPECT_EQ(l->part(1)->rotation(), -90.0f);
    EXPECT_EQ(l->part(1)->opacity(), level_9::kPlaced);
    EXPECT_EQ(l->placed_count(), 1);
    ASSERT_NE(l->effects()->star_burst(), nullptr);
    game.advance(0.4);
    EXPECT_EQ(l->part(1)->position(), place(1));
    EXPECT_EQ(l->effects()->star_burst()->position(), place(1));

    // Placed, it can no longer be grabbed.
    game.audio().clear();
    drag_part(1, l->data().parts[0].start);
    EXPECT_EQ(l->part(1)->position(), place(1));
    EXPECT_EQ(plays_of("tap button.mp3"), 0);
}

// A part let go anywhere, or turned near an edge, ends wholly on the board's play area, where a
// finger takes it again: not under the settings button, not on the rim, not off the screen.
TEST_F(AssemblyTest, APartLetGoOrTurnedOffTheBoardSlidesBackWhereAFingerTakesIt) {
    struct Case {
        int level, part;
        engine::Vec2 screen_point;  // where the finger lifts (screen units, y up)
        int turns;                  // taps after the drop
    };
    const Case cases[] = {
        {9, 4, {20, 748}, 0},     // the top-left corner, under the settings button
        {18, 8, {30, 740}, 0},
        {9, 1, {1020, 10}, 0},    // the bottom-right corner
        {18, 6, {512, 760}, 0},   // the top edge, under the countdown
        {18, 8, {512, 140}, 1},   // a long part turned upright at the bottom of the board
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << " part " << c.part);
        level_9* l = open(c.level);
        at(3.1);
        const engine::Vec2 from = screen(l->part(c.part)->position());
        std::vector<engine::Vec2> path;
        for (int k = 0; k <= 8; ++k) {
            const float t = static_cast<float>(k) / 8;
            path.push_back(from + (c.screen_point - from) * t);
        }
        game.drag(path);
        game.advance(0.3);
        for (int k = 0; k < c.turns; ++k) turn(c.part);
        game.advance(0.3);
        const engine::Rect box = l->part(c.part)->bounding_box();
        const engine::Rect area = l->play_area();
        EXPECT_TRUE(area.contains(box.origin) && area.contains({box.max_x(), box.max_y()}))
            << box.min_x() << " " << box.min_y() << " " << box.max_x() << " " << box.max_y();
        // A finger on it takes it.
        const engine::Vec2 on = screen(l->part(c.part)->position());
        game.down(0, on.x, on.y);
        game.steps(1);
        EXPECT_EQ(l->selected(), c.part);
        game.up(0, on.x, on.y);
        game.steps(1);
    }
}

TEST_F(AssemblyTest, EitherAcceptedTurnPlacesAndOnlyExactRotationsCount) {
    level_9* l = open(9);
    at(3.1);
    // Part 3 fits at -90 and at -270: three taps, then the drop.
    for (int k = 0; k < 3; ++k) turn(3);
    ASSERT_EQ(l->part(3)->rotation(), -270.0f);
    drag_part(3, place(3));
    EXPECT_EQ(l->part(3)->opacity(), level_9::kPlaced);
    // Part 6 fits as it lies.
    game.advance(0.35);
    drag_part(6, place(6));
    EXPECT_EQ(l->part(6)->opacity(), level_9::kPlaced);
    EXPECT_EQ(l->placed_count(), 2);

    EXPECT_TRUE(l->accepted(1, -90.0f));
    EXPECT_FALSE(l->accepted(1, 270.0f));
    EXPECT_FALSE(l->accepted(1, -90.5f));
    EXPECT_FALSE(l->accepted(6, -360.0f));
}

TEST_F(AssemblyTest, APartDroppedBesideItsPlaceStaysWhereItWasLetGoUnturned) {
    level_9* l = open(18);
    at(3.1);
    const engine::Rect zone = l->target(8)->bounding_box();
    // The release square reaches 15 units right of and above the finger: just short of the zone.
    const engine::Vec2 beside{zone.min_x() - 16, zone.mid_y()};
    drag_part(8, beside);
    EXPECT_FALSE(l->touch_enabled());
    EXPECT_EQ(l->part(8)->local_z_order(), 8);
    game.advance(0.3);
    EXPECT_TRUE(l->touch_enabled());
    EXPECT_NEAR(l->part(8)->position().x, beside.x, 0.01);
    EXPECT_NEAR(l->part(8)->position().y, beside.y, 0.01);
    EXPECT_EQ(l->part(8)->rotation(), 0.0f);
    EXPECT_EQ(l->target(8)->position(), place(8));

    // Released so that only the square's corner meets the zone, it is a drop.
    turn(8);
    drag_part(8, {zone.min_x() - 14, zone.min_y() - 14});
    EXPECT_EQ(l->part(8)->opacity(), level_9::kPlaced);
}

// After two lost attempts in a row the hand shows the part nearest to fitting: level 9's part 6
// already fits and is dragged onto its place; every part of level 18 needs turning, and part 6
// fits after one tap. Following the hand does what it shows. A win in between: no hand.
TEST_F(AssemblyTest, AfterTwoLostAttemptsTheHandShowsThePartNearestToFitting) {
    struct Case {
        int level, part;
        bool drag;
    };
    for (const Case c : {Case{9, 6, true}, Case{18, 6, false}}) {
        SCOPED_TRACE(c.level);
        const auto lose = [&] {
            level_9* l = open(c.level);
            ASSERT_FALSE(l->hint_given());
            at(l->info().timeout_seconds + 0.5);
            ASSERT_EQ(l->result(), std::optional<bool>(false));
        };
        lose();
        lose();
        level_9* l = open(c.level);
        ASSERT_TRUE(l->hint_given());
        engine::Sprite* hand = l->effects()->hint_hand();
        ASSERT_TRUE(hand && hand->is_visible());
        const engine::Vec2 part = l->part(c.part)->position();
        if (c.drag) {
            EXPECT_EQ(hand->position(), part);
            at(0.45 + 1.2 + 0.1);
            EXPECT_EQ(hand->position(), place(c.part));
        } else {
            at(0.5);
            EXPECT_FLOAT_EQ(hand->position().x, part.x);
            EXPECT_NEAR(hand->position().y, part.y, 20.0f);
        }
        // The child does what the hand shows.
        at(3.1);
        if (!c.drag) {
            turn(c.part);
            EXPECT_FALSE(hand->is_visible());
            EXPECT_EQ(l->taps_to_fit(c.part), 0);
        }
        drag_part(c.part, place(c.part));
        EXPECT_EQ(l->part(c.part)->opacity(), level_9::kPlaced);
        EXPECT_FALSE(hand->is_visible());

        // A win forgets the losses: one more loss after it gives no hand.
        auto solver = autoplay::make_solver_for(c.level);
        ASSERT_TRUE(play(*solver, 100));
        ASSERT_EQ(l->result(), std::optional<bool>(true));
        lose();
        EXPECT_FALSE(open(c.level)->hint_given());
        EXPECT_FALSE(level()->effects()->hint_hand() &&
                     level()->effects()->hint_hand()->is_visible());
    }
}

// The solver plays on from what a child leaves: a part on its place at a wrong turn, one in a
// corner, one turned, and one lying over another part's centre.
TEST_F(AssemblyTest, TheSolverWinsFromPartsLeftAnywhereAtAnyTurn) {
    level_9* l = open(18);
    at(3.1);
    drag_part(1, place(1));  // fits only at -180
    game.advance(0.4);
    drag_part(8, {30, 700});
    game.advance(0.4);
    turn(6);
    drag_part(3, l->part(2)->position());
    game.advance(0.4);
    ASSERT_EQ(l->placed_count(), 0);
    auto solver = autoplay::make_solver_for(18);
    ASSERT_TRUE(play(*solver, 100));
    EXPECT_EQ(l->result(), std::optional<bool>(true));
}

}  // namespace
