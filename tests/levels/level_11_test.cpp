// Level 11, the sliding picture: the scene and its first opening, starts that can be slid back
// in a few slides, the win only when the picture is whole, which taps slide a tile, one tile a
// tap where tiles share a corner, the start lock, and the search for the fewest slides.

#include "game/levels/level_11.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/levels/level_support.h"

namespace {

class SlidingTest : public test::LevelTest {
  protected:
    level_11* open(long seed) {
        set_layout_seed_override(seed);
        open_level(11);
        return tiles();
    }
    level_11* tiles() { return test::find_type<level_11>(game); }
    /// The tile resting on cell c, 0 for none.
    int tile_on(int c) {
        for (int i = 1; i <= level_11::kTiles; ++i) {
            if (tiles()->tile(i)->position() == level_11::cell(c)) return i;
        }
        return 0;
    }
    void tap_cell_point(engine::Vec2 layer_point) { tap_in_layer(layer_point); }
    engine::Sprite* tile_at(int c) { return tiles()->tile(tile_on(c)); }
    /// Every tile and the marker on a cell of its own.
    bool one_per_cell() {
        std::vector<int> seen;
        for (int i = 1; i <= level_11::kTiles + 1; ++i) {
            const engine::Vec2 at = tiles()->tile(i)->position();
            int c = 1;
            while (c <= 9 && !(at == level_11::cell(c))) ++c;
            if (c > 9 || std::count(seen.begin(), seen.end(), c)) return false;
            seen.push_back(c);
        }
        return true;
    }
};

TEST_F(SlidingTest, BuildsTheSceneAndOpensItselfTheFirstTime) {
    EXPECT_EQ(game.store().get_int("Level_11_open_only_once"), 0);
    level_11* l = open(7);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(game.store().get_int("Level_11_open_only_once"), 1);
    EXPECT_EQ(game.store().get_int("Level_11_open"), 1);
    EXPECT_EQ(l->board()->picture(), "Phase_2_frame.png");
    EXPECT_EQ(l->board()->position(), engine::Vec2(512, 354));
    EXPECT_EQ(l->shuffle(), test::shuffled_from(7, 8));
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l->tile(i)->picture(), "Phase_11_mian_" + std::to_string(i) + ".png");
        EXPECT_EQ(l->tile(i)->position(), level_11::cell(l->start_cells()[i - 1]));
        EXPECT_EQ(l->tile(i)->local_z_order(), i);
        EXPECT_TRUE(l->tile(i)->is_visible());
    }
    EXPECT_FALSE(l->marker()->is_visible());
    EXPECT_EQ(l->marker()->position(), engine::Vec2(660, 215));
    EXPECT_EQ(l->marker()->local_z_order(), 9);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(l->probe(k)->picture(), "Phase_11_mian_9.png");
        EXPECT_FALSE(l->probe(k)->is_visible());
        EXPECT_FLOAT_EQ(l->probe(k)->scale(), 0.6f);
        EXPECT_EQ(l->probe(k)->local_z_order(), 15);
        EXPECT_EQ(l->probe(k)->position(),
                  l->marker()->position() + level_11::kProbeOffsets[k - 1]);
    }

    // Later openings leave the keys alone.
    game.store().set_int("Level_11_open", 0);
    open(8);
    EXPECT_EQ(game.store().get_int("Level_11_open"), 0);
}

level_11::TileGrid start_grid(const level_11& l) {
    level_11::TileGrid g{};
    for (int i = 1; i <= 8; ++i) g[static_cast<std::size_t>(l.start_cells()[i - 1])] = i;
    return g;
}

// The shuffle once put the tiles straight where it said, and half of those arrangements can
// never be slid back (seed 1: 2 3 6 / 8 4 5 / 1 7 _). Every start can now, in six to ten slides
// (the worst start needs ten: twelve seconds a slide for a child), with the gap bottom right.
TEST_F(SlidingTest, EveryStartCanBeSlidBackInSixToTenSlides) {
    EXPECT_FALSE(level_11::fewest_slides({0, 2, 3, 6, 8, 4, 5, 1, 7, 0}).has_value());
    const auto& starts = level_11::start_arrangements();
    ASSERT_GT(starts.size(), 50u);
    std::size_t worst = 0;
    for (const auto& g : starts) {
        const auto plan = level_11::fewest_slides(g);
        ASSERT_TRUE(plan.has_value());
        EXPECT_GE(plan->size(), 6u);
        EXPECT_EQ(g[9], 0);
        worst = std::max(worst, plan->size());
    }
    EXPECT_EQ(worst, 10u);
    std::set<std::vector<int>> seen;
    for (long seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        level_11* l = open(seed);
        const auto plan = level_11::fewest_slides(start_grid(*l));
        ASSERT_TRUE(plan.has_value());
        EXPECT_GE(plan->size(), 6u);
        EXPECT_LE(plan->size(), 10u);
        EXPECT_EQ(l->marker()->position(), level_11::cell(9));
        seen.insert(l->start_cells());
    }
    EXPECT_GT(seen.size(), 20u);  // the shuffle still decides
}

