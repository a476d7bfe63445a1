// Level 17, the gear train: making gears at the buttons, dropping them onto pegs, gears sent
// back to their buttons, the overlap test, turning in mesh, round gears, and the win.

#include "game/levels/level_17.h"

#include <cmath>

#include "engine/actions/action.h"
#include "engine/services/settings_store.h"
#include "game/effects/helper_class.h"
#include "levels/level_support.h"

namespace {

using Turn = level_17::Turn;

std::string gear_picture(int kind) {
    return "Phase_17_move_" + std::to_string(kind) + ".png";
}

class Level17Test : public test::LevelTest {
  protected:
    level_17* gears() { return test::find_type<level_17>(game); }

    engine::Vec2 on_screen(engine::Vec2 layer_point) {
        return gears()->convert_to_world_space(layer_point);
    }
    static engine::Vec2 peg_at(int i) {
        return level_17::peg_table().at(static_cast<std::size_t>(i - 1)).at;
    }

    /// Presses button `kind`, carries the gear to `at` (layer units) and lets go there.
    void drop(int kind, engine::Vec2 at) {
        const engine::Vec2 from = test::Harness::screen_centre(*gears()->button(kind));
        const engine::Vec2 finger = on_screen(at);
        std::vector<engine::Vec2> path;
        for (int i = 0; i <= 6; ++i) {
            const float t = float(i) / 6;
            path.push_back({from.x + (finger.x - from.x) * t, from.y + (finger.y - from.y) * t});
        }
        game.drag(path);
    }
    void drop_on_peg(int kind, int peg) { drop(kind, peg_at(peg)); }

