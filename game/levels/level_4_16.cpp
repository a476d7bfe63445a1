#include "game/levels/level_4_16.h"

#include <algorithm>
#include <cmath>

#include "engine/actions/action.h"
#include "game/effects/helper_class.h"
#include "game/levels/block_board.h"
#include "game/levels/level_registry.h"
#include "game/state/globals.h"

namespace {

constexpr const char* kUpright4 = "Phase_4_body_one.png";
constexpr const char* kLying4 = "Phase_4_body_two.png";
constexpr const char* kShort16Up = "Phase_16_body_1.png";
constexpr const char* kShort16Lying = "Phase_16_body_2.png";
constexpr const char* kLong16Lying = "Phase_16_body_3.png";
constexpr const char* kLong16Up = "Phase_16_body_4.png";

constexpr BlockSnap kNoSnap{};
// Both values are distances between block centres: ahead applies when the moving block was going
// towards larger coordinates, behind when it was going towards smaller ones.
constexpr BlockSnap snap(float ahead, float behind) {
    return {true, ahead, behind};
}

// Level 4: kind 0 upright (blocks 1 … 10), kind 1 lying (11 … 14); the tag is the block's number.
const BlockLevelData kLevel4{
    4,
    {{true, 84, {150, 142, 500, 507}}, {false, 84, {327, 327, 693, 693}}},
    {{snap(182, 182), snap(131, 131)}, {snap(131, 131), kNoSnap}},
    {
        {kUpright4, 0, 1, {284, 507}},
        {kUpright4, 0, 2, {376, 507}},
        {kUpright4, 0, 3, {646, 507}},
        {kUpright4, 0, 4, {739, 507}},
        {kUpright4, 0, 5, {461, 325}},
        {kUpright4, 0, 6, {554, 325}},
        {kUpright4, 0, 7, {462, 143}},
        {kUpright4, 0, 8, {554, 143}},
        {kUpright4, 0, 9, {374, 324}},
        {kUpright4, 0, 10, {284, 324}},
        {kLying4, 1, 11, {511, 553}},
        {kLying4, 1, 12, {511, 461}},
        {kLying4, 1, 13, {691, 370}},
        {kLying4, 1, 14, {691, 282}},
    },
    13,
    "Phase_4_ans_body_orange.png",
    {512, 324},
    {329, 370},
    {329, 370},
    {249, 336, 50, 30},
    0.75f,
    0.2f,
    0.35f,
    0.25f,
};

// Level 16: kind 0 short upright (blocks 1 … 4), 1 short lying (5 … 7), 2 long lying (8 … 10),
// 3 long upright (11, 12); uprights carry tag 10 and lying blocks tag 20.
const BlockLevelData kLevel16{
    16,
    {{true, 84, {150, 142, 500, 507}},
     {false, 84, {343, 345, 712, 710}},
     {false, 131, {390, 392, 667, 664}},
     {true, 131, {185, 188, 465, 463}}},
    {{snap(181, 182), snap(131, 132), snap(131, 132), kNoSnap},
     {snap(137, 137), kNoSnap, kNoSnap, snap(137, 137)},
     {snap(182, 182), kNoSnap, kNoSnap, kNoSnap},
     {kNoSnap, snap(182, 182), snap(182, 182), kNoSnap}},
    {
        {kShort16Up, 0, 10, {300, 511}},
        {kShort16Up, 0, 10, {300, 329}},
        {kShort16Up, 0, 10, {756, 326}},
        {kShort16Up, 0, 10, {574, 142}},
        {kShort16Lying, 1, 20, {711, 463}},
        {kShort16Lying, 1, 20, {621, 372}},
        {kShort16Lying, 1, 20, {528, 283}},
        {kLong16Lying, 2, 20, {667, 555}},
        {kLong16Lying, 2, 20, {391, 96}},
        {kLong16Lying, 2, 20, {391, 191}},
        {kLong16Up, 3, 10, {392, 464}},
        {kLong16Up, 3, 10, {484, 464}},
    },
    6,
    "Phase_16_ans_body_orange.png",
    {529, 326},
    {347, 373},
    {347, 373},
    {225, 332, 65, 65},
    0.5f,
    0.3f,
    0.5f,
    0.0f,
};

}  // namespace

