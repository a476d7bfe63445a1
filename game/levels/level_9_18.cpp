/*
 * Runs one assembly puzzle for two levels, each with its own table. build_puzzle() lays out the
 * board, the loose parts and a hidden target for each part. A touch picks a part and moving drags
 * it; the release is judged as a tap, which ends in change_sprite() after a delay, or as a drop.
 * Both ways lead to place() or keep_on_board(). place() raises the count that update() watches
 * before it calls win(). Opacities carry state: a part's tells loose from placed, the background's
 * tells whether the held part has moved.
 */
#include "game/levels/level_9_18.h"

#include <algorithm>

#include "game/effects/design_scale.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_registry.h"

namespace {

// clang-format off
const AssemblyLevelData kLevel9{
    9, "Phase_9_boat.png", "Phase_9_part_%d.png", "Phase_9_part_ans_%d.png",
    {
        {{254, 528}, {453, 424}, {-90}},
        {{795, 535}, {535, 504}, {-270}},
        {{837, 171}, {640, 260}, {-90, -270}},
        {{208, 191}, {384, 223}, {-270}},
        {{856, 419}, {551, 258}, {-270}},
        {{823, 283}, {614, 186}, {0}},
        {{232, 395}, {493, 223}, {-180}},
    },
};

const AssemblyLevelData kLevel18{
    18, "Phase_18_frame.png", "Phase_18_part_%d.png", "Phase_18_part_ans_%d.png",
    {
        {{304, 293}, {336, 494}, {-180}},
        {{224, 291}, {421, 494}, {-180}},
        {{225, 160}, {495, 495}, {-180}},
        {{306, 152}, {541, 282}, {-180}},
        {{387, 153}, {619, 280}, {-180}},
        {{850, 300}, {639, 173}, {-90, -270}},
        {{850, 460}, {518, 386}, {-90, -270}},
        {{773, 545}, {653, 360}, {-90}},
    },
};
// clang-format on

constexpr const char* kBoard = "Phase_6_frame.png";
constexpr engine::Vec2 kBoardAt{512, 332};
constexpr engine::Vec2 kOutlineAt{499, 349};
constexpr const char* kChangeSpriteKey = "change_sprite";
constexpr float kWinPopupDelay = 0.5f;
constexpr float kPraiseDelay = 0.2f;
constexpr float kStarsDelay = 0.25f;
constexpr float kFullBurstDelay = 0.5f;
// Opacity of the background while a grabbed part has not moved yet, and once it has.
constexpr std::uint8_t kNotDragged = 255;
constexpr std::uint8_t kDragged = LevelFrame::kMarked;

engine::Vec2 scaled(engine::Vec2 p) {
    return design_point(p.x, p.y);
}

}  // namespace

const AssemblyLevelData& assembly_level_data(int level) {
    return level == 18 ? kLevel18 : kLevel9;
}

MINDLOFT_REGISTER_LEVEL(level_9)
MINDLOFT_REGISTER_LEVEL(level_18)

level_9::level_9() : level_9(kLevel9) {}

level_9::level_9(const AssemblyLevelData& data) : LevelFrame(data.level), data_(data) {}

level_18::level_18() : level_9(kLevel18) {}

bool level_9::build_puzzle() {
    // win() leaves the count one above the number of parts, so success_count must be 8 for level
    // 9's 7 parts and 9 for level 18's 8. A mismatch stops the set-up, since is_solved() compares
    // the two numbers exactly.
    if (!common_background() || info().success_count != part_count() + 1) return false;
    board_ = placed(kBoard, scaled(kBoardAt));
    board_->set_scale(1.0f);
    add_child(board_);
    outline_ = placed(data_.outline, scaled(kOutlineAt));
    add_child(outline_);

    parts_.clear();
    targets_.clear();
    for (int i = 1; i <= part_count(); ++i) {
        const AssemblyPart& row = data_.parts.at(static_cast<std::size_t>(i - 1));
        auto part = placed(numbered(data_.part_format, i), scaled(row.start));
        add_child(part, i);
        parts_.push_back(part);
        auto target = placed(numbered(data_.target_format, i), scaled(row.place));
        // Hidden, yet in use: on_place() reads its bounding box and place() its position.
        target->set_visible(false);
        add_child(target);
        targets_.push_back(target);
    }
    selected_ = 0;
    part_to_turn_ = 0;
    placed_count_ = 0;
    return true;
}

