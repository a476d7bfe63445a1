#include "game/levels/level_17.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "engine/actions/action.h"
#include "engine/director/director.h"
#include "game/effects/design_scale.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_registry.h"

namespace {

using Turn = level_17::Turn;

// clang-format off
const std::array<level_17::PegData, level_17::kPegs> kPegTable{{
    {{264, 237}, 1, Turn::clockwise},
    {{300, 291}, 0, Turn::none},  // under the start gear
    {{317, 191}, 1, Turn::counter_clockwise},
    {{401, 242}, 2, Turn::clockwise},
    {{226, 473}, 0, Turn::none},
    {{338, 382}, 0, Turn::none},
    {{389, 521}, 0, Turn::none},
    {{510, 519}, 0, Turn::none},
    {{661, 486}, 3, Turn::clockwise},
    {{740, 552}, 0, Turn::none},
    {{790, 464}, 0, Turn::none},  // under the end gear
    {{528, 373}, 0, Turn::none},
    {{648, 374}, 1, Turn::counter_clockwise},
    {{740, 379}, 0, Turn::none},
    {{710, 304}, 2, Turn::clockwise},
    {{560, 258}, 3, Turn::counter_clockwise},
    {{641, 201}, 0, Turn::none},
    {{787, 246}, 0, Turn::none},
}};
// clang-format on

// From the start gear's neighbour to the end gear's, each meshing with the one before: in round
// space each is the sum of the two pitch radii from the one before.
constexpr std::array<int, level_17::kTrainGears> kTrainOrder{1, 3, 4, 16, 15, 13, 9};

constexpr int kStartPeg = 2;
constexpr int kEndPeg = 11;
constexpr engine::Vec2 kBoardAt{512, 354};
constexpr engine::Vec2 kProbeStart{512, 746};
constexpr float kProbeScale = 0.75f;
constexpr int kProbeZ = 50;
constexpr int kButtonZ = 10;
constexpr int kGearZ = 10;
// A placed gear carried off its peg is drawn over the others.
constexpr int kDraggedZ = 1;
constexpr std::array<engine::Vec2, level_17::kKinds> kButtonAt{{{159, 71}, {254, 71}, {347, 71}}};
constexpr engine::Vec2 kStartGearAt{304, 291};
constexpr engine::Vec2 kEndGearAt{790, 464};
// Answer marks are copies of the peg laid over it, nearly opaque.
constexpr std::uint8_t kAnswerMarkOpacity = 250;
constexpr float kPraiseDelay = 0.3f;
constexpr float kPopupDelay = 0.5f;
constexpr float kBurstDelay = 0.5f;
// A finger this far (round units) beyond a placed gear's pitch circle still takes it.
constexpr float kTakeReach = 4;

const level_17::PegData& peg_data(int i) {
    return kPegTable.at(static_cast<std::size_t>(i - 1));
}

engine::Vec2 scaled(engine::Vec2 p) {
    return design_point(p.x, p.y);
}

constexpr const char* kGearPicture = "Phase_17_move_%d.png";

double teeth(int kind) {
    return level_17::kGearTeeth.at(static_cast<std::size_t>(kind));
}

float round_distance(engine::Vec2 a, engine::Vec2 b) {
    const engine::Vec2 d = level_17::to_round(a) - level_17::to_round(b);
    return std::sqrt(d.x * d.x + d.y * d.y);
}

// Tooth phases, in teeth (directions in round space): a gear of n teeth at rotation r (degrees
// clockwise) has phase
// r × n / 360; its picture has a tooth pointing right at phase 0. Gear a at `a` meshes with gear
// b at `b` when a has a tooth and b a gap on the line between them, which holds whenever the
// two phases add up to this (modulo 1); turning the two gears opposite ways at the same number
// of teeth a second keeps the sum, so they stay in mesh.
double mesh_sum(engine::Vec2 layer_a, int kind_a, engine::Vec2 layer_b, int kind_b) {
    const engine::Vec2 a = level_17::to_round(layer_a), b = level_17::to_round(layer_b);
    const double towards_b =
        std::atan2(double(b.y) - a.y, double(b.x) - a.x) * 180.0 / std::numbers::pi;
    return -towards_b * (teeth(kind_a) + teeth(kind_b)) / 360.0 + 0.5 - teeth(kind_b) / 2.0;
}

// The start gear turns counter-clockwise from rotation 0: phase -(teeth passed).
double teeth_passed(const engine::Sprite& start_gear) {
    return -start_gear.rotation() * teeth(1) / 360.0;
}

engine::Ptr<engine::Action> turning(int kind, Turn turn) {
    const float degrees = turn == Turn::clockwise ? 360.0f : -360.0f;
    return engine::RepeatForever::create(
        engine::RotateBy::create(level_17::turn_seconds(kind), degrees));
}

}  // namespace