level_4::level_4() : level_4(kLevel4) {}
MINDLOFT_REGISTER_LEVEL(level_4)

level_4::level_4(const BlockLevelData& data) : LevelFrame(data.level), data_(data) {}

// Blocks are counted from 1, so 0, which stands for no block in selected_ and obstacle_, makes
// at() throw here.
const BlockKind& level_4::kind_of(int i) const {
    const int kind = data_.blocks.at(static_cast<std::size_t>(i - 1)).kind;
    return data_.kinds.at(static_cast<std::size_t>(kind));
}

float level_4::along(int i) const {
    const engine::Vec2 p = block(i)->position();
    return is_upright(i) ? p.y : p.x;
}

// Changes the coordinate that along() reads and keeps the other one, so a block can't leave its
// row or column.
void level_4::set_along(int i, float value) {
    engine::Sprite* b = block(i);
    const engine::Vec2 p = b->position();
    b->set_position(is_upright(i) ? engine::Vec2{p.x, value} : engine::Vec2{value, p.y});
}

bool level_4::build_puzzle() {
    frame_ = placed(kFramePicture, data_.frame_at);
    add_child(frame_, 0);

    probe_ = placed(kProbePicture, kProbeStart);
    probe_->set_scale(kProbeScale);
    // Hidden, yet still in use: slide() reads the probe's bounding box, so its picture and scale
    // decide how much space is sensed.
    probe_->set_visible(false);
    add_child(probe_, kProbeZ);

    silhouette_ = placed(kSilhouettePicture, data_.silhouette_at);
    add_child(silhouette_, kSilhouetteZ);

    blocks_.clear();
    for (const BlockStart& start : data_.blocks) {
        auto b = placed(start.picture, start.at);
        add_child(b, kBlockZ, start.tag);
        blocks_.push_back(b);
    }
    // Works on blocks_, so it has to follow the loop that fills it; the texture replaces the plain
    // picture named in the table.
    orange_block()->set_texture(data_.orange_picture);
    selected_ = 0;
    obstacle_ = 0;
    previous_ = {};
    return true;
}

// The background's opacity is the solved flag, set in won(). Without a background the level counts
// as unsolved.
bool level_4::is_solved() const {
    return common_background() && common_background()->opacity() == kMarked;
}

std::optional<LevelFrame::FirstMove> level_4::first_move() const {
    const auto board = blocks::read_block_board(*this);
    const auto plan = board ? blocks::plan_block_moves(*board) : std::nullopt;
    if (!plan || plan->empty()) return std::nullopt;
    const blocks::BlockMove move = plan->front();
    const blocks::SeenBlock& b = board->blocks.at(static_cast<std::size_t>(move.block));
    const engine::Vec2 from = b.sprite->position();
    engine::Vec2 to = from;
    (b.upright ? to.y : to.x) = board->slot_centre(b.upright, b.length, move.slot);
    return FirstMove{from, to};
}

const engine::Touch* level_4::dragging_touch(const std::vector<engine::Touch*>& touches) const {
    for (const engine::Touch* t : touches) {
        if (t->id() == finger_) return t;
    }
    return nullptr;
}

void level_4::puzzle_touches_began(const std::vector<engine::Touch*>& touches) {
    // While one finger drags a block, another finger takes none.
    if (selected_ != 0 || touches.empty()) return;
    const engine::Vec2 p = first_touch_in_layer(touches);
    begin_ = p;
    const bool unsolved = common_background() && common_background()->opacity() == 255;
    for (int k = 1; k <= block_count(); ++k) {
        engine::Sprite* b = block(k);
        if (!unsolved || !b->bounding_box().contains(p)) continue;
        helper_class::Tap_sound();
        selected_ = k;
        finger_ = touches.front()->id();
        grab_along_ = along(k);
        const float lead = kind_of(k).lead;
        const engine::Vec2 at = b->position();
        if (is_upright(k)) {
            probe_->set_position(at.x, p.y > previous_.y ? at.y + lead : at.y - lead);
        } else {
            probe_->set_position(p.x > previous_.x ? at.x + lead : at.x - lead, at.y);
        }
    }
    previous_ = p;
}

