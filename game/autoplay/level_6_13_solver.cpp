#include "game/autoplay/level_6_13_solver.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/sprite.h"
#include "game/levels/level_6_13.h"
#include "game/levels/level_frame.h"

namespace autoplay {

namespace {

constexpr const char* kLight = "Phase_6_light.png";
constexpr const char* kDark = "Phase_6_dark.png";
constexpr const char* kRed = "Phase_6_red.png";
constexpr const char* kFinished = "Phase_6_wrong.png";
constexpr const char* kArrow = "Phase_6_next.png";

void search(PathSearchBoard& board, int head, int covered, int remaining, std::vector<int>& slides,
            PathRun& best) {
    bool moved = false;
    for (int k = 0; k < 4 && !best.complete; ++k) {
        int n = PathSearchBoard::neighbour(head, k);
        if (n == -1 || !board.open[static_cast<std::size_t>(n)]) continue;
        moved = true;
        std::vector<int> entered;
        int at = head;
        while (n != -1 && board.open[static_cast<std::size_t>(n)]) {
            board.open[static_cast<std::size_t>(n)] = false;
            entered.push_back(n);
            at = n;
            n = PathSearchBoard::neighbour(at, k);
        }
        slides.push_back(k);
        const int gained = static_cast<int>(entered.size());
        search(board, at, covered + gained, remaining - gained, slides, best);
        slides.pop_back();
        for (int e : entered) board.open[static_cast<std::size_t>(e)] = true;
    }
    if (!moved && covered > best.covered) best = {slides, covered, remaining == 0};
}

int open_count(const PathSearchBoard& board) {
    return static_cast<int>(std::count(board.open.begin(), board.open.end(), true));
}

// A square of the board as it shows: its picture, where it is and whether it has shrunk away.
struct SeenCell {
    engine::Sprite* sprite = nullptr;
    engine::Sprite* arrow = nullptr;
};

// The squares of the board numbered by where they stand: columns from the left, rows from the
// bottom, seven to a row. Empty unless all 35 are there.
std::array<SeenCell, PathSearchBoard::kCells + 1> read_board(LevelFrame& level, bool& complete) {
    std::vector<engine::Sprite*> squares;
    for (const auto& child : level.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (!sprite) continue;
        const std::string& p = sprite->picture();
        if (p == kLight || p == kDark || p == kRed || p == kFinished) squares.push_back(sprite);
    }
    std::array<SeenCell, PathSearchBoard::kCells + 1> cells{};
    complete = squares.size() == PathSearchBoard::kCells;
    if (!complete) return cells;
    std::stable_sort(squares.begin(), squares.end(), [](engine::Sprite* a, engine::Sprite* b) {
        const float ay = std::round(a->position().y), by = std::round(b->position().y);
        return ay != by ? ay < by : a->position().x < b->position().x;
    });
    for (std::size_t i = 0; i < squares.size(); ++i) {
        SeenCell& cell = cells.at(i + 1);
        cell.sprite = squares[i];
        for (const auto& child : squares[i]->children()) {
            auto* arrow = dynamic_cast<engine::Sprite*>(child.get());
            if (arrow && arrow->picture() == kArrow) cell.arrow = arrow;
        }
    }
    return cells;
}

// The way an arrow points: 0 right, 1 up, 2 left, 3 down (it is turned counter-clockwise).
int arrow_direction(const engine::Sprite& arrow) {
    const int quarter = static_cast<int>(std::lround(-arrow.rotation() / 90.0f));
    return ((quarter % 4) + 4) % 4;
}

}  // namespace

int PathSearchBoard::neighbour(int i, int k) {
    // The squares' geometry is what the child sees on the board; the level's own rule says it.
    return PathBoard::neighbour(i, k);
}

PathRun best_run_from(const PathSearchBoard& board, int head) {
    PathSearchBoard scratch = board;
    std::vector<int> slides;
    PathRun best;
    search(scratch, head, 1, open_count(board), slides, best);
    return best;
}

PathPlan best_plan(const PathSearchBoard& board) {
    PathPlan plan;
    for (int s = 1; s <= PathSearchBoard::kCells; ++s) {
        if (!board.open[static_cast<std::size_t>(s)]) continue;
        PathSearchBoard from = board;
        from.open[static_cast<std::size_t>(s)] = false;
        PathRun run = best_run_from(from, s);
        if (plan.start == -1 || run.covered > plan.run.covered) plan = {s, std::move(run)};
        if (plan.run.complete) break;
    }
    return plan;
}

std::vector<int> winning_starts(const PathSearchBoard& board) {
    std::vector<int> starts;
    for (int s = 1; s <= PathSearchBoard::kCells; ++s) {
        if (!board.open[static_cast<std::size_t>(s)]) continue;
        PathSearchBoard from = board;
        from.open[static_cast<std::size_t>(s)] = false;
        if (best_run_from(from, s).complete) starts.push_back(s);
    }
    return starts;
}

SlidePathSolver::SlidePathSolver(int) {}

void SlidePathSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    bool seen = false;
    const auto cells = read_board(level, seen);
    if (!seen) {
        wait(1);
        return;
    }

    // Light squares still standing are where the path may go; shrunk ones are behind it.
    PathSearchBoard board;
    bool moving = false, started = false;
    int head = -1;
    for (int i = 1; i <= PathSearchBoard::kCells; ++i) {
        const engine::Sprite& s = *cells.at(static_cast<std::size_t>(i)).sprite;
        const float scale = s.scale_x();
        if (scale != 0.0f && scale != 1.0f) moving = true;
        if (s.picture() == kLight && scale == 1.0f)
            board.open.at(static_cast<std::size_t>(i)) = true;
        if (s.picture() != kLight && s.picture() != kDark) started = true;
        if (scale == 0.0f) started = true;
        const engine::Sprite* arrow = cells.at(static_cast<std::size_t>(i)).arrow;
        if (arrow && arrow->is_visible()) {
            head = PathSearchBoard::neighbour(i, (arrow_direction(*arrow) + 2) % 4);
        }
    }
    if (moving) {
        wait(1);
        return;
    }

    if (!started) {
        // The start: the first square from which every light square can be reached.
        const PathPlan plan = best_plan(board);
        if (plan.start == -1) return;
        tap(screen_centre(*cells.at(static_cast<std::size_t>(plan.start)).sprite));
        wait(kRetrySteps);
        return;
    }
    if (head == -1) {
        // Between slides, or stuck: the arrows have not shown (yet).
        wait(1);
        return;
    }
    board.open.at(static_cast<std::size_t>(head)) = false;
    const PathRun run = best_run_from(board, head);
    if (run.slides.empty()) {
        wait(1);
        return;
    }
    const int k = run.slides.front();
    const int target = PathSearchBoard::neighbour(head, k);
    tap(screen_centre(*cells.at(static_cast<std::size_t>(target)).sprite));
    // The tapped arrow and its neighbours hide at once; look again after the tap.
    wait(1);
}

MINDLOFT_REGISTER_SOLVER(level_6, SlidePathSolver)

}  // namespace autoplay
