#include "game/levels/level_11.h"

#include <cstdlib>
#include <deque>
#include <limits>
#include <unordered_map>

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

using TileGrid = level_11::TileGrid;

int row_of(int c) {
    return (c - 1) / 3;
}
int column_of(int c) {
    return (c - 1) % 3;
}
int distance(int a, int b) {
    return std::abs(row_of(a) - row_of(b)) + std::abs(column_of(a) - column_of(b));
}

// Cells orthogonally beside each cell, 0 where there is none.
constexpr std::array<std::array<int, 4>, 10> kBeside{{
    {0, 0, 0, 0},
    {2, 4, 0, 0},
    {1, 3, 5, 0},
    {2, 6, 0, 0},
    {1, 5, 7, 0},
    {2, 4, 6, 8},
    {3, 5, 9, 0},
    {4, 8, 0, 0},
    {5, 7, 9, 0},
    {6, 8, 0, 0},
}};

constexpr TileGrid kWhole{0, 1, 2, 3, 4, 5, 6, 7, 8, 0};

int empty_cell(const TileGrid& g) {
    for (int c = 1; c <= 9; ++c) {
        if (g[static_cast<std::size_t>(c)] == 0) return c;
    }
    return 0;
}

// A grid as nine digits, for the search's tables.
int key_of(const TileGrid& g) {
    int k = 0;
    for (int c = 1; c <= 9; ++c) k = k * 10 + g[static_cast<std::size_t>(c)];
    return k;
}

// On a board three cells wide a slide never changes whether the tiles, read row by row, are in
// an even or odd number of wrong pairs; the whole picture has none.
bool can_be_whole(const TileGrid& g) {
    int wrong_pairs = 0;
    for (int a = 1; a <= 9; ++a) {
        for (int b = a + 1; b <= 9; ++b) {
            const int x = g[static_cast<std::size_t>(a)], y = g[static_cast<std::size_t>(b)];
            wrong_pairs += x != 0 && y != 0 && x > y;
        }
    }
    return wrong_pairs % 2 == 0;
}

// Each tile needs at least its distance home in slides of its own: never an overestimate.
int still_needed(const TileGrid& g) {
    int h = 0;
    for (int c = 1; c <= 9; ++c) {
        const int t = g[static_cast<std::size_t>(c)];
        if (t != 0) h += distance(c, t);
    }
    return h;
}

constexpr int kFound = -1;

// Depth-first search within `bound` slides (iterative deepening); kFound or the least bound
// exceeded.
int search(TileGrid& g, int empty, int spent, int bound, int came_from, std::vector<int>& path) {
    const int h = still_needed(g);
    if (spent + h > bound) return spent + h;
    if (h == 0) return kFound;
    int least = std::numeric_limits<int>::max();
    for (const int from : kBeside[static_cast<std::size_t>(empty)]) {
        if (from == 0 || from == came_from) continue;
        std::swap(g[static_cast<std::size_t>(empty)], g[static_cast<std::size_t>(from)]);
        path.push_back(from);
        const int r = search(g, from, spent + 1, bound, empty, path);
        if (r == kFound) return kFound;
        least = std::min(least, r);
        path.pop_back();
        std::swap(g[static_cast<std::size_t>(empty)], g[static_cast<std::size_t>(from)]);
    }
    return least;
}

// The cell a sprite rests on, 0 while it slides.
int resting_cell(const engine::Sprite& s) {
    for (int c = 1; c <= 9; ++c) {
        if (s.position() == level_11::cell(c)) return c;
    }
    return 0;
}

}  // namespace

std::optional<LevelFrame::FirstMove> level_11::first_move() const {
    TileGrid grid{};
    for (int t = 1; t <= kTiles; ++t) {
        const int c = resting_cell(*tile(t));
        if (c == 0) return std::nullopt;
        grid[static_cast<std::size_t>(c)] = t;
    }
    const auto plan = fewest_slides(grid);
    if (!plan || plan->empty()) return std::nullopt;
    return FirstMove{cell(plan->front()), std::nullopt};
}

std::optional<std::vector<int>> level_11::fewest_slides(const TileGrid& grid) {
    const int empty = empty_cell(grid);
    if (empty == 0 || !can_be_whole(grid)) return std::nullopt;
    TileGrid g = grid;
    std::vector<int> path;
    for (int bound = still_needed(g);;) {
        const int r = search(g, empty, 0, bound, 0, path);
        if (r == kFound) return path;
        bound = r;
    }
}

const std::vector<TileGrid>& level_11::start_arrangements() {
    static const std::vector<TileGrid> starts = [] {
        // Outwards from the whole picture, one slide at a time.
        std::vector<TileGrid> out;
        std::unordered_map<int, int> slides{{key_of(kWhole), 0}};
        std::deque<TileGrid> queue{kWhole};
        while (!queue.empty()) {
            TileGrid g = queue.front();
            queue.pop_front();
            const int n = slides.at(key_of(g));
            if (n >= kFewestSlides && empty_cell(g) == 9) out.push_back(g);
            if (n == kMostSlides) continue;
            const int empty = empty_cell(g);
            for (const int from : kBeside[static_cast<std::size_t>(empty)]) {
                if (from == 0) continue;
                TileGrid next = g;
                std::swap(next[static_cast<std::size_t>(empty)],
                          next[static_cast<std::size_t>(from)]);
                if (slides.emplace(key_of(next), n + 1).second) queue.push_back(next);
            }
        }
        return out;
    }();
    return starts;
}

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

    // The shuffle picks the start among those a child can slide back in the time.
    order_.clear();
    Rendom_generated(order_, kTiles);
    const std::vector<TileGrid>& starts = start_arrangements();
    std::size_t pick = 0;
    for (const int t : order_) pick = pick * kTiles + static_cast<std::size_t>(t - 1);
    const TileGrid& start = starts.at(pick % starts.size());
    start_.assign(kTiles, 0);
    for (int c = 1; c <= 9; ++c) {
        if (const int t = start[static_cast<std::size_t>(c)]) {
            start_[static_cast<std::size_t>(t - 1)] = c;
        }
    }
    tiles_.clear();
    for (int i = 1; i <= kTiles + 1; ++i) {
        const bool is_marker = i == kTiles + 1;
        auto t = placed(numbered(kTileFormat, i),
                        cell(is_marker ? 9 : start_.at(static_cast<std::size_t>(i - 1))));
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
    // Boxes of tiles that share only a corner with the empty cell touch too: a slide must be
    // between cells side by side, or the picture could never be whole again.
    const int empty = resting_cell(*marker());
    if (empty == 0) return;
    for (int i = 1; i <= kTiles; ++i) {
        const engine::Rect box = tile(i)->bounding_box();
        if (!box.contains(p) || !box.intersects(marker()->bounding_box())) continue;
        const int on = resting_cell(*tile(i));
        if (on == 0 || distance(on, empty) != 1) continue;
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
    }
    // A finished slide ends exactly on its cell.
    placed_count_ = 0;
    for (int i = 1; i <= kTiles; ++i) placed_count_ += tile(i)->position() == cell(i);
    if (placed_count_ == kTiles) win();
}

void level_11::win() {
    // The count stays at eight from here on, so a further update would call win() again.
    unschedule_update();
    if (helper_class* fx = effects()) fx->parti_full_main(kFullBurstDelay);
    level_solved({kWinPopupDelay, kWinPopupDelay, kPraiseDelay, common_tree()});
}
