#include "game/levels/block_board.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

#include "engine/scene/sprite.h"

namespace blocks {

namespace {

constexpr const char* kBoardPicture = "Phase_4_frame.png";

bool starts_with(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

bool is_block_picture(const std::string& picture) {
    return starts_with(picture, "Phase_4_body_") || starts_with(picture, "Phase_16_body_") ||
           picture.find("_ans_body_orange") != std::string::npos;
}

// The nearest of `count` positions from `first` in steps of one pitch.
int nearest(float value, float first, int count) {
    const int k = static_cast<int>(std::lround((value - first) / SeenBoard::kPitch));
    return std::clamp(k, 0, count - 1);
}

// One slot per block, three bits each (a slot is 0 to 5): a whole board in one word, so the
// search hashes and copies words, not strings.
using State = std::uint64_t;
constexpr int kSlotBits = 3;
constexpr std::size_t kMaxBlocks = 64 / kSlotBits;
static_assert(SeenBoard::kCells <= (1 << kSlotBits));

int slot_of(State state, std::size_t block) {
    return static_cast<int>((state >> (kSlotBits * block)) & ((State{1} << kSlotBits) - 1));
}

State with_slot(State state, std::size_t block, int slot) {
    const State mask = ((State{1} << kSlotBits) - 1) << (kSlotBits * block);
    return (state & ~mask) | (static_cast<State>(slot) << (kSlotBits * block));
}
using Cells = std::array<int, static_cast<std::size_t>(SeenBoard::kCells) * SeenBoard::kCells>;

std::size_t cell_index(int col, int row) {
    return static_cast<std::size_t>(row) * SeenBoard::kCells + static_cast<std::size_t>(col);
}

// Which block covers each cell of the board in a state; -1 where none does.
Cells cells_of(const SeenBoard& board, const State& state) {
    Cells cells;
    cells.fill(-1);
    for (std::size_t i = 0; i < board.blocks.size(); ++i) {
        const SeenBlock& b = board.blocks[i];
        for (int k = 0; k < b.length; ++k) {
            const int along = slot_of(state, i) + k;
            const int col = b.upright ? b.lane : along;
            const int row = b.upright ? along : b.lane;
            cells[cell_index(col, row)] = static_cast<int>(i);
        }
    }
    return cells;
}

}  // namespace

float SeenBoard::slot_centre(bool upright, int length, int slot) const {
    const float middle = static_cast<float>(slot) + static_cast<float>(length - 1) / 2.0f;
    return (upright ? centre.y : centre.x) + (middle - (kCells - 1) / 2.0f) * kPitch;
}

int SeenBoard::orange() const {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].orange) return static_cast<int>(i);
    }
    return -1;
}

std::optional<SeenBoard> read_block_board(const engine::Node& layer) {
    SeenBoard board;
    bool has_board = false;
    for (const auto& child : layer.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (sprite && sprite->picture() == kBoardPicture) {
            board.centre = sprite->position();
            has_board = true;
        }
    }
    if (!has_board) return std::nullopt;
    const float first = -(SeenBoard::kCells - 1) / 2.0f * SeenBoard::kPitch;
    for (const auto& child : layer.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (!sprite || !sprite->is_visible() || !is_block_picture(sprite->picture())) continue;
        const engine::Rect box = sprite->bounding_box();
        SeenBlock b;
        b.sprite = sprite;
        b.upright = box.size.height > box.size.width;
        b.orange = sprite->picture().find("orange") != std::string::npos;
        const float length = b.upright ? box.size.height : box.size.width;
        b.length = std::max(1, static_cast<int>(std::lround(length / SeenBoard::kPitch)));
        const engine::Vec2 at = sprite->position();
        b.lane = b.upright ? nearest(at.x, board.centre.x + first, SeenBoard::kCells)
                           : nearest(at.y, board.centre.y + first, SeenBoard::kCells);
        const float lane_first = board.slot_centre(b.upright, b.length, 0);
        b.slot = nearest(b.upright ? at.y : at.x, lane_first, SeenBoard::kCells - b.length + 1);
        board.blocks.push_back(b);
    }
    return board;
}

std::optional<std::vector<BlockMove>> plan_block_moves(const SeenBoard& board) {
    const int orange = board.orange();
    if (orange < 0 || board.blocks.size() > kMaxBlocks) return std::nullopt;
    State start = 0;
    for (std::size_t i = 0; i < board.blocks.size(); ++i) {
        start = with_slot(start, i, board.blocks[i].slot);
    }
    struct Came {
        State from;
        BlockMove move;
    };
    std::unordered_map<State, Came> came{{start, {State{}, {-1, -1}}}};
    came.reserve(4096);
    std::deque<State> queue{start};
    while (!queue.empty()) {
        const State state = queue.front();
        queue.pop_front();
        if (slot_of(state, static_cast<std::size_t>(orange)) == 0) {
            std::vector<BlockMove> moves;
            for (State s = state; s != start;) {
                const Came& c = came.at(s);
                moves.insert(moves.begin(), c.move);
                s = c.from;
            }
            return moves;
        }
        const auto cells = cells_of(board, state);
        for (std::size_t i = 0; i < board.blocks.size(); ++i) {
            const SeenBlock& b = board.blocks[i];
            for (const int dir : {-1, 1}) {
                // The cell a block moving by one enters: just past its end in that direction.
                for (int slot = slot_of(state, i) + dir;
                     slot >= 0 && slot + b.length <= SeenBoard::kCells;
                     slot += dir) {
                    const int entered = dir > 0 ? slot + b.length - 1 : slot;
                    const int col = b.upright ? b.lane : entered;
                    const int row = b.upright ? entered : b.lane;
                    if (cells[cell_index(col, row)] >= 0) break;
                    const State next = with_slot(state, i, slot);
                    if (came.emplace(next, Came{state, {static_cast<int>(i), slot}}).second) {
                        queue.push_back(next);
                    }
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace blocks