// Tiles come home and leave again on the way; only the whole picture wins, at the frame after
// the last slide.
TEST_F(SlidingTest, TheWinComesWhenThePictureIsWholeAndNotBefore) {
    level_11* l = open(1);
    const auto plan = level_11::fewest_slides(start_grid(*l));
    ASSERT_TRUE(plan.has_value());
    at(3.1);
    std::set<int> been_home;
    for (std::size_t k = 0; k < plan->size(); ++k) {
        ASSERT_FALSE(l->result().has_value()) << "after " << k << " slides";
        for (int i = 1; i <= 8; ++i) {
            if (l->tile(i)->position() == level_11::cell(i)) been_home.insert(i);
        }
        tap_node(*tile_at((*plan)[k]));
        game.advance(0.35);
    }
    EXPECT_GE(been_home.size(), 4u);  // several tiles had been home before it was whole
    EXPECT_EQ(l->placed_count(), 8);
    EXPECT_EQ(l->result(), std::optional<bool>(true));
    EXPECT_EQ(game.store().get_int("Level_12_open"), 1);
    game.advance(0.6);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
}

// Tiles that each rested on their own cell once, but never all at once, do not win: the level
// once counted them one by one and praised a picture still in pieces.
TEST_F(SlidingTest, TilesThatEachCameHomeOnceDoNotWin) {
    level_11* l = open(1);
    at(3.1);
    // Each tile rests a frame on its own cell and goes back.
    for (int i = 1; i <= 8; ++i) {
        const engine::Vec2 was = l->tile(i)->position();
        l->tile(i)->set_position(level_11::cell(i));
        game.steps(1);
        l->tile(i)->set_position(was);
        game.steps(1);
    }
    game.advance(2);
    EXPECT_FALSE(l->result().has_value());
    EXPECT_LT(l->placed_count(), 8);
}

TEST_F(SlidingTest, OnlyATileBesideTheEmptyCellSlides) {
    level_11* l = open(21);
    at(3.1);
    // The empty cell is 9: cell 5 is diagonal to it, 3 and 7 are two cells away.
    for (int c : {5, 3, 7, 1}) {
        const int t = tile_on(c);
        tap_node(*l->tile(t));
        game.advance(0.35);
        EXPECT_EQ(l->tile(t)->position(), level_11::cell(c)) << "cell " << c;
        EXPECT_EQ(l->marker()->position(), level_11::cell(9));
    }
    const int t = tile_on(6);
    tap_node(*l->tile(t));
    EXPECT_FALSE(l->touch_enabled());
    EXPECT_EQ(l->tile(t)->local_z_order(), level_11::kSlideZ);
    game.advance(0.25);
    EXPECT_EQ(l->tile(t)->position(), level_11::cell(9));
    EXPECT_EQ(l->marker()->position(), level_11::cell(6));
    EXPECT_EQ(l->probe(1)->position(), level_11::cell(9) + level_11::kProbeOffsets[0]);
    game.advance(0.05);
    EXPECT_TRUE(l->touch_enabled());
    EXPECT_EQ(l->tile(t)->local_z_order(), t);
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(l->probe(k)->position(), level_11::cell(6) + level_11::kProbeOffsets[k - 1]);
    }
    // From the new empty cell 6, cell 8 is diagonal and 9 beside it.
    const int diagonal = tile_on(8);
    tap_node(*l->tile(diagonal));
    game.advance(0.35);
    EXPECT_EQ(l->tile(diagonal)->position(), level_11::cell(8));
    tap_node(*l->tile(t));
    game.advance(0.35);
    EXPECT_EQ(l->tile(t)->position(), level_11::cell(6));
}

TEST_F(SlidingTest, TapsInTheFirstThreeSecondsDoNothing) {
    level_11* l = open(21);
    const int t = tile_on(6);
    const engine::Vec2 on = test::Harness::screen_centre(*l->tile(t));
    at(2.9);
    tap_node(*l->tile(t));
    game.down(0, on.x, on.y);
    at(3.05);
    game.up(0, on.x, on.y);
    game.advance(0.4);
    EXPECT_EQ(l->tile(t)->position(), level_11::cell(6));
    tap_node(*l->tile(t));
    game.advance(0.35);
    EXPECT_EQ(l->tile(t)->position(), level_11::cell(9));
}

// A tap on the corner that cells a, b, c and d share (top left, top right, bottom left, bottom
// right). Where tile boxes are at least the cell pitch, the corner lies in two tiles beside the
// empty cell at once; one tap still slides only one of them, the lower-numbered.
struct CornerTap {
    int a, b, c, d;
    float tile_scale;
    std::vector<int> beside;  // cells of the corner next to the empty cell 9
};