void level_4::puzzle_touches_moved(const std::vector<engine::Touch*>& touches) {
    const int s = selected_;
    // Only the finger that took the block moves it.
    const engine::Touch* finger = s != 0 ? dragging_touch(touches) : nullptr;
    if (s != 0 && !finger) return;
    const engine::Vec2 p =
        finger ? convert_to_node_space(finger->location()) : first_touch_in_layer(touches);
    current_ = p;
    if (s != 0) {
        // The block keeps the place where the finger took it, moves only along its own axis
        // and stays on the board, whatever the finger does sideways or past the edge.
        const BlockClamp& clamp = kind_of(s).clamp;
        const float here = along(s);
        const float moved = is_upright(s) ? p.y - begin_.y : p.x - begin_.x;
        const float target = std::clamp(grab_along_ + moved, std::min(clamp.low_to, here),
                                        std::max(clamp.high_to, here));
        if (target != here) {
            if (const int j = slide(s, target)) {
                hit(s, j, target > here);
                return;
            }
            if (orange_block()->bounding_box().intersects(data_.exit_zone)) won();
        }
    }
    previous_ = p;
}

void level_4::puzzle_touches_ended(const std::vector<engine::Touch*>& touches) {
    if (selected_ == 0 || !dragging_touch(touches)) return;
    settle(selected_);
    selected_ = 0;
}

void level_4::settle(int i) {
    // Its cells lie a whole number of cells from where it started.
    const BlockStart& start = data_.blocks.at(static_cast<std::size_t>(i - 1));
    const float first = is_upright(i) ? start.at.y : start.at.x;
    const float here = along(i);
    const float cells = (here - first) / kLaneWidth;
    const float nearer = first + std::round(cells) * kLaneWidth;
    const float other =
        first + (std::round(cells) == std::floor(cells) ? std::ceil(cells) : std::floor(cells)) *
                    kLaneWidth;
    const BlockClamp& c = kind_of(i).clamp;
    for (const float cell : {nearer, other}) {
        // The end cells lie a unit or two beyond where the board keeps a block.
        const float place = std::clamp(cell, std::min(c.low_to, first), std::max(c.high_to, first));
        if (slide(i, place) == 0) break;
        set_along(i, here);  // where it was is free
    }
    probe_->set_position(off_screen_spot());
    if (i == data_.orange && !result() &&
        orange_block()->bounding_box().intersects(data_.exit_zone)) {
        won();
    }
}

engine::Rect level_4::solid_box(int i, float at) const {
    // The picture's transparent rim is left out: there neighbours may meet without touching.
    const engine::Rect box = block(i)->bounding_box();
    const float shift = at - along(i);
    const bool upright = is_upright(i);
    return {box.min_x() + kRimMargin + (upright ? 0 : shift),
            box.min_y() + kRimMargin + (upright ? shift : 0), box.size.width - 2 * kRimMargin,
            box.size.height - 2 * kRimMargin};
}

int level_4::first_in_the_way(int s, float at) const {
    const engine::Rect mine = solid_box(s, at);
    const bool upright = is_upright(s);
    const float lane = upright ? block(s)->position().x : block(s)->position().y;
    for (int j = 1; j <= block_count(); ++j) {
        if (j == s) continue;
        // A block sliding the same way is in the way only in the same lane: the lanes of
        // level 4's middle columns stand a little closer than a block is wide.
        if (is_upright(j) == upright) {
            const engine::Vec2 o = block(j)->position();
            if (std::abs((upright ? o.x : o.y) - lane) >= kLaneWidth / 2) continue;
        }
        const engine::Rect other = solid_box(j, along(j));
        // Edges that only meet are no overlap.
        if (mine.min_x() < other.max_x() && other.min_x() < mine.max_x() &&
            mine.min_y() < other.max_y() && other.min_y() < mine.max_y()) {
            return j;
        }
    }
    return 0;
}