engine::Rect level_9::play_area() const {
    const engine::Rect board = board_->bounding_box();
    const float rim_x = kBoardRim * design_factor_x();
    const float rim_y = kBoardRim * design_factor_y();
    return {board.min_x() + rim_x, board.min_y() + rim_y, board.size.width - 2 * rim_x,
            board.size.height - 2 * rim_y};
}

// Exact float comparison works because turns are whole steps of -90 and -360 is folded back to 0,
// so the rotation takes the very values the tables hold.
bool level_9::accepted(int i, float rotation) const {
    const auto& turns = data_.parts.at(static_cast<std::size_t>(i - 1)).accepted;
    return std::any_of(turns.begin(), turns.end(),
                       [rotation](int r) { return rotation == static_cast<float>(r); });
}

// The square has its corner at p and grows towards larger x and y, so a point just left of or
// below the target can still count.
bool level_9::on_place(int i, engine::Vec2 p) const {
    // Only the point decides, not the part's own bounds.
    const engine::Rect square{p.x, p.y, kReleaseSquare * design_factor_x(),
                              kReleaseSquare * design_factor_y()};
    return square.intersects(target(i)->bounding_box());
}

// Tries the present rotation first, then up to three turns, without touching the sprite. If -270
// alone is accepted, a part at 0 fails at 0, -90 and -180, and the answer is 3.
int level_9::taps_to_fit(int i) const {
    float r = part(i)->rotation();
    for (int taps = 0; taps < 4; ++taps) {
        if (accepted(i, r)) return taps;
        r += kQuarterTurn;
        if (r == -360.0f) r = 0.0f;
    }
    return 4;  // no turn fits: the table is wrong
}

std::optional<LevelFrame::FirstMove> level_9::first_move() const {
    int best = 0;
    for (int i = 1; i <= part_count(); ++i) {
        if (part(i)->opacity() != 255) continue;
        // The strict comparison keeps the lowest number on a tie. From rotation 0, level 9 yields
        // part 6 (0 taps, so a drag) and level 18 also part 6 (1 tap).
        if (best == 0 || taps_to_fit(i) < taps_to_fit(best)) best = i;
    }
    if (best == 0) return std::nullopt;
    const engine::Vec2 at = part(best)->position();
    if (taps_to_fit(best) == 0) return FirstMove{at, target(best)->position()};
    return FirstMove{at, std::nullopt};
}

void level_9::puzzle_touches_began(const std::vector<engine::Touch*>& touches) {
    const engine::Vec2 p = first_touch_in_layer(touches);
    // Every loose part under the finger is grabbed in turn; the highest-numbered one is held.
    for (int i = 1; i <= part_count(); ++i) {
        engine::Sprite* s = part(i);
        if (s->opacity() != 255 || !s->bounding_box().contains(p)) continue;
        // Resets the moved flag that puzzle_touches_ended() reads to tell a tap from a drag.
        common_background()->set_opacity(kNotDragged);
        // A turn still pending would rotate the part in mid-drag.
        unschedule(kChangeSpriteKey);
        selected_ = i;
        helper_class::Tap_sound();
    }
}

void level_9::puzzle_touches_moved(const std::vector<engine::Touch*>& touches) {
    if (selected_ == 0) return;
    common_background()->set_opacity(kDragged);
    engine::Sprite* s = part(selected_);
    // A slide back from keep_on_board() may still be running and would pull against the finger.
    s->stop_all_actions();
    s->set_position(first_touch_in_layer(touches));
    s->set_local_z_order(kDragZ);
}