const std::array<level_17::PegData, level_17::kPegs>& level_17::peg_table() {
    return kPegTable;
}

const std::array<int, level_17::kTrainGears>& level_17::train_order() {
    return kTrainOrder;
}

int level_17::answer_tag(const PegData& peg) {
    if (peg.turn == Turn::none) return 0;
    return 10 * peg.wants + (peg.turn == Turn::clockwise ? 1 : 2);
}

float level_17::turn_seconds(int kind) {
    return kTurnSeconds * float(teeth(kind) / teeth(1));
}

float level_17::pitch_radius(int kind) {
    return float(teeth(kind)) * kModule / 2;
}

engine::Vec2 level_17::to_round(engine::Vec2 layer_point) {
    return {layer_point.x * kSqueeze, layer_point.y};
}

engine::Vec2 level_17::from_round(engine::Vec2 round_point) {
    return {round_point.x / kSqueeze, round_point.y};
}

engine::Vec2 level_17::start_gear_at() {
    return scaled(kStartGearAt);
}

engine::Vec2 level_17::end_gear_at() {
    return scaled(kEndGearAt);
}

level_17::level_17() : LevelFrame(17) {}
MINDLOFT_REGISTER_LEVEL(level_17)

int level_17::kind_of(const engine::Sprite* gear) const {
    for (std::size_t i = 0; i < gears_.size(); ++i) {
        if (gears_[i].get() == gear) return kinds_[i];
    }
    return 0;
}

std::optional<LevelFrame::FirstMove> level_17::first_move() const {
    const int first = train_order().front();
    return FirstMove{button(peg_data(first).wants)->position(), peg(first)->position()};
}

bool level_17::build_puzzle() {
    board_ = placed("Phase_2_frame.png", scaled(kBoardAt));
    add_child(board_);

    probe_ = placed("Phase_17_dot.png", scaled(kProbeStart));
    probe_->set_scale(kProbeScale);
    // It looks like a peg: shown only at the centre of a carried gear, where it marks the
    // landing point, it neither sits on the countdown nor poses as a free peg.
    probe_->set_visible(false);
    add_child(probe_, kProbeZ);

    for (int k = 1; k <= kKinds; ++k) {
        auto button = placed(numbered("Phase_17_panel_%d.png", k),
                             scaled(kButtonAt.at(static_cast<std::size_t>(k - 1))));
        buttons_.at(static_cast<std::size_t>(k - 1)) = button;
        add_child(button, kButtonZ);
    }

    for (int i = 1; i <= kPegs; ++i) {
        auto peg = placed("Phase_17_dot.png", scaled(peg_data(i).at));
        pegs_.at(static_cast<std::size_t>(i - 1)) = peg;
        add_child(peg);
    }
    for (int i = 1; i <= kPegs; ++i) {
        auto mark = placed("Phase_17_dot.png", scaled(peg_data(i).at));
        mark->set_opacity(kAnswerMarkOpacity);
        mark->set_tag(answer_tag(peg_data(i)));
        marks_.at(static_cast<std::size_t>(i - 1)) = mark;
        add_child(mark);
    }
    // The layer squeezes x to kSqueeze; this node stretches it back, so what it holds is drawn
    // in round space.
    gear_space_ = engine::make<engine::Node>();
    gear_space_->set_scale_x(1 / kSqueeze);
    add_child(gear_space_, kGearZ);

    // The rest phases of the right gears, from the start gear (phase 0) along the train; the
    // end gear starts at the phase that meshes with the last of them.
    engine::Vec2 before = kStartGearAt;
    int before_kind = 1;
    double before_phase = 0;
    for (int peg : kTrainOrder) {
        const PegData& p = peg_data(peg);
        const double phase = mesh_sum(before, before_kind, p.at, p.wants) - before_phase;
        rest_phase_.at(static_cast<std::size_t>(peg - 1)) = phase;
        before = p.at;
        before_kind = p.wants;
        before_phase = phase;
    }
    const double end_phase = mesh_sum(before, before_kind, kEndGearAt, 1) - before_phase;

    // The fixed gears carry no number; gears from the buttons are numbered 1, 2, … as made.
    start_gear_ = placed(numbered(kGearPicture, 1), to_round(start_gear_at()));
    gear_space_->add_child(start_gear_);
    start_gear_->run_action(turning(1, Turn::counter_clockwise));
    end_gear_ = placed(numbered(kGearPicture, 1), to_round(end_gear_at()));
    end_gear_->set_rotation(float(std::fmod(end_phase, 1.0) * 360.0 / teeth(1)));
    gear_space_->add_child(end_gear_);
    end_gear_->run_action(turning(1, Turn::counter_clockwise));
    on_peg_.fill(nullptr);
    on_peg_.at(kStartPeg - 1) = start_gear_.get();
    on_peg_.at(kEndPeg - 1) = end_gear_.get();
    return true;
}