    /// Where a gear shows on the screen.
    static engine::Vec2 shown_at(const engine::Node& gear) { return test::Harness::screen_centre(gear); }
    /// True when the gear has gone back to its button and off the board.
    static bool gone(const engine::Node& gear) { return gear.parent() == nullptr; }
    /// Lets a refused or taken gear make its way back.
    void let_it_go_back() {
        game.advance(helper_class::kShakeSeconds + level_17::kGlideBack + 0.05);
    }
    /// Degrees the gear turns over the next `seconds`.
    float turn_over(engine::Sprite& gear, double seconds) {
        const float before = gear.rotation();
        game.advance(seconds);
        return gear.rotation() - before;
    }
};

TEST_F(Level17Test, BuildsTheBoardWithTheTurningEndGearsAndKeepsTheTextureCache) {
    level_17* l = static_cast<level_17*>(open_level(17));
    ASSERT_NE(l, nullptr);
    EXPECT_FALSE(l->info().purge_textures);
    EXPECT_EQ(l->board()->picture(), "Phase_2_frame.png");
    EXPECT_EQ(l->probe()->position(), (engine::Vec2{512, 746}));
    EXPECT_FLOAT_EQ(l->probe()->scale(), 0.75f);
    EXPECT_FALSE(l->probe()->is_visible()) << "a dot on the countdown";
    for (int i = 1; i <= level_17::kPegs; ++i) {
        EXPECT_EQ(l->peg(i)->position(), peg_at(i)) << "peg " << i;
        EXPECT_EQ(l->answer_mark(i)->position(), peg_at(i)) << "peg " << i;
        EXPECT_EQ(l->peg_occupied(i), i == 2 || i == 11) << "peg " << i;
    }
    // Every train peg wants a kind and turns opposite to the gear before it, which for the
    // first is the counter-clockwise start gear.
    Turn before = Turn::counter_clockwise;
    for (int peg : level_17::train_order()) {
        const auto& data = level_17::peg_table().at(static_cast<std::size_t>(peg - 1));
        EXPECT_NE(data.wants, 0) << "peg " << peg;
        EXPECT_NE(data.turn, Turn::none) << "peg " << peg;
        EXPECT_NE(data.turn, before) << "peg " << peg;
        before = data.turn;
    }
    EXPECT_EQ(before, Turn::clockwise) << "the end gear turns counter-clockwise";
    EXPECT_NEAR(turn_over(*l->start_gear(), 1.0), -180.0f, 0.5f);
    EXPECT_NEAR(turn_over(*l->end_gear(), 1.0), -180.0f, 0.5f);
}

// A gear that finds no free peg under its centre is carried back to its button, visibly, with a
// soft sound and a shake first.
TEST_F(Level17Test, AGearThatFindsNoFreePegGoesBackToItsButton) {
    struct Case {
        const char* what;
        bool move;
        engine::Vec2 at;
    };
    const Case cases[] = {
        {"released without moving", false, {}},
        {"dropped between pegs", true, {450, 300}},
        {"dropped on the start gear's peg", true, peg_at(2)},
        {"dropped on the end gear's peg", true, peg_at(11)},
        {"dropped 75 above a peg", true, peg_at(8) + engine::Vec2{0, 75}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        level_17* l = static_cast<level_17*>(open_level(17));
        ASSERT_NE(l, nullptr);
        game.advance(0.5);
        game.audio().clear();
        if (c.move) {
            drop(1, c.at);
        } else {
            tap_node(*l->button(1));
        }
        ASSERT_EQ(l->gears().size(), 1u);
        engine::Sprite& gear = *l->gears().front();
        EXPECT_EQ(plays_of("soft_no.mp3"), 1);
        EXPECT_FALSE(l->probe()->is_visible());
        EXPECT_FALSE(l->dropped_on_peg());
        EXPECT_EQ(l->drag_mode(), 0);
        EXPECT_EQ(l->right_gears(), 0);
        // Still on the board, shaking where it was let go, then on its way to the button.
        ASSERT_FALSE(gone(gear));
        const engine::Vec2 button = test::Harness::screen_centre(*l->button(1));
        const engine::Vec2 let_go = shown_at(gear);
        game.advance(helper_class::kShakeSeconds + level_17::kGlideBack / 2);
        ASSERT_FALSE(gone(gear));
        const auto far = [&](engine::Vec2 p) { return std::hypot(p.x - button.x, p.y - button.y); };
        if (c.move) {
            EXPECT_LT(far(shown_at(gear)), far(let_go));
        }
        let_it_go_back();
        EXPECT_TRUE(gone(gear));
        for (int i = 1; i <= level_17::kPegs; ++i) {
            EXPECT_EQ(l->peg_occupied(i), i == 2 || i == 11) << "peg " << i;
        }
    }
}

TEST_F(Level17Test, AGearOnAPegSitsOnItAndTurnsThePegsWayButCountsOnlyWhenRight) {
    struct Case {
        const char* what;
        int kind;
        int peg;
        bool turns;
        float degrees_per_second;  // when it turns
        int right;
    };
    const Case cases[] = {
        {"right gear, clockwise peg", 1, 1, true, 180.0f, 1},
        {"right gear, counter-clockwise peg", 3, 16, true, -72.0f, 1},
        {"wrong gear on a train peg", 1, 9, true, 180.0f, 0},
        {"wrong gear, counter-clockwise peg", 2, 13, true, -360.0f / 3.5f, 0},
        {"any gear off the train", 2, 8, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        level_17* l = static_cast<level_17*>(open_level(17));
        ASSERT_NE(l, nullptr);
        game.advance(0.5);
        // Let go with the finger a little off the dot: the gear still lands on it.
        drop(c.kind, peg_at(c.peg) + engine::Vec2{6, -5});
        ASSERT_EQ(l->gears().size(), 1u);
        engine::Sprite& gear = *l->gears().front();
        EXPECT_EQ(gear.picture(), gear_picture(c.kind));
        EXPECT_EQ(gear.tag(), 1);
        EXPECT_EQ(l->gear_on(c.peg), &gear);
        EXPECT_TRUE(l->dropped_on_peg());
        EXPECT_EQ(l->right_gears(), c.right);
        const engine::Vec2 peg = test::Harness::screen_centre(*l->peg(c.peg));
        EXPECT_NEAR(shown_at(gear).x, peg.x, 0.01);
        EXPECT_NEAR(shown_at(gear).y, peg.y, 0.01);
        EXPECT_NEAR(turn_over(gear, 1.0), c.turns ? c.degrees_per_second : 0.0f, 0.5f);
        // The peg is taken: a second gear dropped there goes back.
        drop_on_peg(1, c.peg);
        EXPECT_FALSE(l->dropped_on_peg());
        EXPECT_EQ(l->gear_on(c.peg), &gear);
        EXPECT_EQ(l->right_gears(), c.right);
    }
}

// No mistake is final: a tap takes any placed gear back to its button (the two fixed gears
// stay), and the peg takes another gear.
TEST_F(Level17Test, ATapTakesAPlacedGearBackButNotTheFixedOnes) {
    level_17* l = static_cast<level_17*>(open_level(17));
    ASSERT_NE(l, nullptr);
    game.advance(0.5);
    drop_on_peg(2, 13);  // wrong size on a train peg
    drop_on_peg(1, 3);   // right
    ASSERT_EQ(l->right_gears(), 1);
    engine::Sprite* wrong = l->gear_on(13);
    engine::Sprite* right = l->gear_on(3);
    ASSERT_TRUE(wrong && right);

    game.audio().clear();
    tap_node(*wrong);
    EXPECT_EQ(plays_of("tap button.mp3"), 1);
    EXPECT_FALSE(l->peg_occupied(13));
    let_it_go_back();
    EXPECT_TRUE(gone(*wrong));
    drop_on_peg(1, 13);
    EXPECT_EQ(l->right_gears(), 2);

    tap_node(*right);
    EXPECT_FALSE(l->peg_occupied(3));
    EXPECT_EQ(l->right_gears(), 1);

    tap_node(*l->start_gear());
    tap_node(*l->end_gear());
    game.steps(2);
    EXPECT_EQ(l->gear_on(2), l->start_gear());
    EXPECT_EQ(l->gear_on(11), l->end_gear());
    EXPECT_FALSE(gone(*l->start_gear()));
}

// A placed gear dragged goes with the finger and lands as a new gear does; a tap (a finger that
// trembles a little included) takes it back to its button.
TEST_F(Level17Test, APlacedGearDraggedGoesWithTheFingerAndATapTakesItBack) {
    struct Case {
        const char* what;
        engine::Vec2 via, release;  // layer units
        int lands_on;               // 0: back to its button
        int right;                  // right gears afterwards
    };
    const engine::Vec2 p3 = peg_at(3);
    const Case cases[] = {
        {"to a free spare peg", peg_at(5) + engine::Vec2{0, 30}, peg_at(5), 5, 0},
        {"to a taken peg", peg_at(6) + engine::Vec2{0, 30}, peg_at(6), 0, 0},
        {"beside every peg", {450, 460}, {450, 450}, 0, 0},
        {"away and back onto its own", peg_at(5), p3, 3, 1},
        {"a trembling tap", p3 + engine::Vec2{3, -2}, p3 + engine::Vec2{2, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        level_17* l = static_cast<level_17*>(open_level(17));
        ASSERT_NE(l, nullptr);
        game.advance(0.5);
        drop_on_peg(1, 3);  // right
        drop_on_peg(2, 6);  // a spare peg
        engine::Sprite* gear = l->gear_on(3);
        ASSERT_TRUE(gear && l->gear_on(6));
        ASSERT_EQ(l->right_gears(), 1);
        const bool tap = std::string(c.what) == "a trembling tap";

        const engine::Vec2 down = on_screen(p3), via = on_screen(c.via), up = on_screen(c.release);
        game.down(0, down.x, down.y);
        game.steps(1);
        game.move(0, via.x, via.y);
        game.steps(1);
        // Carried, the gear is under the finger and off its peg; a tap so far leaves it there.
        const engine::Vec2 held = tap ? on_screen(p3) : via;
        EXPECT_NEAR(shown_at(*gear).x, held.x, 0.01);
        EXPECT_NEAR(shown_at(*gear).y, held.y, 0.01);
        EXPECT_EQ(l->peg_occupied(3), tap);
        game.move(0, up.x, up.y);
        game.steps(1);
        game.up(0, up.x, up.y);
        game.steps(1);
        let_it_go_back();

        if (c.lands_on) {
            EXPECT_EQ(l->gear_on(c.lands_on), gear);
            const engine::Vec2 peg = test::Harness::screen_centre(*l->peg(c.lands_on));
            EXPECT_NEAR(shown_at(*gear).x, peg.x, 0.01);
            EXPECT_NEAR(shown_at(*gear).y, peg.y, 0.01);
        } else {
            EXPECT_TRUE(gone(*gear));
        }
        EXPECT_EQ(l->peg_occupied(3), c.lands_on == 3);
        EXPECT_TRUE(l->peg_occupied(6));
        EXPECT_EQ(l->right_gears(), c.right);
    }
}

// A gear that would cut into another is refused; the right gear of a train peg instead sends a
// crowding gear that is not part of the train back, so a big gear on a spare peg next to the
// train never keeps the train from being built.
TEST_F(Level17Test, GearsThatWouldCutIntoOthersGoBackAndTheTrainMakesRoomForItself) {
    level_17* l = static_cast<level_17*>(open_level(17));
    ASSERT_NE(l, nullptr);
    game.advance(0.5);
    drop_on_peg(3, 1);  // peg 1 wants a small gear: a big one cuts into the start gear
    EXPECT_FALSE(l->peg_occupied(1));
    let_it_go_back();

    drop_on_peg(3, 12);  // a spare peg next to train pegs 16 and 13
    engine::Sprite* spare = l->gear_on(12);
    ASSERT_NE(spare, nullptr);
    drop_on_peg(3, 16);  // right: the big spare gear makes room
    EXPECT_EQ(l->right_gears(), 1);
    EXPECT_FALSE(l->peg_occupied(12));
    let_it_go_back();
    EXPECT_TRUE(gone(*spare));

    // Now the big gear is refused on the spare peg; a small one fits there.
    drop_on_peg(3, 12);
    EXPECT_FALSE(l->peg_occupied(12));
    let_it_go_back();
    drop_on_peg(1, 12);
    EXPECT_TRUE(l->peg_occupied(12));
    EXPECT_EQ(l->right_gears(), 1);
}

TEST_F(Level17Test, TheProbeDotShowsOnlyUnderACarriedGear) {
    level_17* l = static_cast<level_17*>(open_level(17));
    ASSERT_NE(l, nullptr);
    game.advance(0.5);
    const engine::Vec2 from = test::Harness::screen_centre(*l->button(2));
    game.down(0, from.x, from.y);
    game.steps(1);
    EXPECT_FALSE(l->probe()->is_visible()) << "pressed, not carried yet";
    game.move(0, from.x + 40, from.y + 200);
    game.steps(1);
    EXPECT_TRUE(l->probe()->is_visible());
    // Both at the finger: the gear is drawn where it will land.
    const engine::Vec2 finger{from.x + 40, from.y + 200};
    for (const engine::Node* n : {static_cast<engine::Node*>(l->probe()), static_cast<engine::Node*>(l->gears().back().get())}) {
        EXPECT_NEAR(shown_at(*n).x, finger.x, 0.01);
        EXPECT_NEAR(shown_at(*n).y, finger.y, 0.01);
    }
    game.up(0, from.x + 40, from.y + 200);
    game.steps(1);
    EXPECT_FALSE(l->probe()->is_visible());
}

// A right gear is accepted next to its neighbours whatever angle they have turned to.
TEST_F(Level17Test, EveryRightGearIsAcceptedAtAnyAngleOfItsNeighbours) {
    const auto& train = level_17::train_order();
    for (int last : train) {
        for (double wait : {0.0, 0.11, 0.26, 0.37, 0.5, 0.77}) {
            SCOPED_TRACE("peg " + std::to_string(last) + " after " + std::to_string(wait) + " s");
            level_17* l = static_cast<level_17*>(open_level(17));
            ASSERT_NE(l, nullptr);
            for (int peg : train) {
                if (peg == last) continue;
                drop_on_peg(level_17::peg_table()[std::size_t(peg - 1)].wants, peg);
                game.advance(wait);
            }
            ASSERT_EQ(l->right_gears(), level_17::kTrainGears - 1);
            drop_on_peg(level_17::peg_table()[std::size_t(last - 1)].wants, last);
            EXPECT_TRUE(l->peg_occupied(last));
            EXPECT_EQ(l->right_gears(), level_17::kTrainGears);
        }
    }
}

// Along the whole train the teeth stay engaged while they turn: a tooth of one gear and a gap of
// its neighbour cross the line between their centres together, so when a tooth is some part of
// a tooth away from that line on one side, the neighbour's gap is as far on the other side.
TEST_F(Level17Test, TheTrainsTeethStayInMeshWhileTheyTurn) {
    level_17* l = static_cast<level_17*>(open_level(17));
    ASSERT_NE(l, nullptr);
    for (int peg : level_17::train_order()) {
        game.advance(0.23);
        drop_on_peg(level_17::peg_table()[std::size_t(peg - 1)].wants, peg);
    }
    ASSERT_EQ(l->right_gears(), level_17::kTrainGears);

    struct Gear {
        engine::Sprite* sprite;
        int kind;
    };
    std::vector<Gear> chain{{l->start_gear(), 1}};
    for (const auto& g : l->gears()) chain.push_back({g.get(), l->kind_of(g.get())});
    chain.push_back({l->end_gear(), 1});

    // How far (in teeth, anticlockwise) the nearest tooth (offset 0) or gap (offset 0.5) of a
    // gear lies from the direction `towards` (degrees anticlockwise from +x, y up). The picture
    // has a tooth pointing right; a sprite's rotation is clockwise.
    const auto ahead = [](const Gear& g, double towards, double offset) {
        const double pitch = 360.0 / level_17::kGearTeeth.at(std::size_t(g.kind));
        return (-g.sprite->rotation() - towards) / pitch + offset;
    };
    const auto off_by = [](double teeth) { return std::abs(teeth - std::round(teeth)); };
    for (double sample : {0.0, 0.3, 0.71, 1.9, 4.4}) {
        game.advance(sample);
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            const engine::Vec2 pa = chain[i].sprite->position();
            const engine::Vec2 pb = chain[i + 1].sprite->position();
            const double towards = std::atan2(pb.y - pa.y, pb.x - pa.x) * 180.0 / 3.14159265358979;
            const double tooth = ahead(chain[i], towards, 0);
            const double gap = ahead(chain[i + 1], towards + 180, 0.5);
            EXPECT_LT(off_by(tooth + gap), 0.02) << "gears " << i << " and " << i + 1;
        }
    }
}

// The gears are round on the screen whatever angle they have turned to, their pictures are as
// big as their teeth reach, and the train's neighbours sit exactly one pitch radius from each
// other's while no two gears of the train cut into each other.
TEST_F(Level17Test, TheGearsAreRoundAndTheTrainMeshes) {
    level_17* l = static_cast<level_17*>(open_level(17));
    ASSERT_NE(l, nullptr);
    game.advance(0.5);
    for (int kind = 1; kind <= level_17::kKinds; ++kind) {
        SCOPED_TRACE(kind);
        drop(kind, {450, 300});
        engine::Sprite& gear = *l->gears().back();
        const engine::Size size = gear.content_size();
        EXPECT_EQ(size.width, size.height);
        const float tips = level_17::pitch_radius(kind) + 5.5f;
        EXPECT_NEAR(size.width / 2, tips + 2.25f, 1.0f);
        for (float angle : {0.0f, 30.0f, 45.0f}) {
            gear.set_rotation(angle);
            const engine::Rect box = gear.node_to_world_transform().apply(
                engine::Rect{0, 0, size.width, size.height});
            // A round gear's box on the screen is a square whatever its angle.
            EXPECT_NEAR(box.size.width, box.size.height, 1.0f) << angle;
        }
        let_it_go_back();
    }
    struct Seat {
        engine::Vec2 at;
        int kind;
    };
    std::vector<Seat> chain{{level_17::start_gear_at(), 1}};
    for (int peg : level_17::train_order()) {
        chain.push_back({peg_at(peg), level_17::peg_table()[std::size_t(peg - 1)].wants});
    }
    chain.push_back({level_17::end_gear_at(), 1});
    for (std::size_t i = 0; i < chain.size(); ++i) {
        for (std::size_t j = i + 1; j < chain.size(); ++j) {
            const engine::Vec2 a = level_17::to_round(chain[i].at), b = level_17::to_round(chain[j].at);
            const float d = std::hypot(b.x - a.x, b.y - a.y);
            const float pitch = level_17::pitch_radius(chain[i].kind) + level_17::pitch_radius(chain[j].kind);
            if (j == i + 1) {
                EXPECT_NEAR(d, pitch, 1.0f) << "neighbours " << i << " and " << j;
            } else {
                EXPECT_GE(d, pitch - level_17::kMeshSlack) << i << "-" << j;
            }
        }
    }
}

TEST_F(Level17Test, SevenRightGearsWinAndAfterwardsTheButtonsMakeNoGears) {
    level_17* l = static_cast<level_17*>(open_level(17));
    ASSERT_NE(l, nullptr);
    for (int peg : level_17::train_order()) {
        drop_on_peg(level_17::peg_table()[std::size_t(peg - 1)].wants, peg);
    }
    game.steps(1);
    EXPECT_TRUE(l->solved());
    EXPECT_EQ(engine::SettingsStore::instance().get_int("Level_18_open", 0), 1);
    const auto made = l->gear_counter();
    tap_node(*l->button(2));
    EXPECT_EQ(l->gear_counter(), made);
    game.advance(0.5);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
}

TEST_F(Level17Test, AWrongGearOnTheTrainLeavesTheLevelToTheTimeOut) {
    level_17* l = static_cast<level_17*>(open_level(17));
    ASSERT_NE(l, nullptr);
    drop_on_peg(1, 4);
    for (int peg : level_17::train_order()) {
        if (peg != 4) drop_on_peg(level_17::peg_table()[std::size_t(peg - 1)].wants, peg);
    }
    EXPECT_EQ(l->right_gears(), level_17::kTrainGears - 1);
    at(120.1);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_NE(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(engine::SettingsStore::instance().get_int("Level_18_open", 0), 0);
}

// The solver plays on from gears a child left: wrong sizes on train pegs, a big gear on a
// spare peg next to the train, a gear on a spare peg far from it.
TEST_F(Level17Test, TheSolverWinsFromGearsOnWrongOrSparePegs) {
    level_17* l = static_cast<level_17*>(open_level(17));
    ASSERT_NE(l, nullptr);
    game.advance(0.7);
    drop_on_peg(2, 13);
    drop_on_peg(1, 9);
    drop_on_peg(3, 12);
    drop_on_peg(1, 8);
    drop_on_peg(1, 3);
    ASSERT_EQ(l->right_gears(), 1);
    auto solver = autoplay::make_solver_for(17);
    ASSERT_TRUE(play(*solver, 100));
    EXPECT_EQ(l->result(), std::optional<bool>(true));
}

}  // namespace