// clang-format off
const CornerTap kCornerTaps[] = {
    {5, 6, 8, 9, 1.0f, {}},       // the tiles of the picture leave a gap at every corner
    {4, 5, 7, 8, 1.0f, {}},
    {5, 6, 8, 9, 1.1f, {6, 8}},   // two tiles beside the empty cell share it
    {4, 5, 7, 8, 1.1f, {8}},
    {2, 3, 5, 6, 1.1f, {6}},
    {1, 2, 4, 5, 1.1f, {}},
};
// clang-format on

class CornerTapTest : public SlidingTest, public ::testing::WithParamInterface<CornerTap> {};

void PrintTo(const CornerTap& row, std::ostream* os) {
    *os << "corner of " << row.a << row.b << row.c << row.d << " at scale " << row.tile_scale;
}

TEST_P(CornerTapTest, SlidesAtMostOneTile) {
    const CornerTap& row = GetParam();
    level_11* l = open(33);
    at(3.1);
    for (int i = 1; i <= 8; ++i) l->tile(i)->set_scale(row.tile_scale);
    const engine::Vec2 tl = level_11::cell(row.a), br = level_11::cell(row.d);
    const engine::Vec2 corner{(tl.x + br.x) / 2, (tl.y + br.y) / 2};
    std::vector<int> before(10);
    for (int c = 1; c <= 9; ++c) before[static_cast<std::size_t>(c)] = tile_on(c);

    tap_cell_point(corner);
    game.advance(0.35);
    EXPECT_TRUE(one_per_cell());
    int expected = 0;  // the tile expected to slide
    for (int c : row.beside) {
        const int t = before[static_cast<std::size_t>(c)];
        if (expected == 0 || t < expected) expected = t;
    }
    for (int c = 1; c <= 8; ++c) {
        const int t = before[static_cast<std::size_t>(c)];
        if (t == 0) continue;
        const engine::Vec2 now = l->tile(t)->position();
        EXPECT_EQ(now, level_11::cell(t == expected ? 9 : c)) << "tile " << t << " of cell " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Corners, CornerTapTest, ::testing::ValuesIn(kCornerTaps));

// Plays a list of taps on a grid by the rules: the tile on a tapped cell beside the empty one
// slides in. True when every tap was a slide and the picture is whole at the end.
bool whole_after(level_11::TileGrid g, const std::vector<int>& taps) {
    for (int from : taps) {
        const int empty = static_cast<int>(std::find(g.begin() + 1, g.end(), 0) - g.begin());
        const int dr = std::abs((from - 1) / 3 - (empty - 1) / 3);
        const int dc = std::abs((from - 1) % 3 - (empty - 1) % 3);
        if (dr + dc != 1) return false;
        std::swap(g[static_cast<std::size_t>(empty)], g[static_cast<std::size_t>(from)]);
    }
    return g == level_11::TileGrid{0, 1, 2, 3, 4, 5, 6, 7, 8, 0};
}

TEST(SlidingTileSearch, MakesThePictureWholeFromAnyStateThatCanBeAndSaysWhenNoneCan) {
    // Every 101st arrangement of the tiles over cells 1 … 8, the gap elsewhere too, and the two
    // arrangements that need the most slides of all, 31.
    std::vector<level_11::TileGrid> states{
        {0, 8, 6, 7, 2, 5, 4, 3, 0, 1},
        {0, 6, 4, 7, 8, 5, 0, 3, 2, 1},
    };
    std::array<int, 9> cells{0, 1, 2, 3, 4, 5, 6, 7, 8};
    int k = 0;
    do {
        if (k++ % 1009 != 0) continue;
        level_11::TileGrid g{};
        for (int c = 1; c <= 9; ++c)
            g[static_cast<std::size_t>(c)] = cells[static_cast<std::size_t>(c - 1)];
        states.push_back(g);
    } while (std::next_permutation(cells.begin(), cells.end()));
    ASSERT_GT(states.size(), 300u);

    std::size_t longest = 0, never = 0;
    for (const auto& g : states) {
        const auto plan = level_11::fewest_slides(g);
        if (!plan) {
            ++never;
            continue;
        }
        ASSERT_TRUE(whole_after(g, *plan)) << "a plan of " << plan->size() << " taps";
        longest = std::max(longest, plan->size());
    }
    EXPECT_EQ(longest, 31u);
    EXPECT_GT(never, states.size() / 3);  // about half can never be whole
    EXPECT_LT(never, states.size() * 2 / 3);
    EXPECT_TRUE(level_11::fewest_slides({0, 1, 2, 3, 4, 5, 6, 7, 8, 0})->empty());
}

}  // namespace