float level_17::meshing_rotation(int peg, int kind) const {
    // Where the train runs to this peg, the gear before it is the right gear of the peg before.
    int before = kStartPeg;
    for (int p : kTrainOrder) {
        if (p == peg) break;
        before = p;
    }
    const engine::Vec2 before_at = before == kStartPeg ? kStartGearAt : peg_data(before).at;
    const int before_kind = before == kStartPeg ? 1 : peg_data(before).wants;
    const double rest = before == kStartPeg ? 0 : rest_phase_.at(std::size_t(before - 1));
    const double phase0 = mesh_sum(before_at, before_kind, peg_data(peg).at, kind) - rest;
    const double sign = peg_data(peg).turn == Turn::clockwise ? 1.0 : -1.0;
    // Touches arrive at the start of a step, in which the start gear still turns on while a
    // newly run action first moves in the next: the new gear starts one step further on.
    const double passed =
        teeth_passed(*start_gear_) + teeth(1) / kTurnSeconds * engine::Director::kStep;
    const double phase = std::fmod(phase0 + sign * passed, 1.0);
    return float(phase * 360.0 / teeth(kind));
}

engine::Touch* level_17::drag_touch(const std::vector<engine::Touch*>& touches) const {
    for (engine::Touch* t : touches) {
        if (t->id() == drag_finger_) return t;
    }
    return nullptr;
}

void level_17::puzzle_touches_began(const std::vector<engine::Touch*>& touches) {
    // One gear at a time: a second finger does not start another drag.
    if (solved_ || drag_mode_ != 0 || pressed_peg_ != 0 || touches.empty()) return;
    const engine::Vec2 p = first_touch_in_layer(touches);
    for (int k = 1; k <= kKinds; ++k) {
        if (!button(k)->bounding_box().contains(p)) continue;
        ++gear_counter_;
        dragged_ = placed(numbered(kGearPicture, k), to_round(p));
        gear_space_->add_child(dragged_, 0, gear_counter_);
        gears_.push_back(dragged_);
        kinds_.push_back(k);
        dropped_on_peg_ = false;
        drag_mode_ = k;
        drag_finger_ = touches.front()->id();
        return;
    }
    // A placed gear stays on its peg until the finger moves: a tap takes it back to its button,
    // a drag carries it to another peg like a new one.
    if (const int i = placed_gear_under(p)) {
        helper_class::Tap_sound();
        pressed_peg_ = i;
        pressed_at_ = p;
        drag_finger_ = touches.front()->id();
    }
}

void level_17::lift(int i) {
    engine::Sprite* gear = gear_on(i);
    const int kind = kind_of(gear);
    if (peg_data(i).wants == kind && peg_data(i).turn != Turn::none) --right_gears_;
    on_peg_.at(static_cast<std::size_t>(i - 1)) = nullptr;
    gear->stop_all_actions();
    gear->set_local_z_order(kDraggedZ);
    for (const auto& g : gears_) {
        if (g.get() == gear) dragged_ = g;
    }
    dropped_on_peg_ = false;
    drag_mode_ = kind;
}

void level_17::puzzle_touches_moved(const std::vector<engine::Touch*>& touches) {
    engine::Touch* t = drag_touch(touches);
    if (!t) return;
    // The gear's centre is under the finger, and so is the dot that decides where it lands.
    const engine::Vec2 p = convert_to_node_space(t->location());
    if (pressed_peg_ != 0) {
        const engine::Vec2 d = to_round(p) - to_round(pressed_at_);
        if (d.x * d.x + d.y * d.y < kTapSlop * kTapSlop) return;
        lift(pressed_peg_);
        pressed_peg_ = 0;
    }
    if (drag_mode_ == 0) return;
    dragged_->set_position(to_round(p));
    probe_->set_position(p);
    probe_->set_visible(true);
}

