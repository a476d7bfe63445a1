#include "game/levels/level_12.h"

#include "engine/actions/action.h"
#include "game/effects/design_scale.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_registry.h"
#include "game/state/globals.h"

namespace {

// The wire pictures are drawn in these same level coordinates (assets/level_12/): wire n leaves
// top fuse n and ends under socket n, so the tables here and the art must change together.
constexpr std::array<engine::Vec2, level_12::kFuses> kTopFuses{
    {{301, 509}, {409, 509}, {515, 509}, {615, 509}, {725, 509}}};
// Indexed by number, not by place: from left to right the sockets are 5, 3, 2, 1, 4.
constexpr std::array<engine::Vec2, level_12::kFuses> kSockets{
    {{639, 180}, {518, 180}, {398, 180}, {759, 180}, {277, 180}}};
constexpr std::array<engine::Vec2, level_12::kFuses> kWires{
    {{469, 354}, {509, 354}, {541, 354}, {715, 354}, {509, 354}}};
// Slot k lies 80 below socket k.
constexpr std::array<engine::Vec2, level_12::kFuses> kHomeSlots{
    {{639, 100}, {518, 100}, {398, 100}, {759, 100}, {277, 100}}};

constexpr engine::Vec2 kBoardAt{512, 324};
constexpr engine::Vec2 kLowerStandAt{517, 183};
constexpr engine::Vec2 kUpperStandAt{513, 559};

constexpr float kWinDelay = 0.5f;  // popup and praise after the last right fuse

engine::Vec2 table_point(const std::array<engine::Vec2, level_12::kFuses>& table, int n) {
    const engine::Vec2 p = table.at(static_cast<std::size_t>(n - 1));
    return design_point(p.x, p.y);
}

}  // namespace

engine::Vec2 level_12::top_fuse_position(int n) {
    return table_point(kTopFuses, n);
}
engine::Vec2 level_12::socket_position(int n) {
    return table_point(kSockets, n);
}
engine::Vec2 level_12::wire_position(int n) {
    return table_point(kWires, n);
}
engine::Vec2 level_12::home_slot(int k) {
    return table_point(kHomeSlots, k);
}

level_12::level_12() : LevelFrame(12) {}
MINDLOFT_REGISTER_LEVEL(level_12)

int level_12::seat_of(int n) const {
    return seat_.at(static_cast<std::size_t>(n - 1));
}

bool level_12::socket_taken(int s) const {
    return socket_taken_.at(static_cast<std::size_t>(s - 1));
}

// An unseated fuse has seat 0, which never equals n because fuses count from 1.
int level_12::correct_count() const {
    int count = 0;
    for (int n = 1; n <= kFuses; ++n) count += seat_of(n) == n ? 1 : 0;
    return count;
}

bool level_12::build_puzzle() {
    add_child(placed("Phase_2_frame.png", design_point(kBoardAt.x, kBoardAt.y)));
    add_child(placed("Level_12_stand_fuse.png", design_point(kLowerStandAt.x, kLowerStandAt.y)));
    add_child(placed("Level_12_stand_main.png", design_point(kUpperStandAt.x, kUpperStandAt.y)));
    for (int n = 1; n <= kFuses; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        wires_[i] = placed(numbered("Level_12_wire_%d.png", n), wire_position(n));
        wires_[i]->set_tag(n);
        add_child(wires_[i]);
        top_[i] = placed(numbered("Level_12_fuse_%d.png", n), top_fuse_position(n));
        top_[i]->set_tag(n);
        add_child(top_[i]);
    }
    // Has to run before the loop, which reads order_ for the home slots. If order_[2] is 5, fuse 3
    // starts at slot 5, (277, 100) before scaling.
    Rendom_generated(order_, kFuses);
    for (int n = 1; n <= kFuses; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        answer_[i] = placed(numbered("Level_12_fuse_ans_%d.png", n), home_slot(order_[i]));
        answer_[i]->set_tag(n);
        add_child(answer_[i], n);
        sockets_[i] = placed("Level_12_fuse_main.png", socket_position(n));
        sockets_[i]->set_tag(n);
        add_child(sockets_[i]);
    }
    return true;
}

std::optional<LevelFrame::FirstMove> level_12::first_move() const {
    return FirstMove{answer_fuse(1)->position(), socket(1)->position()};
}

void level_12::glide(engine::Sprite* fuse, engine::Vec2 to) {
    // Ends any glide still running, so that two moves do not pull the fuse to different places.
    fuse->stop_all_actions();
    fuse->run_action(engine::EaseBackInOut::create(engine::MoveTo::create(kGlide, to)));
}

engine::Touch* level_12::drag_touch(const std::vector<engine::Touch*>& touches) const {
    for (engine::Touch* t : touches) {
        if (t->id() == drag_finger_) return t;
    }
    return nullptr;
}

