#include "game/levels/level_15_20.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/actions/action.h"
#include "game/effects/design_scale.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_registry.h"

namespace {

// The figure pictures (assets/level_15_20/) are drawn in these same coordinates.
// clang-format off
const OneStrokeFigure kLevel15{
    15, "Level_15_frame.png", 7, 9,
    {{{204, 499}, {235, 219}, {484, 219}, {733, 219}, {844, 499}, {624, 499}, {425, 499}}},
    {{{2, 3, 7}, {1, 7}, {1, 6}, {5, 7}, {4, 6}, {3, 5, 7}, {1, 2, 4, 6}}},
    0.5f,
};

// Each line is listed from both ends, so the list lengths must add up to twice the line count:
// here 2 + 4 + 3 + 4 + 3 = 16 for 8 lines.
const OneStrokeFigure kLevel20{
    20, "level_20_frame.png", 5, 8,
    {{{842, 367}, {581, 536}, {212, 536}, {581, 186}, {212, 186}}},
    {{{2, 4}, {1, 3, 4, 5}, {2, 4, 5}, {1, 2, 3, 5}, {4, 3, 2}}},
    2.0f,
};
// clang-format on

constexpr float kWinTouchPause = 0.5f;
constexpr float kPraiseDelay = 0.5f;
constexpr float kBurstDelay = 0.5f;

}  // namespace

// Any number other than 20 gets the figure of level 15.
const OneStrokeFigure& one_stroke_figure(int level) {
    return level == 20 ? kLevel20 : kLevel15;
}

std::vector<int> neighbours_of(const OneStrokeFigure& figure, int d) {
    std::vector<int> list;
    for (int n : figure.neighbours.at(static_cast<std::size_t>(d - 1))) {
        // Entries left out of a figure's row are zero-initialised, which is what ends the shorter
        // lists.
        if (n == 0) break;
        list.push_back(n);
    }
    return list;
}

std::vector<int> euler_path(const OneStrokeFigure& figure) {
    // Lines still to use, from each end.
    std::map<int, std::vector<int>> unused;
    int lines = 0;
    for (int d = 1; d <= figure.dots; ++d) {
        unused[d] = neighbours_of(figure, d);
        lines += static_cast<int>(unused[d].size());
    }
    lines /= 2;
    int start = 1;
    int odd = 0;
    for (int d = figure.dots; d >= 1; --d) {
        if (unused[d].size() % 2 == 1) {
            start = d;
            ++odd;
        }
    }
    if (odd != 0 && odd != 2) return {};

    // Hierholzer: walk until stuck, and splice in the detours found on the way back.
    std::vector<int> stack{start};
    std::vector<int> path;
    while (!stack.empty()) {
        const int d = stack.back();
        auto& out = unused[d];
        if (out.empty()) {
            path.push_back(d);
            stack.pop_back();
            continue;
        }
        const int n = out.front();
        out.erase(out.begin());
        auto& back = unused[n];
        back.erase(std::find(back.begin(), back.end(), d));
        stack.push_back(n);
    }
    if (static_cast<int>(path.size()) != lines + 1) return {};  // the figure is in pieces
    return {path.rbegin(), path.rend()};
}

level_15::level_15() : level_15(kLevel15) {}
MINDLOFT_REGISTER_LEVEL(level_15)

level_15::level_15(const OneStrokeFigure& figure) : LevelFrame(figure.level), figure_(figure) {}

std::optional<LevelFrame::FirstMove> level_15::first_move() const {
    const std::vector<int> path = euler_path(figure_);
    if (path.size() < 2) return std::nullopt;
    return FirstMove{dot(path[0])->position(), dot(path[1])->position()};
}

// Dot numbers index the table directly, so row and column 0 stay unused. Both directions are set
// together, and a and b may come in either order.
bool level_15::marked(int a, int b) const {
    return marks_.at(static_cast<std::size_t>(a)).at(static_cast<std::size_t>(b));
}

bool level_15::build_puzzle() {
    add_child(placed("Phase_2_frame.png", design_point(kBoardAt.x, kBoardAt.y)));
    add_child(placed(figure_.picture, design_point(kFigureAt.x, kFigureAt.y)));
    for (int d = 1; d <= figure_.dots; ++d) {
        auto dot = engine::Sprite::create("Level_15_dot.png");
        add_child(dot, kDotZ, d);
        dots_.push_back(dot);
    }
    for (int d = 1; d <= figure_.dots; ++d) {
        const engine::Vec2 at = figure_.positions.at(static_cast<std::size_t>(d - 1));
        dot(d)->set_position(design_point(at.x, at.y));
    }
    slots_.reserve(kSlots);
    for (int k = 0; k < kSlots; ++k) {
        auto line = engine::LineNode::create();
        add_child(line, kLineZ);
        slots_.push_back(line);
    }
    return true;
}

