#include "game/levels/block_board.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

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

namespace {

// States to numbers, in an open-addressed table: the search meets each state many times.
class StateIndex {
public:
    static constexpr std::uint32_t kNone = 0xffffffffu;
    std::uint32_t find(State s) const { return slots_[at(s)].number; }
    // The number of `s`, given the next free one when it had none; `added` says which.
    std::uint32_t add(State s, bool& added) {
        if (2 * (count_ + 1) > slots_.size()) grow();
        Slot& slot = slots_[at(s)];
        added = slot.number == kNone;
        if (added) slot = {s, count_++};
        return slot.number;
    }

private:
    struct Slot {
        State state = 0;
        std::uint32_t number = kNone;
    };
    std::size_t at(State s) const {
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = static_cast<std::size_t>((s * 0x9E3779B97F4A7C15ULL) >> 20) & mask;
        while (slots_[i].number != kNone && slots_[i].state != s) i = (i + 1) & mask;
        return i;
    }
    void grow() {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.number != kNone) slots_[at(slot.state)] = slot;
        }
    }
    std::vector<Slot> slots_ = std::vector<Slot>(4096);
    std::uint32_t count_ = 0;
};

// Every state a board can reach and the moves between them, in the order the search tries
// them. The player plans again after each of its moves on the same board: the moves are worked
// out once per board and each plan only walks them.
struct MoveGraph {
    std::vector<std::array<int, 3>> shape;  // per block: upright, lane, length
    int orange = -1;
    std::vector<State> states;
    StateIndex index;
    std::vector<std::uint32_t> first;  // the moves of state k are first[k] to first[k + 1]
    std::vector<std::uint32_t> to;
    std::vector<BlockMove> moves;
};

std::vector<std::array<int, 3>> shape_of(const SeenBoard& board) {
    std::vector<std::array<int, 3>> shape;
    for (const SeenBlock& b : board.blocks) shape.push_back({b.upright ? 1 : 0, b.lane, b.length});
    return shape;
}

// The states reachable from `start`, each with its moves: for each block in turn, towards the
// start of its lane and then towards the end, one cell further each time.
void build_graph(MoveGraph& graph, const SeenBoard& board, State start) {
    graph = MoveGraph{};
    graph.shape = shape_of(board);
    graph.orange = board.orange();
    bool added = false;
    graph.index.add(start, added);
    graph.states.push_back(start);
    graph.first.push_back(0);
    for (std::size_t k = 0; k < graph.states.size(); ++k) {
        const State state = graph.states[k];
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
                    const std::uint32_t n = graph.index.add(next, added);
                    if (added) graph.states.push_back(next);
                    graph.to.push_back(n);
                    graph.moves.push_back({static_cast<int>(i), slot});
                }
            }
        }
        graph.first.push_back(static_cast<std::uint32_t>(graph.to.size()));
    }
}

}  // namespace

std::optional<std::vector<BlockMove>> plan_block_moves(const SeenBoard& board) {
    const int orange = board.orange();
    if (orange < 0 || board.blocks.size() > kMaxBlocks) return std::nullopt;
    State start = 0;
    for (std::size_t i = 0; i < board.blocks.size(); ++i) {
        start = with_slot(start, i, board.blocks[i].slot);
    }
    static MoveGraph graph;
    std::uint32_t from = StateIndex::kNone;
    if (graph.orange == orange && graph.shape == shape_of(board)) from = graph.index.find(start);
    if (from == StateIndex::kNone) {
        build_graph(graph, board, start);
        from = 0;
    }
    // Breadth first from the start: the first state met with the orange block at the exit, by
    // the way it was first reached.
    constexpr std::uint32_t kUnseen = StateIndex::kNone;
    std::vector<std::uint32_t> came(graph.states.size(), kUnseen);
    std::vector<std::uint32_t> by(graph.states.size());  // the move that reached each state
    std::vector<std::uint32_t> queue{from};
    queue.reserve(graph.states.size());
    came[from] = from;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t k = queue[head];
        if (slot_of(graph.states[k], static_cast<std::size_t>(orange)) == 0) {
            std::vector<BlockMove> moves;
            for (std::uint32_t s = k; s != from; s = came[s]) {
                moves.insert(moves.begin(), graph.moves[by[s]]);
            }
            return moves;
        }
        for (std::uint32_t e = graph.first[k]; e < graph.first[k + 1]; ++e) {
            const std::uint32_t n = graph.to[e];
            if (came[n] != kUnseen) continue;
            came[n] = k;
            by[n] = e;
            queue.push_back(n);
        }
    }
    return std::nullopt;
}

}  // namespace blocks
