// Level 12, follow the wires: the board, the wires' pictures against the sockets they must reach,
// dropping, snapping back, sending home, the count of sockets that hold their own fuse, the win.

#include "game/levels/level_12.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/services/settings_store.h"
#include "game/autoplay/level_12_solver.h"
#include "game/effects/helper_class.h"
#include "game/state/globals.h"
#include "tests/levels/level_support.h"

namespace {

class FuseTest : public test::LevelTest {
  protected:
    void SetUp() override {
        LevelTest::SetUp();
        set_layout_seed_override(1234);
        open_level(12);
        ASSERT_NE(fuses(), nullptr);
    }
    void TearDown() override {
        isReviewRunning = false;
        LevelTest::TearDown();
    }

    level_12* fuses() { return test::find_type<level_12>(game); }
    engine::Vec2 on_screen(engine::Vec2 layer_point) {
        return level()->convert_to_world_space(layer_point);
    }
    engine::Vec2 home_of(int n) {
        return level_12::home_slot(fuses()->start_order()[static_cast<std::size_t>(n - 1)]);
    }
    /// Drags answer fuse n from where it is through `via` (level points, one step each),
    /// releases it at the last one and lets it glide.
    void drag_fuse(int n, const std::vector<engine::Vec2>& via) {
        std::vector<engine::Vec2> path{on_screen(fuses()->answer_fuse(n)->position())};
        for (engine::Vec2 p : via) path.push_back(on_screen(p));
        game.drag(path);
        game.advance(level_12::kGlide + 0.1);
    }
    /// Fuse n from its home along under the sockets and straight up into socket s.
    void put(int n, int s) {
        const engine::Vec2 from = fuses()->answer_fuse(n)->position();
        const engine::Vec2 to = level_12::socket_position(s);
        drag_fuse(n, {{from.x, from.y - 15}, {to.x, from.y - 15}, to});
    }
    void tap_fuse(int n) {
        tap_node(*fuses()->answer_fuse(n));
        game.advance(level_12::kGlide + 0.1);
    }
    int stored_unlock() { return engine::SettingsStore::instance().get_int("Level_13_open", 0); }
};

TEST_F(FuseTest, BuildsTheBoardWithItsOwnInstructionAndAsksForAnAd) {
    const int ads_before = game.bridge().adRequestCounter();
    open_level(12);
    level_12* l = fuses();
    std::set<int> homes;
    for (int n = 1; n <= level_12::kFuses; ++n) {
        EXPECT_EQ(l->top_fuse(n)->position(), level_12::top_fuse_position(n));
        EXPECT_EQ(l->top_fuse(n)->picture(), "Level_12_fuse_" + std::to_string(n) + ".png");
        EXPECT_EQ(l->wire(n)->position(), level_12::wire_position(n));
        EXPECT_EQ(l->socket(n)->picture(), "Level_12_fuse_main.png");
        EXPECT_EQ(l->socket(n)->tag(), n);
        EXPECT_EQ(l->answer_fuse(n)->local_z_order(), n);
        EXPECT_EQ(l->answer_fuse(n)->position(), home_of(n));
        homes.insert(l->start_order()[static_cast<std::size_t>(n - 1)]);
    }
    EXPECT_EQ(homes.size(), 5u);
    at(0.68);
    EXPECT_EQ(game.bridge().adRequestCounter(), ads_before);
    at(0.72);
    EXPECT_EQ(game.bridge().adRequestCounter(), ads_before + 1);
    at(1.1);
    EXPECT_EQ(plays_of("Vocal_level_12.mp3"), 1);
    EXPECT_EQ(plays_of("Vocal_level_6.mp3"), 0);
}

// Follow each wire's picture from just under its top fuse, as a finger would: it must end in
// the socket of the same number and in no other, and no other wire may start there.
TEST_F(FuseTest, EachWireLeadsFromItsTopFuseToTheSocketOfItsNumber) {
    level_12* l = fuses();
    for (int n = 1; n <= level_12::kFuses; ++n) {
        const engine::Rect top = l->top_fuse(n)->bounding_box();
        const engine::Vec2 start = on_screen({top.mid_x(), top.min_y() - 6});
        const auto end = autoplay::follow_wire(*l->wire(n), start);
        ASSERT_TRUE(end) << "wire " << n << " does not start under top fuse " << n;
        const engine::Vec2 end_in_layer = level()->convert_to_node_space(*end);
        for (int s = 1; s <= level_12::kFuses; ++s) {
            EXPECT_EQ(l->socket(s)->bounding_box().contains(end_in_layer), s == n)
                << "wire " << n << " and socket " << s;
        }
        for (int m = 1; m <= level_12::kFuses; ++m) {
            if (m == n) continue;
            EXPECT_FALSE(autoplay::follow_wire(*l->wire(m), start)) << m << " " << n;
        }
    }
}

TEST_F(FuseTest, ARightDropCountsAndTappingTheFuseOffUncountsIt) {
    level_12* l = fuses();
    put(3, 3);
    EXPECT_EQ(l->seat_of(3), 3);
    EXPECT_TRUE(l->socket_taken(3));
    EXPECT_EQ(l->answer_fuse(3)->position(), level_12::socket_position(3));
    EXPECT_EQ(l->correct_count(), 1);

    tap_fuse(3);
    EXPECT_EQ(l->seat_of(3), 0);
    EXPECT_FALSE(l->socket_taken(3));
    EXPECT_EQ(l->answer_fuse(3)->position(), home_of(3));
    EXPECT_EQ(l->correct_count(), 0);
}

TEST_F(FuseTest, OneRightFuseDroppedFiveTimesDoesNotWin) {
    level_12* l = fuses();
    for (int i = 0; i < 5; ++i) {
        put(2, 2);
        EXPECT_EQ(l->correct_count(), 1);
        if (i < 4) tap_fuse(2);
    }
    EXPECT_FALSE(l->result());
    EXPECT_EQ(stored_unlock(), 0);
    at(121);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_NE(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(l->next_button()->picture(), "SS_restart.png");
}

TEST_F(FuseTest, AWrongFuseStaysAndAFuseDroppedOnAnOccupiedSocketSnapsBack) {
    level_12* l = fuses();
    put(4, 1);
    EXPECT_EQ(l->seat_of(4), 1);
    EXPECT_EQ(l->correct_count(), 0);
    game.advance(3);
    EXPECT_EQ(l->answer_fuse(4)->position(), level_12::socket_position(1));

    put(1, 1);  // its own socket, but taken
    EXPECT_EQ(l->seat_of(1), 0);
    EXPECT_EQ(l->answer_fuse(1)->position(), home_of(1));
    EXPECT_EQ(l->answer_fuse(1)->local_z_order(), 1);
    EXPECT_EQ(l->seat_of(4), 1);

    tap_fuse(4);
    EXPECT_FALSE(l->socket_taken(1));
    put(1, 1);
    EXPECT_EQ(l->seat_of(1), 1);
    EXPECT_EQ(l->correct_count(), 1);
}

// A fuse seats on the socket under the finger when it lifts, not on one it passed over on the
// way; let go beside every socket, or over a taken one, it goes back where it was.
TEST_F(FuseTest, AFuseSeatsOnTheSocketUnderTheFingerWhenItLifts) {
    struct Case {
        const char* what;
        std::vector<int> taken;  // sockets holding their own fuse before the drag
        engine::Vec2 release;    // where the finger lifts (level points)
        int lands_on;            // 0: back home
    };
    const engine::Vec2 middle = level_12::socket_position(2);
    const Case cases[] = {
        {"on the middle socket", {}, middle, 2},
        {"on its edge", {}, middle + engine::Vec2{30, 0}, 2},
        {"on a taken socket", {2}, middle, 0},
        {"between two sockets", {}, {(middle.x + level_12::socket_position(3).x) / 2, 180}, 0},
        {"above the sockets", {}, {middle.x, 320}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_level(12);
        level_12* l = fuses();
        // The fuse that starts on the far left: a straight line from it to the middle runs over
        // two other sockets first.
        int n = 1;
        while (l->start_order()[static_cast<std::size_t>(n - 1)] != 5) ++n;
        for (int s : c.taken) put(s == n ? n % level_12::kFuses + 1 : s, s);
        const engine::Vec2 from = l->answer_fuse(n)->position();
        std::vector<engine::Vec2> via;
        for (int k = 1; k <= 20; ++k) {
            const float t = static_cast<float>(k) / 20;
            via.push_back({from.x + (c.release.x - from.x) * t, from.y + (c.release.y - from.y) * t});
        }
        drag_fuse(n, via);
        EXPECT_EQ(l->seat_of(n), c.lands_on);
        EXPECT_EQ(l->answer_fuse(n)->position(),
                  c.lands_on ? level_12::socket_position(c.lands_on) : home_of(n));
        for (int s = 1; s <= level_12::kFuses; ++s) {
            const bool held = s == c.lands_on || std::count(c.taken.begin(), c.taken.end(), s);
            EXPECT_EQ(l->socket_taken(s), held) << "socket " << s;
        }
    }
}

// A seated fuse dragged goes with the finger and seats where it is let go, as a loose one does;
// a tap (a finger that trembles a little included) still sends it home.
TEST_F(FuseTest, ASeatedFuseDraggedGoesWithTheFingerAndATapSendsItHome) {
    struct Case {
        const char* what;
        engine::Vec2 via;     // a point the finger passes (level points)
        engine::Vec2 release;
        int lands_on;         // 0: home
    };
    const engine::Vec2 s1 = level_12::socket_position(1), s2 = level_12::socket_position(2),
                       s3 = level_12::socket_position(3);
    const Case cases[] = {
        {"to a free socket", {s1.x, s1.y + 40}, s1, 1},
        {"to a taken socket", {s3.x, s3.y + 40}, s3, 0},
        {"beside every socket", {s2.x, 300}, {s2.x, 320}, 0},
        {"away and back onto its own", {s2.x + 80, 300}, s2, 2},
        {"a trembling tap", s2 + engine::Vec2{3, -2}, s2 + engine::Vec2{2, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_level(12);
        level_12* l = fuses();
        put(1, 2);  // on a wrong socket
        put(3, 3);
        ASSERT_EQ(l->seat_of(1), 2);
        // Press on it, pass the point: the fuse is under the finger there, unless a tap.
        const engine::Vec2 down = on_screen(s2), via = on_screen(c.via);
        game.down(0, down.x, down.y);
        game.steps(1);
        game.move(0, via.x, via.y);
        game.steps(1);
        const bool tap = std::string(c.what) == "a trembling tap";
        const engine::Vec2 seen = l->answer_fuse(1)->position(), held = tap ? s2 : c.via;
        EXPECT_NEAR(seen.x, held.x, 0.01f);
        EXPECT_NEAR(seen.y, held.y, 0.01f);
        EXPECT_EQ(l->socket_taken(2), tap);
        const engine::Vec2 up = on_screen(c.release);
        game.up(0, up.x, up.y);
        game.steps(1);
        game.advance(level_12::kGlide + 0.1);
        EXPECT_EQ(l->seat_of(1), c.lands_on);
        EXPECT_EQ(l->answer_fuse(1)->position(),
                  c.lands_on ? level_12::socket_position(c.lands_on) : home_of(1));
        EXPECT_EQ(l->socket_taken(2), c.lands_on == 2);
        EXPECT_EQ(l->seat_of(3), 3);
        EXPECT_EQ(l->correct_count(), 1 + (c.lands_on == 1));
    }
}

// One fuse at a time: a second finger that presses and drags another fuse while the first
// carries one neither moves it nor leaves the first hanging in the air when it lifts first.
TEST_F(FuseTest, ASecondFingerNeitherTakesAFuseNorLeavesOneHanging) {
    for (const bool second_lifts_first : {true, false}) {
        SCOPED_TRACE(second_lifts_first);
        open_level(12);
        level_12* l = fuses();
        const engine::Vec2 a = on_screen(home_of(1)), b = on_screen(home_of(2));
        const engine::Vec2 air = on_screen({home_of(1).x, 300});
        const engine::Vec2 aside = on_screen({home_of(2).x + 40, 300});
        const engine::Vec2 s1 = on_screen(level_12::socket_position(1));
        game.down(0, a.x, a.y);
        game.steps(1);
        game.move(0, air.x, air.y);
        game.steps(1);
        game.down(1, b.x, b.y);
        game.steps(1);
        game.move(1, aside.x, aside.y);
        game.steps(1);
        EXPECT_EQ(l->answer_fuse(2)->position(), home_of(2));
        if (second_lifts_first) {
            game.up(1, aside.x, aside.y);
            game.steps(1);
        }
        game.move(0, s1.x, s1.y);
        game.steps(1);
        game.up(0, s1.x, s1.y);
        game.steps(1);
        if (!second_lifts_first) {
            game.up(1, aside.x, aside.y);
            game.steps(1);
        }
        game.advance(level_12::kGlide + 0.1);
        EXPECT_EQ(l->seat_of(1), 1);
        EXPECT_EQ(l->answer_fuse(1)->position(), level_12::socket_position(1));
        EXPECT_EQ(l->seat_of(2), 0);
        EXPECT_EQ(l->answer_fuse(2)->position(), home_of(2));
    }
}

TEST_F(FuseTest, FiveRightFusesWinUnlockLevel13AndNextLeadsThere) {
    level_12* l = fuses();
    for (int n = 1; n <= 4; ++n) put(n, n);
    EXPECT_FALSE(l->result());
    put(5, 5);
    EXPECT_EQ(l->correct_count(), 5);
    EXPECT_EQ(stored_unlock(), 1);
    EXPECT_EQ(l->result(), std::optional<bool>(true));
    EXPECT_EQ(l->info().next_level, 13);
    game.advance(0.5);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
}

// The solver plays on from fuses a child left in wrong sockets, one of them in the socket the
// first fuse it looks at wants.
// After two lost attempts in a row the hand drags fuse 1 onto socket 1, where the wire of the
// leftmost top fuse leads; doing that seats it. A win in between: no hand.
TEST_F(FuseTest, AfterTwoLostAttemptsTheHandTakesFuseOneToItsSocket) {
    const auto lose = [&] {
        open_level(12);
        ASSERT_FALSE(level()->hint_given());
        at(level()->info().timeout_seconds + 0.5);
        ASSERT_EQ(level()->result(), std::optional<bool>(false));
    };
    lose();
    lose();
    open_level(12);
    level_12* l = fuses();
    ASSERT_TRUE(l->hint_given());
    engine::Sprite* hand = l->effects()->hint_hand();
    ASSERT_TRUE(hand && hand->is_visible());
    EXPECT_EQ(hand->position(), home_of(1));
    at(0.45 + 1.2 + 0.1);
    EXPECT_EQ(hand->position(), level_12::socket_position(1));

    at(2.0);
    put(1, 1);
    EXPECT_EQ(l->seat_of(1), 1);
    EXPECT_EQ(l->correct_count(), 1);
    EXPECT_FALSE(hand->is_visible());

    // A win forgets the losses: one more loss after it gives no hand.
    auto solver = autoplay::make_solver_for(12);
    ASSERT_TRUE(play(*solver, 100));
    ASSERT_EQ(l->result(), std::optional<bool>(true));
    lose();
    open_level(12);
    EXPECT_FALSE(level()->hint_given());
    EXPECT_FALSE(level()->effects()->hint_hand() && level()->effects()->hint_hand()->is_visible());
}

TEST_F(FuseTest, TheSolverWinsFromFusesInWrongSockets) {
    put(1, 2);
    put(2, 3);
    put(4, 1);
    level_12* l = fuses();
    ASSERT_EQ(l->correct_count(), 0);
    auto solver = autoplay::make_solver_for(12);
    ASSERT_TRUE(play(*solver, 100));
    EXPECT_EQ(l->result(), std::optional<bool>(true));
}

}  // namespace
