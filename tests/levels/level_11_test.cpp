// Level 11, the sliding picture: the scene and its first opening, tiles counted home, which taps
// slide a tile, one tile a tap where tiles share a corner, the start lock, the win, and the
// solver's search.

#include "game/levels/level_11.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/autoplay/level_11_solver.h"
#include "tests/levels/level_support.h"

namespace {

// The first seed whose start order passes the test.
template <class Pred>
long seed_where(Pred pred) {
    for (long s = 1;; ++s) {
        if (pred(test::shuffled_from(s, 8))) return s;
    }
}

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
    EXPECT_EQ(l->start_order(), test::shuffled_from(7, 8));
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(l->tile(i)->picture(), "Phase_11_mian_" + std::to_string(i) + ".png");
        EXPECT_EQ(l->tile(i)->position(), level_11::cell(l->start_order()[i - 1]));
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

TEST_F(SlidingTest, ATileThatStartsHomeCountsOnTheFirstCheckAndStaysCounted) {
    // Tile 6 starts on its own cell, beside the empty one.
    const long seed = seed_where([](const std::vector<int>& o) { return o[5] == 6; });
    level_11* l = open(seed);
    int home = 0;
    for (int i = 1; i <= 8; ++i) home += l->start_order()[i - 1] == i;
    at(1.0 - 1.0 / 60);
    EXPECT_EQ(l->placed_count(), 0);
    at(1.0 + 1.0 / 60);
    EXPECT_EQ(l->placed_count(), home);
    EXPECT_TRUE(l->counted(6));

    at(3.1);
    tap_node(*l->tile(6));
    game.advance(0.35);
    EXPECT_EQ(l->tile(6)->position(), level_11::cell(9));
    EXPECT_TRUE(l->counted(6));
    EXPECT_EQ(l->placed_count(), home);
}

TEST_F(SlidingTest, AStartWithEveryTileHomeIsWonOnTheFirstCheck) {
    const long seed =
        seed_where([](const std::vector<int>& o) { return std::is_sorted(o.begin(), o.end()); });
    level_11* l = open(seed);
    at(1.0 - 1.0 / 60);
    EXPECT_FALSE(l->result().has_value());
    at(1.0 + 1.0 / 60);
    EXPECT_EQ(l->placed_count(), 8);
    EXPECT_EQ(l->result(), std::optional<bool>(true));
    EXPECT_EQ(game.store().get_int("Level_12_open"), 1);
    EXPECT_GT(l->common_tree()->number_of_running_actions(), 0u);
    at(1.5 + 2.0 / 60);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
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

// Plays a list of taps on a grid by the rules: a tile slides into the empty cell beside it and
// counts once it rests home.
unsigned counted_after(autoplay::TileGrid g, const std::vector<int>& taps) {
    unsigned counted = 0;
    for (int c = 1; c <= 9; ++c) {
        if (g[static_cast<std::size_t>(c)] == c) counted |= 1u << (c - 1);
    }
    for (int from : taps) {
        const int empty = static_cast<int>(std::find(g.begin() + 1, g.end(), 0) - g.begin());
        const int dr = std::abs((from - 1) / 3 - (empty - 1) / 3);
        const int dc = std::abs((from - 1) % 3 - (empty - 1) % 3);
        if (dr + dc != 1) return 0;  // not a slide
        const int t = g[static_cast<std::size_t>(from)];
        g[static_cast<std::size_t>(empty)] = t;
        g[static_cast<std::size_t>(from)] = 0;
        if (t == empty) counted |= 1u << (t - 1);
    }
    return counted;
}

TEST(SlidingTileSearch, FindsAWinOfAtMost29TapsFromStartsAcrossTheShuffles) {
    // Every 101st arrangement of the tiles over cells 1 … 8, and starts that need 29 taps.
    std::vector<autoplay::TileGrid> starts{
        {0, 5, 8, 7, 2, 1, 4, 3, 6, 0},
        {0, 2, 8, 7, 6, 5, 1, 3, 4, 0},
    };
    std::array<int, 8> cells{1, 2, 3, 4, 5, 6, 7, 8};
    int k = 0;
    do {
        if (k++ % 101 != 0) continue;
        autoplay::TileGrid g{};
        for (int i = 0; i < 8; ++i) g[static_cast<std::size_t>(cells[i])] = i + 1;
        starts.push_back(g);
    } while (std::next_permutation(cells.begin(), cells.end()));
    ASSERT_GT(starts.size(), 400u);

    std::size_t longest = 0;
    for (const auto& g : starts) {
        const std::vector<int> plan = autoplay::plan_tile_taps(g, 0);
        ASSERT_LE(plan.size(), 29u);
        ASSERT_EQ(counted_after(g, plan), 0xffu) << "a plan of " << plan.size() << " taps";
        longest = std::max(longest, plan.size());
    }
    EXPECT_EQ(longest, 29u);
    // Tiles already counted need not come home again.
    const autoplay::TileGrid g{0, 2, 1, 3, 4, 5, 6, 7, 8, 0};
    EXPECT_TRUE(autoplay::plan_tile_taps(g, 0xffu).empty());
    EXPECT_LT(autoplay::plan_tile_taps(g, 0x03u).size(), autoplay::plan_tile_taps(g, 0).size());
}

}  // namespace
