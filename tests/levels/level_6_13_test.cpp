// Levels 6 and 13, the sliding path: which starts can be completed, the scene, the start choice
// and its arrows, a slide's timing, the win and the early failure with its one popup.

#include "game/levels/level_6_13.h"

#include <gtest/gtest.h>

#include <set>

#include "game/autoplay/level_6_13_solver.h"
#include "game/effects/helper_class.h"
#include "tests/levels/level_support.h"

namespace {

// Every run of slides from every start, played on the level's own board: the starts from which
// some run visits every light square.
bool completes(const PathBoard& board) {
    // Stays false only when none of the four neighbours is free, which tells a path that cannot
    // move at all from one whose slides were tried and failed.
    bool moved = false;
    for (int k = 0; k < 4; ++k) {
        if (!board.is_free(PathBoard::neighbour(board.current(), k))) continue;
        moved = true;
        // Each direction plays on its own copy, so a failed branch leaves the board as it was for
        // the next direction.
        PathBoard next = board;
        const PathBoard::Slide slide = next.slide(k);
        // A stuck slide ends the run, so it counts only if the light squares are used up by then.
        // Otherwise the search goes on from the new head.
        if (slide.stuck ? next.all_visited() : completes(next)) return true;
    }
    // Reached when no branch succeeded. If there were slides to make, the answer is no; the board
    // itself is judged only when there were none.
    return !moved && board.all_visited();
}

// Finds the starts by exhaustive search, with a fresh board for each square. A square that
// choose_start refuses is left out, so dark squares need no test here.
std::set<int> completing_starts(int level) {
    std::set<int> starts;
    for (int s = 1; s <= PathBoard::kCells; ++s) {
        PathBoard board(level_6::layout(level));
        if (board.choose_start(s) && completes(board)) starts.insert(s);
    }
    return starts;
}

TEST(PathLayouts, LevelSixOnlyFromSquareTenLevelThirteenFromAFew) {
    EXPECT_EQ(completing_starts(6), (std::set<int>{10}));
    const std::set<int> thirteen = completing_starts(13);
    EXPECT_EQ(thirteen, (std::set<int>{18, 26, 32}));

    for (int level : {6, 13}) {
        const PathBoard board(level_6::layout(level));
        // Before a start is chosen the count already stands at 6, the number of dark squares.
        // Later counts build on this base.
        EXPECT_EQ(board.count(), 6) << level;
        std::set<int> dark(level_6::layout(level).begin(), level_6::layout(level).end());
        // A set drops duplicates, so a size of six shows that the layout names six different
        // squares.
        EXPECT_EQ(dark.size(), 6u) << level;
        // A chosen start always shows at least one arrow.
        for (int i = 1; i <= PathBoard::kCells; ++i) {
            if (dark.count(i)) continue;
            int free = 0;
            for (int k = 0; k < 4; ++k) free += board.is_free(PathBoard::neighbour(i, k));
            EXPECT_GT(free, 0) << "level " << level << " square " << i;
        }
        // The solver's own reading of the rules finds the same starts.
        autoplay::PathSearchBoard seen;
        // The solver's board is filled by square number, from 1, with true for a light square. It
        // gets only this picture of the layout, so its answer is a second opinion on the search
        // above.
        for (int i = 1; i <= PathBoard::kCells; ++i) seen.open.at(i) = !dark.count(i);
        const std::vector<int> solver_starts = autoplay::winning_starts(seen);
        EXPECT_EQ(std::set<int>(solver_starts.begin(), solver_starts.end()),
                  completing_starts(level))
            << level;
    }
}

// Squares are numbered from 1 at the bottom left, seven to a row: right is +1, up +7, left -1,
// down -7. A step over an edge gives -1, so 14 has no right neighbour although 15 exists, one row
// up at the far left.
TEST(PathLayouts, NeighboursStopAtTheEdges) {
    struct Case {
        int square, right, up, left, down;
    };
    const Case cases[] = {
        {1, 2, 8, -1, -1},    {7, -1, 14, 6, -1},  {29, 30, -1, -1, 22}, {35, -1, -1, 34, 28},
        {18, 19, 25, 17, 11}, {14, -1, 21, 13, 7}, {15, 16, 22, -1, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathBoard::neighbour(c.square, 0), c.right) << c.square;
        EXPECT_EQ(PathBoard::neighbour(c.square, 1), c.up) << c.square;
        EXPECT_EQ(PathBoard::neighbour(c.square, 2), c.left) << c.square;
        EXPECT_EQ(PathBoard::neighbour(c.square, 3), c.down) << c.square;
        for (int k = 0; k < 4; ++k) {
            // The solver has a neighbour function of its own. The two must use the same direction
            // order, or its slides would go the wrong way.
            EXPECT_EQ(autoplay::PathSearchBoard::neighbour(c.square, k),
                      PathBoard::neighbour(c.square, k));
        }
    }
}

// The values are the direction indices that PathBoard::neighbour takes, so they must keep this
// order.
enum Dir { R = 0, U = 1, L = 2, D = 3 };

struct WinRow {
    int level;
    int start;
    std::vector<int> slides;
    int last;  // where the path sticks
    const char* unlock_key;
    const char* instruction;
};

// GoogleTest finds this by its name and uses it to print the parameter in test output.
void PrintTo(const WinRow& row, std::ostream* os) {
    *os << "level " << row.level;
}

const WinRow kWins[] = {
    {6, 10, {D, R, U, R, U, L, D, R, U, R, D, R, U}, 26, "Level_7_open", "Vocal_level_6.mp3"},
    {13, 18, {U, R, D, R, D, L, U, R, D, R, D, R, U}, 26, "Level_14_open", "Vocal_level_13.mp3"},
};

class PathTest : public test::LevelTest {
  protected:
    level_6* open(int level) {
        open_level(level);
        return test::find_type<level_6>(game);
    }
    // An arrow is a child of the square it lies on, so tapping a square is also how a test taps
    // its arrow.
    void tap_cell(level_6& l, int i) { tap_node(*l.cell(i)); }
    /// Taps the arrow of the slide in direction k from the head, then lets the slide play out.
    void slide(level_6& l, int k) {
        // The arrow lies on the first square next to the head, not on the one where the slide will
        // end.
        const int m = PathBoard::neighbour(l.current_cell(), k);
        // A failed ASSERT leaves only this helper; the calling test carries on and reports its own
        // failures after it.
        ASSERT_NE(m, -1);
        ASSERT_TRUE(l.arrow(m)->is_visible()) << "no arrow on square " << m;
        tap_cell(l, m);
        // Long enough for the longest slide: a row has seven squares, started 0.05 s apart, and
        // the arrows follow 0.25 s after the last, about 0.6 s in total.
        game.advance(1.2);
    }
    int visible_arrows(level_6& l) {
        int n = 0;
        for (int i = 1; i <= PathBoard::kCells; ++i) n += l.arrow(i)->is_visible();
        return n;
    }
    // Counts by tag among the level's children, so a second popup would be noticed, which the
    // popup() pointer alone could not show.
    int popups() {
        int n = 0;
        for (const auto& c : level()->children()) n += c->tag() == LevelFrame::kPopupTag;
        return n;
    }
};

TEST_F(PathTest, BuildsTheBoardOfEachLayout) {
    for (int level : {6, 13}) {
        level_6* l = open(level);
        ASSERT_NE(l, nullptr);
        EXPECT_EQ(l->level_number(), level);
        EXPECT_EQ(l->count(), 6);
        EXPECT_EQ(l->current_cell(), -1);
        // The global must point at the effects of the level now open, for level 13 as well as for
        // level 6.
        EXPECT_EQ(help_level_6, l->effects());
        EXPECT_EQ(l->effects()->hint_hand(), nullptr);
        for (int i = 1; i <= PathBoard::kCells; ++i) {
            const bool dark = l->board().is_dark(i);
            EXPECT_EQ(l->cell(i)->picture(), dark ? level_6::kDark : level_6::kLight) << i;
            EXPECT_EQ(l->cell(i)->position(), level_6::cell_position(i));
            EXPECT_EQ(l->arrow(i)->tag(), i);
            EXPECT_FALSE(l->arrow(i)->is_visible());
            EXPECT_EQ(l->arrow(i)->parent(), l->cell(i));
        }
        EXPECT_EQ(level_6::cell_position(1), engine::Vec2(178, 130));
        // Together with square 1 this fixes the pitch: six columns span 844 - 178 = 666, so 111
        // each, and four rows span 538 - 130 = 408, so 102 each.
        EXPECT_EQ(level_6::cell_position(35), engine::Vec2(844, 538));
        // The pictures sit inside their pitch, so neighbouring squares never overlap.
        EXPECT_FALSE(l->cell(1)->bounding_box().intersects(l->cell(2)->bounding_box()));
        EXPECT_FALSE(l->cell(1)->bounding_box().intersects(l->cell(8)->bounding_box()));
        at(1.1);
        EXPECT_EQ(plays_of(level == 6 ? "Vocal_level_6.mp3" : "Vocal_level_13.mp3"), 1);
    }
}

TEST_F(PathTest, TouchesWaitForTheStartLockAndDarkSquaresCannotStart) {
    level_6* l = open(6);
    // The lock ends between this moment and 3.1 s. The same tap on square 10 is ignored here and
    // accepted later.
    at(2.9);
    tap_cell(*l, 10);
    EXPECT_EQ(l->current_cell(), -1);
    at(3.1);
    // Forgets earlier sounds, so the tap counts below belong to the taps made from here on.
    game.audio().clear();
    tap_cell(*l, 11);  // a rock
    EXPECT_EQ(l->current_cell(), -1);
    EXPECT_EQ(plays_of("tap button.mp3"), 0);

    tap_cell(*l, 10);
    EXPECT_EQ(l->current_cell(), 10);
    EXPECT_EQ(l->cell(10)->picture(), level_6::kRed);
    EXPECT_EQ(plays_of("tap button.mp3"), 1);
    // Arrows at once on the free neighbours, each pointing away from the start; none on the
    // rock to the right.
    EXPECT_FALSE(l->arrow(11)->is_visible());
    EXPECT_TRUE(l->arrow(17)->is_visible());
    // The rotation is -90 times the direction index: up is 1, so -90, left is 2, so -180, and down
    // is 3, so -270. The angle is not normalised; 90 would fail for down.
    EXPECT_FLOAT_EQ(l->arrow(17)->rotation(), -90);
    EXPECT_TRUE(l->arrow(9)->is_visible());
    EXPECT_FLOAT_EQ(l->arrow(9)->rotation(), -180);
    EXPECT_TRUE(l->arrow(3)->is_visible());
    EXPECT_FLOAT_EQ(l->arrow(3)->rotation(), -270);
    EXPECT_EQ(visible_arrows(*l), 3);

    // The start cannot change, and a square without an arrow does nothing.
    tap_cell(*l, 1);
    tap_cell(*l, 20);
    game.advance(0.5);
    EXPECT_EQ(l->current_cell(), 10);
    // Still 6: choosing the start does not add to the count, only the squares a slide enters do.
    EXPECT_EQ(l->count(), 6);
    EXPECT_EQ(visible_arrows(*l), 3);
    EXPECT_EQ(l->result(), std::nullopt);
}

TEST_F(PathTest, ASlideShrinksEachSquareInTurnAndShowsTheArrowsAfterTheLast) {
    level_6* l = open(6);
    at(3.1);
    tap_cell(*l, 10);
    slide(*l, D);  // 10 → 3
    EXPECT_FLOAT_EQ(l->arrow(4)->rotation(), 0);
    const double tapped = now();
    tap_cell(*l, 4);  // right: 3 → 4 → 5 → 6, then the rock on 7
    // The board moves to the end of the slide at the tap itself. Only the pictures take time.
    EXPECT_EQ(l->current_cell(), 6);
    // 6 dark squares, then square 3 from the first slide, then 4, 5 and 6: 6 + 1 + 3 = 10.
    EXPECT_EQ(l->count(), 10);
    EXPECT_EQ(visible_arrows(*l), 0);
    // Squares 3 (gone already) … 6 start shrinking 0.05 s apart; the head's arrows show 0.25 s
    // after square 6 started.
    const double pressed = tapped + 1.0 / 60;
    at(pressed + 0.03);
    EXPECT_FLOAT_EQ(l->cell(4)->scale_x(), 1);
    at(pressed + 0.26);
    EXPECT_NE(l->cell(6)->scale_x(), 0);
    at(pressed + 0.38);
    EXPECT_FLOAT_EQ(l->cell(4)->scale_x(), 0);
    EXPECT_FALSE(l->arrow(13)->is_visible());
    // A tap during the slide finds no arrow.
    tap_cell(*l, 13);
    EXPECT_EQ(l->current_cell(), 6);
    // This check and the next bracket the arrow's moment. Hidden at 0.43 and shown by 0.46, it
    // puts the start of square 6 at about 0.2 s after the press.
    at(pressed + 0.43);
    EXPECT_FLOAT_EQ(l->cell(6)->scale_x(), 0);
    EXPECT_FALSE(l->arrow(13)->is_visible());
    at(pressed + 0.46);
    EXPECT_TRUE(l->arrow(13)->is_visible());
    EXPECT_FLOAT_EQ(l->arrow(13)->rotation(), -90);
    // Square 6 is in the bottom row, so there is no way down either, and up to 13 is the only
    // arrow left.
    EXPECT_EQ(visible_arrows(*l), 1);  // left is behind the path, right is a rock
    EXPECT_EQ(l->cell(10)->picture(), level_6::kRed);
}

class PathWinTest : public PathTest, public ::testing::WithParamInterface<WinRow> {};

TEST_P(PathWinTest, TheCompletePathWins) {
    const WinRow& row = GetParam();
    level_6* l = open(row.level);
    at(3.1);
    tap_cell(*l, row.start);
    // Plays every slide but the last. The helper would advance 1.2 s after that one, past the
    // moment at which the win is checked below.
    for (std::size_t i = 0; i + 1 < row.slides.size(); ++i) slide(*l, row.slides[i]);
    game.audio().clear();
    tap_cell(*l, PathBoard::neighbour(l->current_cell(), row.slides.back()));
    EXPECT_EQ(l->current_cell(), row.last);
    // 6 dark squares and 28 entered by slides. The start is the 29th light square and is not
    // counted, so a full board of 35 gives 34.
    EXPECT_EQ(l->count(), 34);
    EXPECT_EQ(l->cell(row.last)->picture(), level_6::kFinished);
    // The winning square keeps its full size, unlike the squares the path has left.
    EXPECT_FLOAT_EQ(l->cell(row.last)->scale_x(), 1);
    EXPECT_EQ(game.store().get_int(row.unlock_key, 0), 1);
    EXPECT_EQ(l->result(), std::optional<bool>(true));
    // The result and the unlock are set with the tap, while the popup comes later. The next step
    // waits for it.
    EXPECT_EQ(popups(), 0);
    game.advance(0.32);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    // The praise runs on the tree after 0.2 s.
    int praise = 0;
    // rfind with position 0 matches only at the start of the name, so this counts the files with
    // that prefix.
    for (const auto& p : effects_played()) praise += p.file.rfind("Appri_vocal_", 0) == 0;
    EXPECT_EQ(praise, 1);
    // A win stops the countdown: the label must read the same three seconds later.
    const std::string time = l->time_label()->string();
    game.advance(3);
    EXPECT_EQ(l->time_label()->string(), time);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PathWinTest, ::testing::ValuesIn(kWins));

TEST_F(PathTest, EveryOtherStartOfEitherLayoutFailsAtOnceWithOnePopup) {
    for (int level : {6, 13}) {
        const std::set<int> winning = completing_starts(level);
        for (int start = 1; start <= PathBoard::kCells; ++start) {
            // Leaves 35 - 6 - 1 = 28 starts to try in level 6 and 35 - 6 - 3 = 26 in level 13,
            // each in a newly opened level.
            if (winning.count(start) || PathBoard(level_6::layout(level)).is_dark(start)) continue;
            SCOPED_TRACE("level " + std::to_string(level) + " start " + std::to_string(start));
            level_6* l = open(level);
            at(3.1);
            game.audio().clear();
            tap_cell(*l, start);
            EXPECT_EQ(l->current_cell(), start);
            EXPECT_EQ(l->cell(start)->picture(), level_6::kRed);
            // The loss comes with the tap on the start, before any slide, although free neighbours
            // may remain. That is why no arrows show.
            EXPECT_EQ(l->result(), std::optional<bool>(false));
            EXPECT_EQ(visible_arrows(*l), 0);
            game.advance(0.32);
            ASSERT_NE(l->popup(), nullptr);
            // Either of two recordings may play, so the test adds their counts and expects one in
            // total.
            EXPECT_EQ(plays_of("Appri_Wrong_vocal_1.mp3") + plays_of("Appri_Wrong_vocal_2.mp3"), 1);
            EXPECT_NE(l->result_backdrop()->opacity(), LevelFrame::kMarked);
            EXPECT_EQ(l->next_button()->picture(), "SS_restart.png");
            EXPECT_EQ(game.store().get_int(level == 6 ? "Level_7_open" : "Level_14_open", 0), 0);
        }
    }
}

TEST_F(PathTest, ASlideThatLeavesSquaresOutOfReachLosesAtOnceAndTheCountdownRunsOn) {
    level_6* l = open(13);
    at(3.1);
    tap_cell(*l, 18);  // a winning start, whose only winning run goes up first
    ASSERT_EQ(l->result(), std::nullopt);
    game.audio().clear();
    tap_cell(*l, 19);  // right: 18 → 19, then the rock on 20
    const double lost = now();
    EXPECT_EQ(l->current_cell(), 19);
    // Shows that the loss comes from looking ahead: the head could still move to 26 or 12, but no
    // run from here visits the rest.
    EXPECT_FALSE(l->board().is_stuck_at(19));  // up and down are still open
    ASSERT_EQ(l->result(), std::optional<bool>(false));
    EXPECT_EQ(l->cell(19)->picture(), level_6::kRed);
    at(lost + 5);
    EXPECT_EQ(visible_arrows(*l), 0);
    EXPECT_EQ(popups(), 1);
    // The same kind "try again" as level 6's early failure, once.
    EXPECT_EQ(plays_of("Appri_Wrong_vocal_1.mp3") + plays_of("Appri_Wrong_vocal_2.mp3"), 1);
    const std::string early = l->time_label()->string();
    // Far along the countdown, which a loss does not stop. The level must not add a second popup
    // or turn the result into a win.
    at(125);
    EXPECT_NE(l->time_label()->string(), early);
    EXPECT_EQ(popups(), 1);
    EXPECT_NE(l->result_backdrop()->opacity(), LevelFrame::kMarked);

    // Replay opens the same layout again.
    tap_node(*l->next_button());
    game.advance(1.5);
    level_6* again = test::find_type<level_6>(game);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again, l);
    EXPECT_EQ(Current_Level, 13);
    EXPECT_EQ(again->level_number(), 13);
    // Square 9 tells the layouts apart: it is dark here, while in level 6 it is free and carries
    // an arrow from start 10.
    EXPECT_EQ(again->cell(9)->picture(), level_6::kDark);
}

TEST_F(PathTest, TheSolverWinsBothLayouts) {
    for (int n : {6, 13}) {
        open(n);
        auto solver = autoplay::make_solver_for(n);
        ASSERT_TRUE(solver);
        // The solver must finish by playing the opened level within the limit, not just by finding
        // a path on its own board.
        ASSERT_TRUE(play(*solver, 60)) << n;
        EXPECT_EQ(level()->result(), std::optional<bool>(true)) << n;
        EXPECT_LT(now(), 60);
    }
}

}  // namespace