void level_15::puzzle_touches_began(const std::vector<engine::Touch*>& touches) {
    if (solved_) return;
    const engine::Vec2 p = first_touch_in_layer(touches);
    for (int d = 1; d <= figure_.dots; ++d) {
        if (dot(d)->bounding_box().contains(p)) {
            helper_class::Tap_sound();
            current_ = d;
        }
    }
}

void level_15::puzzle_touches_moved(const std::vector<engine::Touch*>& touches) {
    if (current_ == 0) return;
    const engine::Vec2 p = first_touch_in_layer(touches);
    draw_live(p);

    const engine::Rect probe{p.x, p.y, kProbe * design_factor_x(), kProbe * design_factor_y()};
    for (int n : neighbours_of(figure_, current_)) {
        if (!probe.intersects(dot(n)->bounding_box())) continue;
        if (n == previous_) {
            // Straight back along the line just drawn: the drawing is wiped, with a soft sound,
            // and starts again from the dot under the finger.
            wipe();
            helper_class::Soft_no_sound();
            current_ = n;
        } else {
            finish_line(n);
        }
        return;
    }
}

void level_15::draw_live(engine::Vec2 to) {
    engine::LineNode* live = slot(in_use_ - 1);
    live->clear();
    const engine::Vec2 from = dot(current_)->position();
    const float length = std::hypot(to.x - from.x, to.y - from.y);
    if (length <= 0) return;
    const engine::Vec2 along{(to.x - from.x) / length, (to.y - from.y) / length};
    for (float s = 0; s < length; s += kDash + kDashGap) {
        const float e = std::min(s + kDash, length);
        live->add_segment({from.x + along.x * s, from.y + along.y * s},
                          {from.x + along.x * e, from.y + along.y * e}, kLiveWidth, kLiveColor);
    }
}

void level_15::finish_line(int to) {
    // The finished line stays in the live slot; the next slot becomes the live line. A stroke
    // that has used every slot starts over, as if the finger had lifted.
    if (in_use_ >= kSlots) {
        wipe();
        return;
    }
    engine::LineNode* live = slot(in_use_ - 1);
    live->clear();
    live->add_segment(dot(current_)->position(), dot(to)->position(), kLineWidth, kLineColor);
    ++in_use_;
    previous_ = current_;
    current_ = to;
    auto& mark = marks_.at(static_cast<std::size_t>(previous_)).at(static_cast<std::size_t>(to));
    // A line drawn a second time takes another slot but does not raise drawn_, which counts
    // different lines only.
    if (!mark) {
        mark = true;
        marks_.at(static_cast<std::size_t>(to)).at(static_cast<std::size_t>(previous_)) = true;
        ++drawn_;
    }
}

void level_15::puzzle_touches_ended(const std::vector<engine::Touch*>&) {
    if (solved_) return;
    // A finger that lifts in the same frame as it draws the last line has still drawn it all.
    if (drawn_ == figure_.lines) {
        won();
        return;
    }
    // Lines drawn and not the whole figure: they go, with a soft sound.
    if (in_use_ > 1) helper_class::Soft_no_sound();
    wipe();
}

void level_15::wipe() {
    // The wiped lines stay on the layer while they fade and then go; fresh slots take their
    // places, so a new stroke draws at once.
    for (int k = 0; k < in_use_; ++k) {
        engine::LineNode* old = slot(k);
        if (old->segment_count() == 0) continue;
        old->run_action(engine::seq({engine::FadeOut::create(kWipeFade),
                                     engine::CallFunc::create([old] { old->remove_from_parent(); })}));
        auto fresh = engine::LineNode::create();
        add_child(fresh, kLineZ);
        slots_.at(static_cast<std::size_t>(k)) = fresh;
    }
    in_use_ = 1;
    current_ = 0;
    previous_ = 0;
    drawn_ = 0;
    marks_ = {};
}

void level_15::update(float) {
    if (!solved_ && drawn_ == figure_.lines) won();
}

void level_15::won() {
    // Keeps the lifting finger from wiping the finished figure, and a new touch from starting
    // another stroke.
    solved_ = true;
    // The move handler checks current_ and not solved_, so this is what stops the live line.
    current_ = 0;
    if (helper_class* fx = effects()) fx->parti_full_main(kBurstDelay);
    unschedule_update();
    level_solved({kWinTouchPause, figure_.popup_delay, kPraiseDelay, common_tree()});
}

level_20::level_20() : level_15(kLevel20) {}
MINDLOFT_REGISTER_LEVEL(level_20)
