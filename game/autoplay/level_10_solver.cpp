#include "game/autoplay/level_10_solver.h"

#include <cmath>
#include <optional>
#include <vector>

#include "engine/scene/sprite.h"
#include "game/levels/level_frame.h"

namespace autoplay {

namespace {

constexpr const char* kBoxPrefix = "Phase_10_box_";
// Where a finger over each bin lets a box fall straight in (layer x), and how high it travels.
constexpr std::array<float, 3> kBinMiddle{300.5f, 510.5f, 723.0f};
constexpr float kCarryHeight = 300;
constexpr int kTravelPoints = 16;
// A box that moved less than this since the last look is at rest.
constexpr float kStill = 0.05f;
// Boxes below this height (layer) are down in a bin, under the lips.
constexpr float kInBin = 250;

int bin_of(engine::Vec2 at) {
    if (at.x < (kBinMiddle[0] + kBinMiddle[1]) / 2) return 1;
    if (at.x < (kBinMiddle[1] + kBinMiddle[2]) / 2) return 2;
    return 3;
}

struct Move {
    int box;  // 1 … 4 (1 is the biggest: it goes at the bottom)
    int from, to;
};

// The next move of the tower solution that brings boxes 1 … n onto bin `to`, given where each
// box stands now: the biggest box not yet there needs the smaller ones out of its way first.
std::optional<Move> next_move(const std::array<int, 5>& bin, int n, int to) {
    if (n == 0) return std::nullopt;
    // Box n is the smallest of boxes 1 … n; the biggest of them is box 1.
    const int biggest = 5 - n;
    if (bin[std::size_t(biggest)] == to) return next_move(bin, n - 1, to);
    const int from = bin[std::size_t(biggest)];
    const int other = 6 - from - to;
    if (auto m = next_move(bin, n - 1, other)) return m;
    return Move{biggest, from, to};
}

}  // namespace

StackSolver::StackSolver(int) {}

void StackSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    std::array<const engine::Sprite*, 5> boxes{};
    for (const auto& child : level.children()) {
        const auto* sprite = dynamic_cast<const engine::Sprite*>(child.get());
        if (!sprite) continue;
        const int n = picture_number(sprite->picture(), kBoxPrefix);
        if (n >= 1 && n <= 4) boxes.at(std::size_t(n)) = sprite;
    }
    // Until all four are in and down in the bins, look again next step; each box counts how
    // long it has stayed put.
    bool down = true;
    for (int n = 1; n <= 4; ++n) {
        const engine::Sprite* b = boxes.at(std::size_t(n));
        if (!b) {
            wait(1);
            return;
        }
        const engine::Vec2 at = b->position();
        engine::Vec2& was = last_.at(std::size_t(n - 1));
        const bool still = std::abs(at.x - was.x) <= kStill && std::abs(at.y - was.y) <= kStill;
        int& rest = resting_.at(std::size_t(n - 1));
        rest = still ? rest + 1 : 0;
        was = at;
        down = down && at.y < kInBin;
    }
    if (!down) {
        wait(1);
        return;
    }

    std::array<int, 5> bin{};
    for (int n = 1; n <= 4; ++n) {
        bin.at(std::size_t(n)) = bin_of(boxes.at(std::size_t(n))->position());
    }
    const std::optional<Move> move = next_move(bin, 4, 3);
    if (!move) return;  // all on the right bin: the level sees the win
    // The box to lift must be at rest; the one dropped last may still bounce in its bin.
    if (resting_.at(std::size_t(move->box - 1)) < kRestSteps) {
        wait(1);
        return;
    }

    const engine::Vec2 box = boxes.at(std::size_t(move->box))->position();
    const float to_x = kBinMiddle.at(std::size_t(move->to - 1));
    std::vector<engine::Vec2> path(kHoldSteps, level.convert_to_world_space(box));
    for (int i = 1; i <= kTravelPoints; ++i) {
        const float t = float(i) / kTravelPoints;
        const engine::Vec2 at{box.x + (to_x - box.x) * t,
                              box.y + (kCarryHeight - box.y) * std::min(1.0f, 2 * t)};
        path.push_back(level.convert_to_world_space(at));
    }
    for (int i = 0; i < kSettleSteps; ++i) path.push_back(path.back());
    drag(path);
}

MINDLOFT_REGISTER_SOLVER(level_10, StackSolver)

}  // namespace autoplay
