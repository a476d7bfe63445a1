/*
 * Runs a puzzle in which a tap picks a start square and further taps slide the head in straight
 * lines until every free square has been visited. PathBoard keeps the rules and holds no sprites,
 * so its search can try slides on copies while the real board stays as it is. level_6 draws the
 * squares and turns taps into moves: the first tap chooses the start, and later taps on a visible
 * arrow make one slide. After the start, and after a slide that does not end stuck, the search
 * ends the game early if no winning run is left.
 */
#include "game/levels/level_6_13.h"

#include <algorithm>

#include "engine/actions/action.h"
#include "game/effects/design_scale.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_registry.h"
#include "game/state/globals.h"

namespace {

// Level 13's first layout left no way to visit every square; this one has exactly three winning
// starts (squares 18, 26 and 32), each with a single winning run of slides.
const PathBoard::Layout kLevel6Dark{7, 11, 12, 14, 25, 27};
const PathBoard::Layout kLevel13Dark{9, 13, 16, 20, 31, 35};

constexpr engine::Vec2 kFrameAt{512, 332};
constexpr float kFirstColumn = 178, kColumnPitch = 111;
constexpr float kFirstRow = 130, kRowPitch = 102;

// Arrows are drawn pointing right and turned counter-clockwise by 90° per direction; the
// engine's rotation is clockwise.
float arrow_rotation(int k) {
    // Direction 1 gives -90, so the arrow points up, towards the square that neighbour(i, 1)
    // returns.
    return -90.0f * static_cast<float>(k);
}

}  // namespace

// --- The board's rules ------------------------------------------------------------------------

PathBoard::PathBoard(const Layout& dark) : dark_(dark) {
    // Dark squares count as blocked and visited from the start. The chosen start square is never
    // added to count_, so a fully visited board ends at kCells - 1.
    for (int i : dark_) {
        blocked_.at(static_cast<std::size_t>(i)) = true;
        ++count_;
    }
}

// Squares are numbered from 1, row by row from the bottom left; k runs right, up, left, down. A
// step off the board gives -1, which callers here pass straight to is_free, so is_free has to
// answer no to it.
int PathBoard::neighbour(int i, int k) {
    switch (k) {
        case 0:
            return i % kColumns != 0 ? i + 1 : -1;
        case 1:
            return i <= kCells - kColumns ? i + kColumns : -1;
        case 2:
            return (i - 1) % kColumns != 0 ? i - 1 : -1;
        case 3:
            return i > kColumns ? i - kColumns : -1;
        default:
            return -1;
    }
}

bool PathBoard::is_dark(int i) const {
    return std::find(dark_.begin(), dark_.end(), i) != dark_.end();
}

bool PathBoard::is_stuck_at(int i) const {
    for (int k = 0; k < 4; ++k) {
        if (is_free(neighbour(i, k))) return false;
    }
    return true;
}

bool PathBoard::all_visited() const {
    for (int i = 1; i <= kCells; ++i) {
        // The head's own square may still be unblocked, because a slide that ends stuck returns
        // before blocking it.
        if (i != current_ && !blocked_[static_cast<std::size_t>(i)]) return false;
    }
    return current_ != -1;
}

int PathBoard::winning_start() const {
    if (current_ != -1) return -1;
    for (int i = 1; i <= kCells; ++i) {
        // The trial start is made on a copy; the lowest-numbered winning square is returned.
        PathBoard board = *this;
        if (board.choose_start(i) && board.can_still_complete()) return i;
    }
    return -1;
}

bool PathBoard::can_still_complete() const {
    if (current_ == -1) return false;
    bool moved = false;
    for (int k = 0; k < 4; ++k) {
        // Sliding against a blocked neighbour would block the head's square without moving it.
        // Skipping those directions means each trial uses up at least one new square, so the
        // recursion ends.
        if (!is_free(neighbour(current_, k))) continue;
        moved = true;
        PathBoard next = *this;
        const Slide s = next.slide(k);
        if (s.stuck ? next.all_visited() : next.can_still_complete()) return true;
    }
    // Reached without a move only when the head has no free neighbour, as with a start that is
    // shut in.
    return !moved && all_visited();
}

bool PathBoard::choose_start(int i) {
    if (current_ != -1 || !is_free(i)) return false;
    current_ = i;
    return true;
}

// Slides until the next square is not free or the head is stuck. A head stopped with another way
// open has its square blocked and listed, and the next slide lists it first again; a stuck head's
// square is left out, so it stays on show for finish() to paint.
PathBoard::Slide PathBoard::slide(int k) {
    Slide result;
    if (current_ == -1) return result;
    for (;;) {
        if (is_stuck_at(current_)) {
            result.stuck = true;
            return result;
        }
        blocked_.at(static_cast<std::size_t>(current_)) = true;
        result.left_behind.push_back(current_);
        const int next = neighbour(current_, k);
        if (!is_free(next)) return result;
        current_ = next;
        ++count_;
    }
}

// --- The level --------------------------------------------------------------------------------

const PathBoard::Layout& level_6::layout(int level) {
    return level == 13 ? kLevel13Dark : kLevel6Dark;
}

// Square 1 lies at (178, 130), square 2 at (289, 130), and the first square of the second row at
// (178, 232).
engine::Vec2 level_6::cell_position(int i) {
    const int column = (i - 1) % PathBoard::kColumns;
    const int row = (i - 1) / PathBoard::kColumns;
    return {kFirstColumn + kColumnPitch * static_cast<float>(column),
            kFirstRow + kRowPitch * static_cast<float>(row)};
}

