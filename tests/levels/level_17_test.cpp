// Level 17, the gear train: making gears at the buttons, dropping them onto pegs, the overlap
// test, turning in mesh, and the win.

#include "game/levels/level_17.h"

#include <cmath>

#include "engine/actions/action.h"
#include "engine/services/settings_store.h"
#include "levels/level_support.h"

namespace {

using Turn = level_17::Turn;

constexpr float kFar = 9000;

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

    /// Presses button `kind`, carries the gear so that the probe dot comes to `probe` (layer
    /// units) and lets go there.
    void drop(int kind, engine::Vec2 probe) {
        const engine::Vec2 from = test::Harness::screen_centre(*gears()->button(kind));
        const engine::Vec2 finger = on_screen({probe.x, probe.y - level_17::kProbeLift});
        std::vector<engine::Vec2> path;
        for (int i = 0; i <= 6; ++i) {
            const float t = float(i) / 6;
            path.push_back({from.x + (finger.x - from.x) * t, from.y + (finger.y - from.y) * t});
        }
        game.drag(path);
    }
    void drop_on_peg(int kind, int peg) { drop(kind, peg_at(peg)); }

    static bool out_of_sight(const engine::Node& n) {
        return n.position().x >= kFar && n.position().y >= kFar;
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

// What happens to a gear depends on where the probe dot is when the finger lets go.
TEST_F(Level17Test, DropsThatFindNoFreePegLoseTheGear) {
    struct Case {
        const char* what;
        bool move;
        engine::Vec2 probe;
    };
    const Case cases[] = {
        {"released without moving", false, {}},
        {"dropped between pegs", true, {450, 300}},
        {"dropped on the start gear's peg", true, peg_at(2)},
        {"dropped on the end gear's peg", true, peg_at(11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        level_17* l = static_cast<level_17*>(open_level(17));
        ASSERT_NE(l, nullptr);
        game.advance(0.5);
        if (c.move) {
            drop(1, c.probe);
        } else {
            tap_node(*l->button(1));
        }
        ASSERT_EQ(l->gears().size(), 1u);
        EXPECT_TRUE(out_of_sight(*l->gears().front()));
        // The probe stays where the finger let go, unseen: it would look like one more peg.
        EXPECT_FALSE(l->probe()->is_visible());
        EXPECT_FALSE(l->dropped_on_peg());
        EXPECT_EQ(l->drag_mode(), 0);
        EXPECT_EQ(l->right_gears(), 0);
        for (int i = 1; i <= level_17::kPegs; ++i) {
            EXPECT_EQ(l->peg_occupied(i), i == 2 || i == 11) << "peg " << i;
        }
    }
}

TEST_F(Level17Test, AGearOnAPegStaysAndTurnsThePegsWayButCountsOnlyWhenRight) {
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
        {"wrong gear on a train peg", 3, 1, true, 72.0f, 0},
        {"wrong gear, counter-clockwise peg", 2, 13, true, -360.0f / 3.5f, 0},
        {"any gear off the train", 2, 8, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        level_17* l = static_cast<level_17*>(open_level(17));
        ASSERT_NE(l, nullptr);
        game.advance(0.5);
        drop_on_peg(c.kind, c.peg);
        ASSERT_EQ(l->gears().size(), 1u);
        engine::Sprite& gear = *l->gears().front();
        EXPECT_EQ(gear.picture(), gear_picture(c.kind));
        EXPECT_EQ(gear.tag(), 1);
        EXPECT_TRUE(l->peg_occupied(c.peg));
        EXPECT_TRUE(l->dropped_on_peg());
        EXPECT_TRUE(out_of_sight(*l->probe()));
        EXPECT_EQ(l->right_gears(), c.right);
        if (c.turns) {
            EXPECT_EQ(gear.position(), peg_at(c.peg));
            EXPECT_NEAR(turn_over(gear, 1.0), c.degrees_per_second, 0.5f);
        } else {
            // Left where the probe let it go, which is near the peg but not snapped onto it.
            EXPECT_NEAR(gear.position().x, peg_at(c.peg).x, 1.0f);
            EXPECT_NEAR(gear.position().y, peg_at(c.peg).y, 1.0f);
            EXPECT_EQ(turn_over(gear, 1.0), 0.0f);
        }
        // The peg is taken for good: a second gear dropped there vanishes.
        drop_on_peg(1, c.peg);
        EXPECT_TRUE(out_of_sight(*l->gears().back()));
        EXPECT_EQ(l->right_gears(), c.right);
    }
}

TEST_F(Level17Test, AGearTooCloseToAnEarlierOneIsRefusedAndThePegStaysFree) {
    level_17* l = static_cast<level_17*>(open_level(17));
    ASSERT_NE(l, nullptr);
    drop_on_peg(3, 16);
    ASSERT_EQ(l->right_gears(), 1);
    // Peg 12 is 119 from peg 16: a big gear there would reach into the big one.
    drop_on_peg(3, 12);
    EXPECT_TRUE(out_of_sight(*l->gears().back()));
    EXPECT_FALSE(l->peg_occupied(12));
    EXPECT_TRUE(out_of_sight(*l->probe()));
    EXPECT_EQ(l->gears().back()->number_of_running_actions(), 0u);
    // A small gear fits there, so the peg was free again.
    drop_on_peg(1, 12);
    EXPECT_FALSE(out_of_sight(*l->gears().back()));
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
    EXPECT_EQ(l->probe()->position(), l->gears().back()->position());
    game.up(0, from.x + 40, from.y + 200);
    game.steps(1);
    EXPECT_FALSE(l->probe()->is_visible());
}

TEST_F(Level17Test, TheStartAndEndGearsTakeNoPartInTheOverlapTest) {
    level_17* l = static_cast<level_17*>(open_level(17));
    ASSERT_NE(l, nullptr);
    // Peg 1 lies inside the start gear's reach for a big gear; the start gear does not count.
    drop_on_peg(3, 1);
    EXPECT_TRUE(l->peg_occupied(1));
    EXPECT_FALSE(out_of_sight(*l->gears().back()));
}

// The overlap test reads the gears' unrotated extents, so a right gear is accepted next to its
// neighbours whatever angle they have turned to.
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

// The gear pictures fit the train: each neighbour's teeth reach into the other's (their
// unrotated extents overlap by some teeth) yet not so far that the overlap test refuses them.
TEST_F(Level17Test, TheGearPicturesFitTheTrain) {
    level_17* l = static_cast<level_17*>(open_level(17));
    ASSERT_NE(l, nullptr);
    const auto half = [&](int kind) {
        auto s = engine::Sprite::create(gear_picture(kind));
        return s->content_size().width / 2;
    };
    struct Seat {
        engine::Vec2 at;
        int kind;
    };
    std::vector<Seat> chain{{l->start_gear()->position(), 1}};
    for (int peg : level_17::train_order()) {
        chain.push_back({peg_at(peg), level_17::peg_table()[std::size_t(peg - 1)].wants});
    }
    chain.push_back({l->end_gear()->position(), 1});
    for (std::size_t i = 0; i < chain.size(); ++i) {
        for (std::size_t j = i + 1; j < chain.size(); ++j) {
            const float dx = chain[j].at.x - chain[i].at.x, dy = chain[j].at.y - chain[i].at.y;
            const float d = std::sqrt(dx * dx + dy * dy);
            const float reach = half(chain[i].kind) + half(chain[j].kind);
            const bool start_or_end = i == 0 || j + 1 == chain.size();
            if (!start_or_end) {
                EXPECT_GE(d, reach - 2 * level_17::kOverlapAllowance) << i << "-" << j;
            }
            if (j == i + 1) {
                EXPECT_LT(d, reach - 4) << "teeth of " << i << " and " << j;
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

}  // namespace
