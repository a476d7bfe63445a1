// Levels 4 and 16, the sliding blocks: the scene, the probe of a first touch, a block that ran
// into another one, the clamps, the exit, a table of awkward touches that must never let a block
// overlap, pass through another one or leave the board, and the shortest wins.

#include "game/levels/level_4_16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "game/levels/block_board.h"
#include "game/state/globals.h"
#include "tests/levels/level_support.h"

namespace {

using engine::Vec2;

class BlockTest : public test::LevelTest {
  protected:
    void TearDown() override {
        isReviewRunning = false;
        LevelTest::TearDown();
    }

    level_4* open(int n) {
        open_level(n);
        return blocks();
    }
    level_4* blocks() { return test::find_type<level_4>(game); }

    Vec2 screen(Vec2 layer_point) { return level()->convert_to_world_space(layer_point); }
    void down(Vec2 p) {
        const Vec2 s = screen(p);
        game.down(0, s.x, s.y);
        game.steps(1);
    }
    void move(Vec2 p) {
        const Vec2 s = screen(p);
        game.move(0, s.x, s.y);
        game.steps(1);
    }
    void up(Vec2 p) {
        const Vec2 s = screen(p);
        game.up(0, s.x, s.y);
        game.steps(1);
    }

    /// Takes blocks off the board sideways (the clamps only pull along a block's own axis), to
    /// leave the orange block a free row.
    void take_away(const std::vector<int>& numbers) {
        for (int i : numbers) blocks()->block(i)->set_position(-1000.0f - 200.0f * i, 400);
    }

    float along(int i) {
        const Vec2 p = blocks()->block(i)->position();
        return blocks()->is_upright(i) ? p.y : p.x;
    }
};

// --- What the board looks like after every step of a touch ------------------------------------

// A block's box with the few units at its edges left out: neighbours snapped against each other,
// or in level 4's narrower middle columns, share those.
engine::Rect core(const engine::Rect& box) {
    constexpr float kEdge = 4;
    return {box.min_x() + kEdge, box.min_y() + kEdge, box.size.width - 2 * kEdge,
            box.size.height - 2 * kEdge};
}

bool spans_meet(float a0, float a1, float b0, float b1) {
    return a0 < b1 && b0 < a1;
}

// Checks the board against its state one step before: every block still in its lane and on the
// board, no two blocks overlapping, and no block on the far side of one it shares a lane with.
class BoardWatch {
  public:
    explicit BoardWatch(level_4& level) : level_(level) {
        for (int i = 1; i <= level.block_count(); ++i) {
            if (level.block(i)->position().x > -500) on_board_.push_back(i);
        }
        last_ = boxes();
    }

    /// Empty when all is well, else what went wrong.
    std::string check() {
        std::ostringstream problems;
        const auto now = boxes();
        const BlockLevelData& data = level_.data();
        for (int i : on_board_) {
            const BlockStart& start = data.blocks.at(static_cast<std::size_t>(i - 1));
            const BlockClamp& clamp = data.kinds.at(static_cast<std::size_t>(start.kind)).clamp;
            const Vec2 at = level_.block(i)->position();
            const bool upright = level_.is_upright(i);
            const float lane = upright ? at.x : at.y;
            const float v = upright ? at.y : at.x;
            const float first = upright ? start.at.y : start.at.x;
            // Once won, the orange block glides onto its silhouette, a unit off its row in 16.
            const bool gliding = level_.result() && i == data.orange;
            if (!gliding && lane != (upright ? start.at.x : start.at.y)) {
                problems << "block " << i << " left its lane; ";
            }
            if (v < std::min(clamp.low_to, first) || v > std::max(clamp.high_to, first)) {
                problems << "block " << i << " left the board at " << v << "; ";
            }
        }
        for (std::size_t a = 0; a < on_board_.size(); ++a) {
            for (std::size_t b = a + 1; b < on_board_.size(); ++b) {
                const int i = on_board_[a], j = on_board_[b];
                const engine::Rect p = now.at(i), q = now.at(j);
                const engine::Rect p0 = last_.at(i), q0 = last_.at(j);
                if (p.intersects(q)) problems << "blocks " << i << " and " << j << " overlap; ";
                // Sharing a column before and now: the one above stays above; a row: the left.
                if (spans_meet(p.min_x(), p.max_x(), q.min_x(), q.max_x()) &&
                    spans_meet(p0.min_x(), p0.max_x(), q0.min_x(), q0.max_x()) &&
                    (p.mid_y() < q.mid_y()) != (p0.mid_y() < q0.mid_y())) {
                    problems << "blocks " << i << " and " << j << " passed each other; ";
                }
                if (spans_meet(p.min_y(), p.max_y(), q.min_y(), q.max_y()) &&
                    spans_meet(p0.min_y(), p0.max_y(), q0.min_y(), q0.max_y()) &&
                    (p.mid_x() < q.mid_x()) != (p0.mid_x() < q0.mid_x())) {
                    problems << "blocks " << i << " and " << j << " passed each other; ";
                }
            }
        }
        last_ = now;
        return problems.str();
    }

