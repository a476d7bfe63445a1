/*
 * Plans taps for the sliding picture with an iterative deepening search and plays them one at a
 * time. decide() reads the grid from the resting sprites, adds the tiles now at home to counted_,
 * and asks plan_tile_taps() for a whole run of taps. It uses just the first tap and plans again
 * from what it sees after the slide, so an ignored tap does no harm to the plan.
 */
#include "game/autoplay/level_11_solver.h"

#include <cstdlib>
#include <limits>

#include "engine/scene/sprite.h"
#include "game/levels/level_11.h"

namespace autoplay {

namespace {

// One bit per tile, with tile 1 in bit 0; eight tiles give 255.
constexpr unsigned kAllCounted = (1u << level_11::kTiles) - 1;
constexpr int kFound = -1;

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

// Every tile still to count needs at least its distance home in slides of its own, and each
// slide moves one tile: the sum never overestimates.
int still_needed(const TileGrid& grid, unsigned counted) {
    int h = 0;
    for (int c = 1; c <= 9; ++c) {
        const int t = grid[static_cast<std::size_t>(c)];
        // Tile 8 in cell 1 adds 3: two rows down and one column across. A tile already counted
        // adds nothing, wherever it stands now.
        if (t != 0 && !(counted & (1u << (t - 1)))) h += distance(c, t);
    }
    return h;
}

// One position, changed in place by run() and restored after each failed branch. On success
// nothing is undone, so path still holds the taps that led there.
struct Search {
    TileGrid grid;
    unsigned counted;
    int empty;
    std::vector<int> path;

    // Depth-first search within `bound` slides; returns kFound or the smallest bound exceeded.
    int run(int g, int bound, int came_from) {
        const int h = still_needed(grid, counted);
        if (g + h > bound) return g + h;
        if (counted == kAllCounted) return kFound;
        int least = std::numeric_limits<int>::max();
        for (int from : kBeside[static_cast<std::size_t>(empty)]) {
            if (from == 0) continue;
            const int t = grid[static_cast<std::size_t>(from)];
            const unsigned before = counted;
            // The tile is about to slide into the empty cell, so it counts when that cell's number
            // is its own.
            const bool counts = empty == t;
            // Sliding straight back only pays when the slide counted a tile.
            if (from == came_from && !counts) continue;
            grid[static_cast<std::size_t>(empty)] = t;
            grid[static_cast<std::size_t>(from)] = 0;
            const int was_empty = empty;
            empty = from;
            if (counts) counted |= 1u << (t - 1);
            path.push_back(from);
            // No cell is numbered 0, so passing 0 lets the next slide go straight back after a
            // tile has come home. Otherwise was_empty, where the tile now lies, is barred.
            const int r = run(g + 1, bound, counts ? 0 : was_empty);
            if (r == kFound) return kFound;
            if (r < least) least = r;
            path.pop_back();
            counted = before;
            empty = was_empty;
            grid[static_cast<std::size_t>(from)] = t;
            grid[static_cast<std::size_t>(was_empty)] = 0;
        }
        return least;
    }
};

}  // namespace

std::vector<int> plan_tile_taps(const TileGrid& grid, unsigned counted) {
    Search s{grid, counted & kAllCounted, 0, {}};
    for (int c = 1; c <= 9; ++c) {
        const int t = grid[static_cast<std::size_t>(c)];
        if (t == 0) s.empty = c;
        // Tiles that start at home count without a slide.
        if (t != 0 && t == c) s.counted |= 1u << (t - 1);
    }
    if (s.empty == 0 || s.counted == kAllCounted) return {};
    // The bound starts at the estimate and grows to the smallest total that went over it. No
    // shorter run can be skipped that way, so the first one found is the shortest.
    int bound = still_needed(s.grid, s.counted);
    for (;;) {
        const int r = s.run(0, bound, 0);
        if (r == kFound) return s.path;
        if (r == std::numeric_limits<int>::max()) return {};
        bound = r;
    }
}

SlidingTileSolver::SlidingTileSolver(int) {}

void SlidingTileSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    // Where each tile rests; a tile between two cells is still sliding.
    TileGrid grid{};
    std::array<engine::Sprite*, 10> at_cell{};
    int seen = 0;
    for (const auto& child : level.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (!sprite || !sprite->is_visible()) continue;
        const int t = picture_number(sprite->picture(), "Phase_11_mian_");
        if (t < 1 || t > level_11::kTiles) continue;
        int c = 1;
        while (c <= 9 && !(sprite->position() == level_11::cell(c))) ++c;
        // A position that matches no cell exactly means a slide is under way, and the grid cannot
        // be read yet.
        if (c > 9) {
            wait(2);
            return;
        }
        grid[static_cast<std::size_t>(c)] = t;
        at_cell[static_cast<std::size_t>(c)] = sprite;
        ++seen;
    }
    // Queues nothing, so the next step looks again.
    if (seen != level_11::kTiles) return;
    for (int c = 1; c <= 9; ++c) {
        // counted_ is kept between calls because a counted tile may have to leave its cell to let
        // others through.
        if (grid[static_cast<std::size_t>(c)] == c) counted_ |= 1u << (c - 1);
    }
    const std::vector<int> plan = plan_tile_taps(grid, counted_);
    if (plan.empty()) {
        wait(10);
        return;
    }
    // The plan's first cell lies beside the empty one, so it holds a tile to tap.
    tap(screen_centre(*at_cell[static_cast<std::size_t>(plan.front())]));
    wait(kAfterTap);
}

MINDLOFT_REGISTER_SOLVER(level_11, SlidingTileSolver)

}  // namespace autoplay
