/*
 * Runs a sliding-tile board of eight shuffled tiles and a hidden ninth sprite that marks the gap.
 * A tap slides a tile only if its box overlaps both the marker and one of the four hidden probes
 * around it. Tile and marker then swap places, and a timer re-centres the probes while touch is
 * off. Separately, the per-frame update holds the tiles inside the grid, counts each one the first
 * time it sits on its own cell, and ends the level when the count reaches eight.
 */
#include "game/levels/level_11.h"

#include "engine/services/settings_store.h"
#include "game/effects/design_scale.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_registry.h"

namespace {

constexpr const char* kBoard = "Phase_2_frame.png";
constexpr engine::Vec2 kBoardAt{512, 354};
constexpr const char* kTileFormat = "Phase_11_mian_%d.png";
constexpr const char* kMarkerPicture = "Phase_11_mian_9.png";
constexpr const char* kOpenOnceKey = "Level_11_open_only_once";
constexpr const char* kOpenKey = "Level_11_open";
constexpr const char* kChangeDummyKey = "change_dummy_pos";
constexpr float kCellX[] = {350, 505, 660};
constexpr float kCellY[] = {529, 371, 215};
// Tiles are held inside the grid every frame.
constexpr float kMaxX = 671, kMaxXTo = 670, kMinX = 350;
constexpr float kMaxY = 530, kMaxYTo = 529, kMinY = 214, kMinYTo = 215;
constexpr float kWinPopupDelay = 0.5f;
constexpr float kPraiseDelay = 0.2f;
constexpr float kFullBurstDelay = 0.5f;

}  // namespace

MINDLOFT_REGISTER_LEVEL(level_11)

level_11::level_11() : LevelFrame(11) {}

// Cell 6, for example: (6 - 1) % 3 = 2 gives x 660 and (6 - 1) / 3 = 1 gives y 371, before
// scaling.
engine::Vec2 level_11::cell(int n) {
    return design_point(kCellX[(n - 1) % 3], kCellY[(n - 1) / 3]);
}

bool level_11::build_puzzle() {
    if (!common_background()) return false;
    open_once();
    board_ = placed(kBoard, design_point(kBoardAt.x, kBoardAt.y));
    board_->set_scale(1.0f);
    add_child(board_);

    order_.clear();
    Rendom_generated(order_, kTiles);
    tiles_.clear();
    // The ninth pass makes the marker, which takes cell 9 and does not read order_. If order_[0]
    // is 5, tile 1 starts on cell 5.
    for (int i = 1; i <= kTiles + 1; ++i) {
        const bool is_marker = i == kTiles + 1;
        auto t = placed(numbered(kTileFormat, i),
                        cell(is_marker ? 9 : order_.at(static_cast<std::size_t>(i - 1))));
        if (is_marker) {
            t->set_visible(false);
            t->set_scale(1.0f);
        }
        add_child(t, i);
        tiles_.push_back(t);
    }
    probes_.clear();
    for (const engine::Vec2 offset : kProbeOffsets) {
        auto p = placed(kMarkerPicture, marker()->position() + offset);
        p->set_visible(false);
        p->set_scale(kProbeScale);
        add_child(p, kProbeZ);
        probes_.push_back(p);
    }
    counted_.fill(false);
    placed_count_ = 0;
    return true;
}

void level_11::open_once() {
    auto& store = engine::SettingsStore::instance();
    // Once the flag is stored, later builds leave kOpenKey alone, so a value it has been given
    // since is not set back to 1.
    if (store.get_int(kOpenOnceKey) != 0) return;
    store.set_int(kOpenOnceKey, 1);
    store.set_int(kOpenKey, 1);
    store.flush();
}

void level_11::puzzle_touches_began(const std::vector<engine::Touch*>& touches) {
    const engine::Vec2 p = first_touch_in_layer(touches);
    for (int i = 1; i <= kTiles; ++i) {
        const engine::Rect box = tile(i)->bounding_box();
        if (!box.contains(p) || !box.intersects(marker()->bounding_box())) continue;
        for (const auto& probe : probes_) {
            if (!box.intersects(probe->bounding_box())) continue;
            // One tap slides one tile: the marker has moved, and a second tile whose box also
            // holds the finger would slide onto the first.
            slide(i);
            return;
        }
    }
}

void level_11::slide(int i) {
    engine::Sprite* t = tile(i);
    // Read before the moves start, because the marker's target is the place the tile is leaving.
    const engine::Vec2 from = t->position();
    t->set_local_z_order(kSlideZ);
    t->stop_all_actions();
    t->run_action(engine::MoveTo::create(kSlideTime, marker()->position()));
    marker()->stop_all_actions();
    marker()->run_action(engine::MoveTo::create(kSlideTime, from));
    // The 0.3 s pause outlasts the 0.25 s slide, so the probes are centred on a marker that has
    // already arrived.
    schedule_once([this] { change_dummy_pos(); }, kSlidePause, kChangeDummyKey);
    set_touch_off();
    schedule_touch_on(kSlidePause);
}

void level_11::change_dummy_pos() {
    for (std::size_t k = 0; k < probes_.size(); ++k) {
        probes_[k]->stop_all_actions();
        probes_[k]->run_action(
            engine::MoveTo::create(0, marker()->position() + kProbeOffsets.at(k)));
    }
}

void level_11::set_touch_on() {
    LevelFrame::set_touch_on();
    for (std::size_t k = 0; k < tiles_.size(); ++k) {
        tiles_[k]->set_local_z_order(static_cast<int>(k) + 1);
    }
}

void level_11::update(float) {
    for (int i = 1; i <= kTiles; ++i) {
        engine::Sprite* t = tile(i);
        engine::Vec2 at = t->position();
        if (at.x >= kMaxX) at.x = kMaxXTo;
        if (at.x <= kMinX) at.x = kMinX;
        if (at.y >= kMaxY) at.y = kMaxYTo;
        if (at.y <= kMinY) at.y = kMinYTo;
        t->set_position(at);
        auto& seen = counted_.at(static_cast<std::size_t>(i - 1));
        // The flag stays set when the tile moves away, so a tile that comes back to its cell is
        // not counted twice.
        if (!seen && at == cell(i)) {
            seen = true;
            ++placed_count_;
        }
    }
    if (placed_count_ == kTiles) win();
}

void level_11::win() {
    // The count stays at eight from here on, so a further update would call win() again.
    unschedule_update();
    if (helper_class* fx = effects()) fx->parti_full_main(kFullBurstDelay);
    level_solved({kWinPopupDelay, kWinPopupDelay, kPraiseDelay, common_tree()});
}