  private:
    std::map<int, engine::Rect> boxes() const {
        std::map<int, engine::Rect> out;
        for (int i : on_board_) out[i] = core(level_.block(i)->bounding_box());
        return out;
    }

    level_4& level_;
    std::vector<int> on_board_;
    std::map<int, engine::Rect> last_;
};

// --- The scene ----------------------------------------------------------------------------------

struct SceneRow {
    int level;
    int blocks;
    int orange;
    const char* orange_picture;
    Vec2 frame_at, silhouette_at;
    int sample;  // a block to look at closely
    const char* sample_picture;
    int sample_tag;
    Vec2 sample_at;
    engine::Size sample_size;
};

void PrintTo(const SceneRow& row, std::ostream* os) {
    *os << "level " << row.level;
}

// clang-format off
const SceneRow kScenes[] = {
    {4, 14, 13, "Phase_4_ans_body_orange.png", {512, 324}, {329, 370},
     12, "Phase_4_body_two.png", 12, {511, 461}, {178, 90}},
    {4, 14, 13, "Phase_4_ans_body_orange.png", {512, 324}, {329, 370},
     9, "Phase_4_body_one.png", 9, {374, 324}, {92, 184}},
    {16, 12, 6, "Phase_16_ans_body_orange.png", {529, 326}, {347, 373},
     8, "Phase_16_body_3.png", 20, {667, 555}, {272, 90}},
    {16, 12, 6, "Phase_16_ans_body_orange.png", {529, 326}, {347, 373},
     12, "Phase_16_body_4.png", 10, {484, 464}, {92, 272}},
};
// clang-format on

class BlockScene : public BlockTest, public ::testing::WithParamInterface<SceneRow> {};

TEST_P(BlockScene, BuildsTheBoard) {
    const SceneRow& row = GetParam();
    level_4* l = open(row.level);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Current_Level, row.level);
    EXPECT_FLOAT_EQ(l->scale_x(), 0.85f);
    ASSERT_EQ(l->block_count(), row.blocks);
    EXPECT_EQ(l->orange_block(), l->block(row.orange));
    EXPECT_EQ(l->orange_block()->picture(), row.orange_picture);
    EXPECT_EQ(l->board_frame()->picture(), "Phase_4_frame.png");
    EXPECT_EQ(l->board_frame()->position(), row.frame_at);
    EXPECT_EQ(l->board_frame()->local_z_order(), 0);
    EXPECT_EQ(l->silhouette()->picture(), "Phase_4_ans_body_black.png");
    EXPECT_EQ(l->silhouette()->position(), row.silhouette_at);
    EXPECT_EQ(l->silhouette()->local_z_order(), 1);
    EXPECT_EQ(l->probe()->picture(), "Phase_4_body_one.png");
    EXPECT_FLOAT_EQ(l->probe()->scale_x(), 0.1f);
    EXPECT_FALSE(l->probe()->is_visible());
    EXPECT_EQ(l->probe()->local_z_order(), 15);
    EXPECT_EQ(l->probe()->position(), Vec2(512, 746));