void level_17::puzzle_touches_ended(const std::vector<engine::Touch*>& touches) {
    if (!drag_touch(touches)) return;
    if (pressed_peg_ != 0) {
        // A tap on a placed gear.
        take_off(pressed_peg_);
        pressed_peg_ = 0;
        drag_finger_ = -1;
        return;
    }
    if (drag_mode_ == 0) return;
    drop();
}

void level_17::drop() {
    const int kind = drag_mode_;
    drag_mode_ = 0;
    drag_finger_ = -1;
    probe_->set_visible(false);
    const engine::Rect probe_box = probe_->bounding_box();
    for (int i = 1; i <= kPegs; ++i) {
        if (peg_occupied(i) || !peg(i)->bounding_box().intersects(probe_box)) continue;
        const PegData& data = peg_data(i);
        const bool right = data.turn != Turn::none && data.wants == kind;
        const std::vector<int> crowded = crowded_pegs(i, kind);
        // The right gear of a train peg makes room: what crowds it and is not part of the train
        // goes back. Anything else that would cut into a gear is refused.
        const bool room = std::all_of(crowded.begin(), crowded.end(), [&](int c) {
            const PegData& other = peg_data(c);
            const bool part_of_train = c == kStartPeg || c == kEndPeg ||
                                       (other.turn != Turn::none && kind_of(gear_on(c)) == other.wants);
            return right && !part_of_train;
        });
        if (!room) break;
        for (int c : crowded) take_off(c);
        seat(i, kind);
        return;
    }
    back_to_button(dragged_.get(), kind, true);
}

void level_17::seat(int i, int kind) {
    const PegData& data = peg_data(i);
    on_peg_.at(static_cast<std::size_t>(i - 1)) = dragged_.get();
    dragged_->stop_all_actions();
    dragged_->set_local_z_order(0);
    dragged_->set_position(to_round(peg(i)->position()));
    if (data.turn != Turn::none) {
        dragged_->set_rotation(meshing_rotation(i, kind));
        dragged_->run_action(turning(kind, data.turn));
    }
    dropped_on_peg_ = true;
    if (data.wants == kind) ++right_gears_;
}

std::vector<int> level_17::crowded_pegs(int peg, int kind) const {
    std::vector<int> crowded;
    const engine::Vec2 at = peg_data(peg).at;
    for (int c = 1; c <= kPegs; ++c) {
        engine::Sprite* other = gear_on(c);
        if (!other || c == peg) continue;
        const engine::Vec2 other_at = c == kStartPeg ? kStartGearAt
                                      : c == kEndPeg ? kEndGearAt
                                                     : peg_data(c).at;
        const int other_kind = c == kStartPeg || c == kEndPeg ? 1 : kind_of(other);
        const float reach = pitch_radius(kind) + pitch_radius(other_kind) - kMeshSlack;
        if (round_distance(at, other_at) < reach) crowded.push_back(c);
    }
    return crowded;
}

int level_17::placed_gear_under(engine::Vec2 p) const {
    int best = 0;
    float best_distance = 0;
    for (int i = 1; i <= kPegs; ++i) {
        engine::Sprite* gear = gear_on(i);
        if (!gear || i == kStartPeg || i == kEndPeg) continue;
        const float distance = round_distance(p, peg(i)->position());
        if (distance > pitch_radius(kind_of(gear)) + kTakeReach) continue;
        if (best == 0 || distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

void level_17::take_off(int i) {
    engine::Sprite* gear = gear_on(i);
    const int kind = kind_of(gear);
    if (peg_data(i).wants == kind && peg_data(i).turn != Turn::none) --right_gears_;
    on_peg_.at(static_cast<std::size_t>(i - 1)) = nullptr;
    back_to_button(gear, kind, false);
}

void level_17::back_to_button(engine::Sprite* gear, int kind, bool refused) {
    gear->stop_all_actions();
    if (refused) helper_class::Refused(gear);
    const engine::Vec2 home = to_round(button(kind)->position());
    gear->run_action(engine::seq(
        {engine::DelayTime::create(refused ? helper_class::kShakeSeconds : 0),
         engine::EaseBackInOut::create(engine::MoveTo::create(kGlideBack, home)),
         engine::CallFunc::create([gear] { gear->remove_from_parent(); })}));
}

void level_17::update(float) {
    if (!solved_ && right_gears_ >= kTrainGears) win();
}

void level_17::win() {
    solved_ = true;
    unschedule_update();
    if (helper_class* fx = effects()) fx->parti_full_main(kBurstDelay);
    level_solved({kPopupDelay, kPopupDelay, kPraiseDelay, common_tree()});
}