void level_12::puzzle_touches_began(const std::vector<engine::Touch*>& touches) {
    // One fuse at a time: a second finger neither takes another fuse nor leaves this one hanging.
    if (selected_ != 0 || touches.empty()) return;
    const engine::Vec2 p = first_touch_in_layer(touches);
    // Where fuses overlap, the one drawn on top (the higher number) is taken.
    for (int n = kFuses; n >= 1; --n) {
        engine::Sprite* fuse = answer_fuse(n);
        if (!fuse->bounding_box().contains(p)) continue;
        // A seated fuse stays on its socket until the finger moves: a tap sends it home, a drag
        // takes it off. Any fuse let go beside every free socket goes home, even one caught
        // while it was still gliding.
        helper_class::Tap_sound();
        selected_ = n;
        drag_finger_ = touches.front()->id();
        lifted_from_ = seat_of(n);
        pressed_at_ = p;
        return;
    }
}

void level_12::send_home(int n) {
    const auto i = static_cast<std::size_t>(n - 1);
    // The socket is freed first, because seat_ is the only record of which one it was. The fuse
    // must be seated: with seat 0 the index would be out of range and at() would throw.
    socket_taken_.at(static_cast<std::size_t>(seat_[i] - 1)) = false;
    seat_[i] = 0;
    glide(answer_fuse(n), home_slot(order_[i]));
}

void level_12::puzzle_touches_moved(const std::vector<engine::Touch*>& touches) {
    engine::Touch* t = drag_touch(touches);
    if (selected_ == 0 || !t) return;
    const engine::Vec2 p = convert_to_node_space(t->location());
    if (lifted_from_ != 0) {
        const engine::Vec2 d = p - pressed_at_;
        if (d.x * d.x + d.y * d.y < kTapSlop * kTapSlop) return;
        const auto i = static_cast<std::size_t>(selected_ - 1);
        socket_taken_.at(static_cast<std::size_t>(lifted_from_ - 1)) = false;
        seat_[i] = 0;
        lifted_from_ = 0;
    }
    engine::Sprite* fuse = answer_fuse(selected_);
    fuse->stop_all_actions();
    fuse->set_position(p);
    fuse->set_local_z_order(kDragZ);
}

int level_12::socket_under(engine::Vec2 p) const {
    // The socket under the finger; where the probe meets two, the nearer one.
    const engine::Rect probe{p.x - kProbe / 2, p.y - kProbe / 2, kProbe, kProbe};
    int best = 0;
    float best_distance = 0;
    for (int s = 1; s <= kFuses; ++s) {
        if (!probe.intersects(socket(s)->bounding_box())) continue;
        const engine::Vec2 d = socket(s)->position() - p;
        const float distance = d.x * d.x + d.y * d.y;
        if (best == 0 || distance < best_distance) {
            best = s;
            best_distance = distance;
        }
    }
    return best;
}

void level_12::drop_on(int n, int s) {
    engine::Sprite* fuse = answer_fuse(n);
    fuse->set_local_z_order(n);
    seat_.at(static_cast<std::size_t>(n - 1)) = s;
    socket_taken_.at(static_cast<std::size_t>(s - 1)) = true;
    glide(fuse, socket(s)->position());
    // With nothing selected, the rest of this drag and its end are ignored, so the fuse stays in
    // the socket.
    selected_ = 0;
    // A fuse in a wrong socket cannot complete the set, so the count is only taken after a right
    // one. With four correct, putting fuse 3 into socket 3 makes five and wins at once, while the
    // glide is still running.
    if (n == s && correct_count() == kFuses) won();
}

void level_12::puzzle_touches_ended(const std::vector<engine::Touch*>& touches) {
    engine::Touch* t = drag_touch(touches);
    if (selected_ == 0 || !t) return;
    drag_finger_ = -1;
    if (lifted_from_ != 0) {
        // A tap on a seated fuse.
        send_home(selected_);
        selected_ = 0;
        lifted_from_ = 0;
        return;
    }
    // The fuse seats where the finger lets it go: on the free socket under it, else it goes back.
    const int s = socket_under(convert_to_node_space(t->location()));
    if (s != 0 && !socket_taken(s)) {
        drop_on(selected_, s);
        return;
    }
    engine::Sprite* fuse = answer_fuse(selected_);
    fuse->set_local_z_order(selected_);
    glide(fuse, home_slot(order_.at(static_cast<std::size_t>(selected_ - 1))));
    set_touch_off();
    schedule_touch_on(kGlide);
    selected_ = 0;
}

void level_12::won() {
    if (helper_class* fx = effects()) fx->parti_full_main(kWinDelay);
    level_solved({kWinDelay, kWinDelay, kWinDelay, common_tree()});
}