    engine::Sprite* sample = l->block(row.sample);
    EXPECT_EQ(sample->picture(), row.sample_picture);
    EXPECT_EQ(sample->tag(), row.sample_tag);
    EXPECT_EQ(sample->position(), row.sample_at);
    EXPECT_EQ(sample->local_z_order(), 10);
    EXPECT_EQ(sample->content_size(), row.sample_size);
    // The orange block and its silhouette are one shape.
    EXPECT_EQ(l->silhouette()->content_size(), l->orange_block()->content_size());
    EXPECT_EQ(l->common_background()->opacity(), 255);
}

INSTANTIATE_TEST_SUITE_P(Levels, BlockScene, ::testing::ValuesIn(kScenes));

// --- The probe of a first touch ------------------------------------------------------------------

struct FirstTouchRow {
    int level;
    int block;
    Vec2 probe;        // where touching the block puts the probe, the previous point at (0, 0)
    Vec2 finger_by;    // then the finger moves this far
    float ends_at;     // and the block ends here on its axis
    float settles_at;  // and once let go, in its nearest cells
};

// clang-format off
const FirstTouchRow kFirstTouches[] = {
    {4, 10, {284, 408}, {0, -40}, 284, 324},   // above an upright block, dragged down freely
    {4, 14, {775, 282}, {10, 0}, 693, 691},    // right of a lying block; the drag stops at the edge
    {16, 3, {756, 410}, {0, -40}, 286, 326},
    {16, 9, {522, 96}, {10, 0}, 391, 391},     // a long block's lead is 131; block 4 stops it
};
// clang-format on

class FirstTouch : public BlockTest, public ::testing::WithParamInterface<FirstTouchRow> {};

