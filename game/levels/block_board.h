#pragma once
// The sliding-block board (levels 4 and 16) as its pictures show it, and the shortest way home for
// the orange block found by a breadth-first search over block positions. The level's hint and
// the built-in player both read the board and plan from here.

#include <optional>
#include <vector>

#include "engine/scene/node.h"

namespace blocks {

/// One block on the board: the lane it slides in (a column for an upright block, a row for a
/// lying one, counted from the left and from the bottom), its length in cells and the first
/// cell it covers in its lane (its slot).
struct SeenBlock {
    const engine::Node* sprite = nullptr;
    bool upright = false;
    bool orange = false;
    int lane = 0;
    int length = 2;
    int slot = 0;
};

/// The board: six by six cells around the board picture's centre.
struct SeenBoard {
    static constexpr int kCells = 6;
    static constexpr float kPitch = 91;
    engine::Vec2 centre;  // of the board picture, in the level layer
    std::vector<SeenBlock> blocks;

    /// Centre (on the block's axis, level layer) of a block of `length` cells at `slot`.
    float slot_centre(bool upright, int length, int slot) const;
    /// Index of the orange block in `blocks`, or -1.
    int orange() const;
};

/// Reads the board from the pictures of a block level's layer, or none when it shows no board.
std::optional<SeenBoard> read_block_board(const engine::Node& layer);

struct BlockMove {
    int block;  // index into SeenBoard::blocks
    int slot;   // where it goes
};

/// The fewest block moves (one move slides one block any free distance along its lane) that
/// bring the orange block to the left end of its row; none when there is no way.
std::optional<std::vector<BlockMove>> plan_block_moves(const SeenBoard& board);

}  // namespace blocks