void level_9::puzzle_touches_ended(const std::vector<engine::Touch*>& touches) {
    if (selected_ == 0) return;
    const int i = selected_;
    // Copied and cleared first, so that later moves find nothing held whichever way this release
    // goes.
    selected_ = 0;
    part(i)->set_local_z_order(i);
    if (common_background()->opacity() == kNotDragged) {
        // A tap turns the part wherever it lies.
        part_to_turn_ = i;
        schedule_once([this] { change_sprite(); }, kTurnDelay, kChangeSpriteKey);
    } else if (on_place(i, first_touch_in_layer(touches))) {
        if (accepted(i, part(i)->rotation())) {
            place(i);
            return;
        }
        // On its place but turned the wrong way: it stays loose where it was let go, and says so.
        helper_class::Refused(part(i));
    } else {
        keep_on_board(i);
    }
    set_touch_off();
    schedule_touch_on(kReleasePause);
}

void level_9::keep_on_board(int i) {
    engine::Sprite* s = part(i);
    const engine::Rect box = s->bounding_box();
    const engine::Rect area = play_area();
    // Gives the shift for one axis: a part at 10 to 60 in an area of 24 to 500 moves by 14, one at
    // 460 to 510 by -10. A part wider than the area is centred, since it cannot respect both
    // edges.
    const auto inside = [](float lo, float hi, float area_lo, float area_hi) {
        if (hi - lo > area_hi - area_lo) return (area_lo + area_hi - lo - hi) / 2;
        if (lo < area_lo) return area_lo - lo;
        if (hi > area_hi) return area_hi - hi;
        return 0.0f;
    };
    const engine::Vec2 by{inside(box.min_x(), box.max_x(), area.min_x(), area.max_x()),
                          inside(box.min_y(), box.max_y(), area.min_y(), area.max_y())};
    if (by.x == 0 && by.y == 0) return;
    s->stop_all_actions();
    s->run_action(engine::EaseBackInOut::create(
        engine::MoveTo::create(kSlideInTime, s->position() + by)));
}

// Callers must make sure that the part is loose and turned to fit, since each call adds one to the
// count.
void level_9::place(int i) {
    engine::Sprite* s = part(i);
    const engine::Vec2 home = target(i)->position();
    s->stop_all_actions();
    s->run_action(engine::EaseBackIn::create(engine::MoveTo::create(kSnapTime, home)));
    s->set_local_z_order(i);
    set_touch_off();
    schedule_touch_on(kDropPause);
    if (helper_class* fx = effects()) fx->parti_main(home, kStarsDelay);
    // From here on touches and first_move() pass the part over, as both look for opacity 255.
    s->set_opacity(kPlaced);
    ++placed_count_;
}

void level_9::change_sprite() {
    if (part_to_turn_ < 1 || part_to_turn_ > part_count()) return;
    const int i = part_to_turn_;
    engine::Sprite* s = part(i);
    float r = s->rotation() + kQuarterTurn;
    // Without the fold the fourth tap would give -360, which no table lists.
    if (r == -360.0f) r = 0.0f;
    s->set_rotation(r);
    // Turned to fit where it lies on its place, it goes in; turned anywhere else, it stays
    // wholly on the board.
    if (on_place(i, s->position()) && accepted(i, r)) {
        place(i);
    } else {
        keep_on_board(i);
    }
}

void level_9::update(float) {
    // win() moves the count past this number, so a further update cannot win again.
    if (placed_count_ == part_count()) win();
}

void level_9::win() {
    if (helper_class* fx = effects()) fx->parti_full_main(kFullBurstDelay);
    unschedule_update();
    // The praise goes to the tree, so level_solved() stops the tree's actions and not those of the
    // level.
    level_solved({kWinPopupDelay, kWinPopupDelay, kPraiseDelay, common_tree()});
    placed_count_ = part_count() + 1;
}