TEST_P(FirstTouch, PutsTheProbeAboveOrRightAndTheFirstDragFollowsTheFinger) {
    const FirstTouchRow& row = GetParam();
    level_4* l = open(row.level);
    ASSERT_EQ(l->previous_point(), Vec2(0, 0));
    const Vec2 at = l->block(row.block)->position();
    down(at);
    EXPECT_EQ(l->selected_block(), row.block);
    EXPECT_NEAR(l->probe()->position().x, row.probe.x, 1e-3);
    EXPECT_NEAR(l->probe()->position().y, row.probe.y, 1e-3);
    move(at + row.finger_by);
    EXPECT_NEAR(along(row.block), row.ends_at, 0.01);
    up(at + row.finger_by);
    EXPECT_NEAR(along(row.block), row.settles_at, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Levels, FirstTouch, ::testing::ValuesIn(kFirstTouches));

// --- Running into a block -----------------------------------------------------------------------

TEST_F(BlockTest, ABlockThatRanIntoAnotherStaysSetAgainstItForTheRestOfTheTouch) {
    level_4* l = open(16);
    const Vec2 at = l->block(7)->position();  // slides left until block 2 stops it
    down(at);
    move(at + Vec2{-150, 0});
    EXPECT_EQ(l->selected_block(), 0);
    EXPECT_EQ(l->obstacle(), 2);
    EXPECT_FLOAT_EQ(along(7), 300 + 137);
    EXPECT_TRUE(l->touch_enabled());
    // The finger goes on, further left and back right: the block no longer follows it.
    move(at + Vec2{-250, 0});
    move(at + Vec2{100, 0});
    EXPECT_FLOAT_EQ(along(7), 300 + 137);
    up(at + Vec2{100, 0});
    EXPECT_FLOAT_EQ(along(7), 300 + 137);
    // The probe went off the screen.
    EXPECT_GE(l->probe()->position().x, 9000);
    EXPECT_GE(l->probe()->position().y, 9000);
}

TEST_F(BlockTest, InLevel4ALyingBlockThatRanIntoAnotherStopsTouchForAQuarterSecond) {
    for (int n : {4, 16}) {
        SCOPED_TRACE("level " + std::to_string(n));
        level_4* l = open(n);
        // Level 4: block 14 runs into block 6; level 16: block 9 into block 4.
        const int s = n == 4 ? 14 : 9;
        const Vec2 at = l->block(s)->position();
        down(at);
        move(at + (n == 4 ? Vec2{-30, 0} : Vec2{30, 0}));
        ASSERT_NE(l->obstacle(), 0);
        EXPECT_EQ(l->touch_enabled(), n == 16);
        game.advance(0.25);
        EXPECT_TRUE(l->touch_enabled());
        up(at);
    }
}

// --- The per-frame clamps ----------------------------------------------------------------------

struct ClampRow {
    int level;
    int block;
    float placed;  // on the block's axis
    float next_frame;
};

// clang-format off
const ClampRow kClamps[] = {
    {4, 10, 149, 142}, {4, 10, 151, 151}, {4, 1, 501, 507}, {4, 1, 499, 499},
    {4, 13, 326, 327}, {4, 13, 694, 693},
    {16, 1, 149, 142}, {16, 1, 501, 507},
    {16, 11, 184, 188}, {16, 11, 186, 186}, {16, 11, 466, 463}, {16, 11, 464, 464},
    {16, 5, 342, 345}, {16, 5, 344, 344}, {16, 5, 713, 710}, {16, 5, 711, 711},
    {16, 8, 389, 392}, {16, 8, 668, 664}, {16, 8, 666, 666},
};
// clang-format on

class Clamp : public BlockTest, public ::testing::WithParamInterface<ClampRow> {};

TEST_P(Clamp, BringsABlockBackOnTheNextFrame) {
    const ClampRow& row = GetParam();
    level_4* l = open(row.level);
    engine::Sprite* b = l->block(row.block);
    const Vec2 at = b->position();
    b->set_position(l->is_upright(row.block) ? Vec2{at.x, row.placed} : Vec2{row.placed, at.y});
    game.steps(1);
    EXPECT_FLOAT_EQ(along(row.block), row.next_frame);
}

INSTANTIATE_TEST_SUITE_P(Levels, Clamp, ::testing::ValuesIn(kClamps));

// --- The exit and the win
// -------------------------------------------------------------------------

struct WinRow {
    int level;
    std::vector<int> taken_away;  // the blocks in the orange block's way
    float exit_right;             // the exit zone's right edge
    Vec2 won_at;
    float popup_delay;
    const char* key;
};

void PrintTo(const WinRow& row, std::ostream* os) {
    *os << "level " << row.level;
}

const WinRow kWins[] = {
    {4, {5, 6, 9, 10}, 299, {329, 370}, 0.35f, "Level_5_open"},
    {16, {2, 11, 12}, 290, {347, 373}, 0.5f, "Level_17_open"},
};

class Win : public BlockTest, public ::testing::WithParamInterface<WinRow> {};

TEST_P(Win, ComesAsSoonAsTheOrangeBlocksLeftEdgeReachesTheExit) {
    const WinRow& row = GetParam();
    level_4* l = open(row.level);
    take_away(row.taken_away);
    engine::Sprite* orange = l->orange_block();
    const float half = orange->content_size().width / 2;
    const Vec2 grab = orange->position();
    down(grab);
    // In one move to two units short of the exit, then a quarter of a unit per move.
    Vec2 finger = grab + Vec2{row.exit_right + 2 + half - grab.x, 0};
    move(finger);
    ASSERT_FALSE(l->result().has_value());
    float edge_before = 0;
    for (int k = 0; k < 40 && !l->result(); ++k) {
        edge_before = orange->position().x - half;
        finger.x -= 0.25f;
        move(finger);
    }
    ASSERT_EQ(l->result(), std::optional<bool>(true));
    const std::uint64_t won = game.step_count();
    const auto until = [&](double s) {
        game.steps(static_cast<int>(won + static_cast<std::uint64_t>(std::llround(s * 60)) -
                                    game.step_count()));
    };
    // The move before the win left the edge just right of the exit: touching it counts.
    EXPECT_GT(edge_before, row.exit_right);
    EXPECT_LE(edge_before, row.exit_right + 0.25f + 1e-3f);
    EXPECT_EQ(l->common_background()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(l->selected_block(), 0);
    EXPECT_FALSE(l->touch_enabled());
    up(finger);
    EXPECT_EQ(game.store().get_int(row.key), 1);

    // The block glides onto its silhouette, which goes once it is covered.
    until(0.265);
    EXPECT_EQ(orange->position(), row.won_at);
    EXPECT_EQ(l->silhouette()->position(), row.won_at);
    until(0.3);
    EXPECT_GE(l->silhouette()->position().x, 9000);
    // The popup follows after the level's delay and shows success.
    until(row.popup_delay - 0.03);
    EXPECT_EQ(l->popup(), nullptr);
    until(row.popup_delay + 0.03);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
}

TEST_P(Win, AfterTheWinBlocksNoLongerMove) {
    const WinRow& row = GetParam();
    level_4* l = open(row.level);
    take_away(row.taken_away);
    const Vec2 grab = l->orange_block()->position();
    down(grab);
    move(grab + Vec2{-400, 0});
    up(grab + Vec2{-400, 0});
    ASSERT_EQ(l->result(), std::optional<bool>(true));
    // Once touch is back on (after the popup's own pause), a drag of a block that has room
    // moves nothing.
    game.advance(row.popup_delay + 0.55);
    ASSERT_TRUE(l->touch_enabled());
    const int any = row.level == 4 ? 1 : 3;
    const Vec2 at = l->block(any)->position();
    down(at);
    move(at + Vec2{0, -40});
    up(at + Vec2{0, -40});
    EXPECT_EQ(l->block(any)->position(), at);
}

INSTANTIATE_TEST_SUITE_P(Levels, Win, ::testing::ValuesIn(kWins));

// --- Awkward touches ----------------------------------------------------------------------------

struct AwkwardTouch {
    const char* name;
    int level;
    std::vector<int> taken_away;
    std::optional<Vec2> tap_first;  // a touch somewhere else just before (the previous point)
    int block;
    Vec2 grab;                 // where the finger takes the block, from its centre
    std::vector<Vec2> finger;  // one move event to each, from where the finger took it
    int touches = 1;           // the same touch again, taken from the block's new place
    float ends_at;             // the block's place on its axis at the end, settled in its cells
    bool wins = false;
};

void PrintTo(const AwkwardTouch& row, std::ostream* os) {
    *os << row.name;
}

std::vector<Vec2> drift(Vec2 to, float sideways, int moves) {
    std::vector<Vec2> out;
    for (int k = 1; k <= moves; ++k) {
        const float t = static_cast<float>(k) / static_cast<float>(moves);
        const float off = sideways * std::min(1.0f, 2 * t);  // drifts in the first half
        out.push_back(to * t + (to.x == 0 ? Vec2{off, 0} : Vec2{0, off}));
    }
    return out;
}

std::vector<Vec2> wiggle() {
    return {{0, 0.5f}, {0, -0.4f}, {0, 0.3f}, {0, -0.6f}, {0, 0.2f}};
}

// Each row would put a block into, through or beside another one, or off the board, if the block
// jumped to the finger, sensed only where the finger went or took one step per move event.
// clang-format off
const AwkwardTouch kAwkward[] = {
    {"FarEdgeGrabNudgedFourTimes", 4, {}, {}, 13, {-85, 0}, {{-2, 0}}, 4, 691},
    {"OneMoveOf120IntoBlock6", 4, {}, {}, 13, {0, 0}, {{-120, 0}}, 1, 691},
    {"OneMoveDownThroughBlock10", 4, {}, {}, 1, {0, 0}, {{0, -400}}, 1, 507},
    {"SubUnitFirstMoveAfterATouchAbove", 4, {}, Vec2{800, 650}, 5, {0, 0}, {{0, 0.5f}}, 1, 325},
    {"SubUnitWiggles", 4, {}, Vec2{800, 650}, 5, {0, 40}, wiggle(), 1, 325},
    {"SubUnitWigglesUnderBlock1", 4, {}, {}, 10, {0, -60}, wiggle(), 1, 507 - 182},
    {"PastTheBottomEdge", 4, {}, {}, 10, {0, 0}, {{0, -100}, {0, -200}, {0, -320}}, 1, 142},
    {"PastTheRightEdge", 4, {}, {}, 13, {60, 0}, {{50, 0}, {160, 0}}, 1, 691},
    {"SidewaysDriftWhileDragging", 4, {}, {}, 10, {0, 0}, drift({0, -150}, 60, 8), 1, 142},
    {"DriftOnTheWinningDrag", 16, {2, 11, 12}, {}, 6, {0, 0}, drift({-300, 0}, -35, 12), 1, 347, true},
    {"DriftUpOnTheWinningDrag", 16, {2, 11, 12}, {}, 6, {30, 0}, drift({-300, 0}, 35, 12), 1, 347, true},
    {"LongBlockInOneMoveThroughBlock10", 16, {}, {}, 11, {0, 100}, {{0, -400}}, 1, 191 + 182},
    {"LongLyingBlockPastTheLeftEdge", 16, {}, {}, 8, {-120, 0}, {{-400, 0}}, 1, 666},
    {"FarEdgeGrabOfTheOrangeBlock", 16, {}, {}, 6, {80, 0}, {{-3, 0}}, 3, 484 + 137},
};
// clang-format on

class Awkward : public BlockTest, public ::testing::WithParamInterface<AwkwardTouch> {};

TEST_P(Awkward, NeverLetsABlockOverlapPassAnotherOrLeaveTheBoard) {
    const AwkwardTouch& row = GetParam();
    level_4* l = open(row.level);
    take_away(row.taken_away);
    BoardWatch watch(*l);
    if (row.tap_first) {
        tap_in_layer(*row.tap_first);
        ASSERT_EQ(watch.check(), "");
    }
    for (int t = 0; t < row.touches; ++t) {
        const Vec2 grab = l->block(row.block)->position() + row.grab;
        down(grab);
        ASSERT_EQ(l->selected_block(), row.block);
        for (const Vec2& by : row.finger) {
            move(grab + by);
            ASSERT_EQ(watch.check(), "") << "after a move by (" << by.x << ", " << by.y << ")";
        }
        up(grab + row.finger.back());
        ASSERT_EQ(watch.check(), "");
        game.advance(0.3);  // past the pause after a lying block ran into another
    }
    if (row.wins) {
        EXPECT_EQ(l->result(), std::optional<bool>(true));
    } else {
        EXPECT_FALSE(l->result().has_value());
        EXPECT_NEAR(along(row.block), row.ends_at, 1.01);
    }
}

INSTANTIATE_TEST_SUITE_P(Touches, Awkward, ::testing::ValuesIn(kAwkward),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Drags from play in a window ----------------------------------------------------------------

// A mouse drag in a 1024 x 768 window (pixels, y down), in twelve moves.
struct WindowDrag {
    Vec2 from, to;
};

struct WindowPlay {
    const char* name;
    int level;
    std::vector<WindowDrag> drags;
};

void PrintTo(const WindowPlay& row, std::ostream* os) {
    *os << row.name;
}

// Each left two blocks overlapping: a thin sensor ahead of the dragged block's middle missed a
// block that covered only part of its width, off its cells.
const WindowPlay kWindowPlays[] = {
    {"PurpleDownThenOrangeRightInLevel16",
     16,
     {{{719, 440}, {719, 500}}, {{604, 396}, {690, 396}}}},
    {"BUnderTheNudgedGreenBlockInLevel4",
     4,
     {{{318, 445}, {318, 626}},
      {{395, 445}, {395, 626}},
      {{318, 262}, {318, 445}},
      {{395, 262}, {395, 445}},
      {{478, 215}, {453, 215}},  // the top green block, 25 px to the left
      {{395, 445}, {395, 262}}}},
};

class WindowPlayTest : public BlockTest, public ::testing::WithParamInterface<WindowPlay> {};

TEST_P(WindowPlayTest, LeavesNoTwoBlocksOverlapping) {
    const WindowPlay& row = GetParam();
    level_4* l = open(row.level);
    BoardWatch watch(*l);
    for (const WindowDrag& d : row.drags) {
        const Vec2 a{d.from.x, 768 - d.from.y}, b{d.to.x, 768 - d.to.y};
        game.down(0, a.x, a.y);
        game.steps(1);
        for (int k = 1; k <= 12; ++k) {
            const Vec2 p = a + (b - a) * (static_cast<float>(k) / 12.0f);
            game.move(0, p.x, p.y);
            game.steps(1);
            ASSERT_EQ(watch.check(), "") << "drag from (" << d.from.x << ", " << d.from.y << ")";
        }
        game.up(0, b.x, b.y);
        game.steps(1);
        ASSERT_EQ(watch.check(), "") << "drag from (" << d.from.x << ", " << d.from.y << ")";
        game.advance(0.3);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, WindowPlayTest, ::testing::ValuesIn(kWindowPlays),
                         [](const auto& info) { return std::string(info.param.name); });

// A block left across two cells (where it could not settle) stops a block whose way it covers
// only in part, as a block on its cells does.
TEST_F(BlockTest, ABlockOffItsCellsStopsABlockItCoversInPart) {
    level_4* l = open(4);
    // Column two free above row three: blocks 9 and 2 down, block 11 half a cell to the left.
    l->block(9)->set_position(374, 142);
    l->block(2)->set_position(376, 324);
    l->block(11)->set_position(511 - 29, 553);
    BoardWatch watch(*l);
    const Vec2 at = l->block(2)->position();
    down(at);
    for (int k = 1; k <= 10; ++k) {
        move(at + Vec2{0, 20.0f * static_cast<float>(k)});
        ASSERT_EQ(watch.check(), "");
    }
    up(at + Vec2{0, 200});
    ASSERT_EQ(watch.check(), "");
    // It rests below block 11, which took it: its top at block 11's bottom, rims aside.
    EXPECT_EQ(l->obstacle(), 11);
    EXPECT_LT(l->block(2)->bounding_box().max_y(), l->block(11)->bounding_box().min_y() + 6);
}

// --- Both levels can be won ----------------------------------------------------------------------

TEST_F(BlockTest, TheShortestWinsAre23BlockMovesInLevel4And22InLevel16) {
    for (const auto& [n, fewest] : {std::pair{4, 23}, std::pair{16, 22}}) {
        SCOPED_TRACE("level " + std::to_string(n));
        open(n);
        const auto board = blocks::read_block_board(*blocks());
        ASSERT_TRUE(board.has_value());
        ASSERT_EQ(board->blocks.size(), static_cast<std::size_t>(blocks()->block_count()));
        const auto plan = blocks::plan_block_moves(*board);
        ASSERT_TRUE(plan.has_value());
        EXPECT_EQ(plan->size(), static_cast<std::size_t>(fewest));
    }
}

}  // namespace