int level_4::slide(int s, float target) {
    const bool upright = is_upright(s);
    const float lead = kind_of(s).lead;
    const engine::Vec2 start = block(s)->position();
    float at = upright ? start.y : start.x;
    const bool forward = target > at;
    while (at != target) {
        const float next =
            forward ? std::min(at + kDragStep, target) : std::max(at - kDragStep, target);
        const float tip = forward ? next + lead : next - lead;
        probe_->set_position(upright ? engine::Vec2{start.x, tip} : engine::Vec2{tip, start.y});
        // The whole block is swept, not only the line ahead of its middle: an obstacle that
        // covers only part of its width, off the cells, is found as well.
        if (const int j = first_in_the_way(s, next)) {
            // Right against it: the last free place and the contact lie within this step.
            const engine::Rect mine = solid_box(s, next), other = solid_box(j, along(j));
            const float overlap =
                upright ? (forward ? mine.max_y() - other.min_y() : other.max_y() - mine.min_y())
                        : (forward ? mine.max_x() - other.min_x() : other.max_x() - mine.min_x());
            const float contact =
                forward ? std::max(at, next - overlap) : std::min(at, next + overlap);
            set_along(s, first_in_the_way(s, contact) ? at : contact);
            return j;
        }
        at = next;
    }
    set_along(s, target);
    return 0;
}

void level_4::hit(int s, int j, bool forward) {
    selected_ = 0;
    obstacle_ = j;
    probe_->set_position(off_screen_spot());
    const auto kind = [this](int i) {
        return static_cast<std::size_t>(data_.blocks.at(static_cast<std::size_t>(i - 1)).kind);
    };
    const BlockSnap& rule = data_.snaps.at(kind(s)).at(kind(j));
    if (rule.moves) {
        // The snap sets the block in its cell next to the obstacle; where the obstacle is off
        // its cells that place may hold another block or part of this one, and the block then
        // stays against the obstacle where it met it.
        const engine::Vec2 o = block(j)->position();
        const float other = is_upright(s) ? o.y : o.x;
        const float snapped = forward ? other - rule.ahead : other + rule.behind;
        const BlockClamp& c = kind_of(s).clamp;
        if (snapped >= std::min(c.low_to, along(s)) && snapped <= std::max(c.high_to, along(s)) &&
            !first_in_the_way(s, snapped)) {
            set_along(s, snapped);
        }
    }
    settle(s);
    if (!is_upright(s) && data_.lying_hit_pause > 0) {
        set_touch_off();
        schedule_touch_on(data_.lying_hit_pause);
    }
}

// Corrects each block on its axis, dragged or not, including one that hit() has put past a limit.
// Limit and destination are separate values; for level 4's lying blocks they coincide, so 325
// becomes 327 and 695 becomes 693.
void level_4::update(float) {
    for (int i = 1; i <= block_count(); ++i) {
        const BlockClamp& c = kind_of(i).clamp;
        const float v = along(i);
        if (v < c.low_below) {
            set_along(i, c.low_to);
        } else if (v > c.high_above) {
            set_along(i, c.high_to);
        }
    }
}

void level_4::won() {
    engine::Sprite* orange = orange_block();
    orange->stop_all_actions();
    orange->run_action(engine::MoveTo::create(kWinGlide, data_.won_at));
    silhouette_->stop_all_actions();
    silhouette_->run_action(engine::seq({engine::DelayTime::create(kSilhouetteVanish),
                                         engine::MoveTo::create(0, off_screen_spot())}));
    if (helper_class* fx = effects()) fx->parti_full_main(0.5f);
    level_solved({data_.touch_on_delay, data_.popup_delay, data_.praise_delay, common_tree()});
    common_background()->set_opacity(kMarked);
    selected_ = 0;
}

// The pieces, limits and delays come from the row; movement and the win test are level_4's.
level_16::level_16() : level_4(kLevel16) {}
MINDLOFT_REGISTER_LEVEL(level_16)