// One class serves both levels: the global picks 13, and any other value gives level 6. The same
// test sets the level number and the layout, so they agree.
level_6::level_6()
    : LevelFrame(Current_Level == 13 ? 13 : 6), board_(layout(Current_Level == 13 ? 13 : 6)) {}
MINDLOFT_REGISTER_LEVEL(level_6)

std::optional<LevelFrame::FirstMove> level_6::first_move() const {
    const int start = board_.winning_start();
    if (start == -1) return std::nullopt;
    // There is no end point because the first move is a tap, not a drag.
    return FirstMove{cell(start)->position(), std::nullopt};
}

bool level_6::build_puzzle() {
    frame_ = engine::Sprite::create(kFrame);
    frame_->set_position(design_point(kFrameAt.x, kFrameAt.y));
    add_child(frame_);
    create_play_area();
    return true;
}

void level_6::create_play_area() {
    for (int i = 1; i <= PathBoard::kCells; ++i) {
        auto cell = engine::Sprite::create(kLight);
        add_child(cell);
        auto arrow = engine::Sprite::create(kArrow);
        const engine::Size size = cell->content_size();
        arrow->set_position(size.width / 2, size.height / 2);
        arrow->set_tag(i);
        arrow->set_visible(false);
        // As a child of its square, the arrow is placed in the square's own coordinates and
        // shrinks along with it.
        cell->add_child(arrow);
        if (board_.is_dark(i)) cell->set_texture(kDark);
        cells_.at(static_cast<std::size_t>(i)) = cell;
        arrows_.at(static_cast<std::size_t>(i)) = arrow;
    }
    for (int i = 1; i <= PathBoard::kCells; ++i) {
        const engine::Vec2 at = cell_position(i);
        cell(i)->set_position(design_point(at.x, at.y));
    }
}

void level_6::puzzle_touches_began(const std::vector<engine::Touch*>& touches) {
    const engine::Vec2 at = first_touch_in_layer(touches);
    if (board_.current() == -1) {
        choose_start(at);
        return;
    }
    try_slide(at);
}

void level_6::choose_start(engine::Vec2 at) {
    for (int i = 1; i <= PathBoard::kCells; ++i) {
        if (!board_.is_free(i) || !cell(i)->bounding_box().contains(at)) continue;
        helper_class::Tap_sound();
        board_.choose_start(i);
        cell(i)->set_texture(kRed);
        if (!board_.can_still_complete()) {
            lose();
            return;
        }
        show_arrows(0);
        return;
    }
}

void level_6::try_slide(engine::Vec2 at) {
    // The scan goes on with the new head after a slide, but its arrows are still hidden, so one
    // tap makes at most one slide.
    for (int k = 0; k < 4; ++k) {
        const int m = PathBoard::neighbour(board_.current(), k);
        if (m == -1 || !arrow(m)->is_visible() || !cell(m)->bounding_box().contains(at)) continue;
        // This has to come before the slide, since it finds the arrows from the head's present
        // square.
        hide_arrows();
        const PathBoard::Slide slide = board_.slide(k);
        for (std::size_t j = 0; j < slide.left_behind.size(); ++j) {
            engine::Sprite* left = cell(slide.left_behind[j]);
            left->stop_all_actions();
            left->run_action(
                engine::seq({engine::DelayTime::create(kShrinkStagger * static_cast<float>(j + 1)),
                             engine::EaseBackInOut::create(engine::ScaleTo::create(kShrink, 0))}));
        }
        if (slide.stuck) {
            finish();
            return;
        }
        if (!board_.can_still_complete()) {
            lose();
            return;
        }
        // The last square waits one stagger for each square in the list and then shrinks, so the
        // arrows appear just as it is gone. Until then taps do nothing.
        show_arrows(kShrinkStagger * static_cast<float>(slide.left_behind.size()) + kShrink);
    }
}

void level_6::show_arrows(float delay) {
    const int head = board_.current();
    for (int k = 0; k < 4; ++k) {
        const int n = PathBoard::neighbour(head, k);
        if (!board_.is_free(n)) continue;
        engine::Sprite* a = arrow(n);
        a->set_rotation(arrow_rotation(k));
        if (delay <= 0) {
            a->set_visible(true);
            continue;
        }
        a->stop_all_actions();
        a->run_action(engine::seq({engine::DelayTime::create(delay), engine::Show::create()}));
    }
}

void level_6::hide_arrows() {
    const int head = board_.current();
    for (int k = 0; k < 4; ++k) {
        const int n = PathBoard::neighbour(head, k);
        if (n != -1) arrow(n)->set_visible(false);
    }
}

void level_6::finish() {
    engine::Sprite* last = cell(board_.current());
    if (board_.count() == info().success_count) {
        last->set_texture(kFinished);
        if (helper_class* fx = effects()) fx->parti_full_main(0.5f);
        level_solved({kPopupDelay, kPopupDelay, kPraiseDelay, common_tree()});
        return;
    }
    lose();
}

// Needs a chosen head, as it paints that square. No arrows are showing by then, so later taps
// cannot slide.
void level_6::lose() {
    // A kind "try again", and the popup shows the failure; the countdown runs on behind it.
    cell(board_.current())->set_texture(kRed);
    try_again_voice(common_tree(), kPraiseDelay, kTryAgainLength);
    level_failed(kPopupDelay);
}
