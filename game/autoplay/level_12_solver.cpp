#include "game/autoplay/level_12_solver.h"


#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/levels/level_frame.h"

namespace autoplay {

namespace {

// A pixel counts as wire where it is at least half opaque.
constexpr std::uint8_t kPaintedAlpha = 128;
// How far from `from` (picture pixels) the wire may start.
constexpr int kReach = 4;

constexpr const char* kTopPrefix = "Level_12_fuse_";
constexpr const char* kAnswerPrefix = "Level_12_fuse_ans_";
constexpr const char* kWirePrefix = "Level_12_wire_";
constexpr const char* kSocketPicture = "Level_12_fuse_main.png";
// A finger's step while dragging, and how far under the sockets the drag runs along.
constexpr float kStride = 12;
constexpr float kUnder = 15;
// Steps to let a fuse glide before looking again.
constexpr int kSettle = 20;

// The sprite's box on screen.
engine::Rect screen_box(const engine::Sprite& sprite) {
    const engine::Size size = sprite.content_size();
    const engine::Vec2 a = sprite.convert_to_world_space({0, 0});
    const engine::Vec2 b = sprite.convert_to_world_space({size.width, size.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

bool near(engine::Vec2 a, engine::Vec2 b) {
    return std::abs(a.x - b.x) < 2 && std::abs(a.y - b.y) < 2;
}

// Points from `from` to `to`, at most kStride apart, `to` included.
void line_to(std::vector<engine::Vec2>& path, engine::Vec2 from, engine::Vec2 to) {
    GesturePlayer::append_line(path, from, to, GesturePlayer::pieces_for(from, to, kStride));
}

}  // namespace

std::optional<engine::Vec2> follow_wire(const engine::Sprite& wire, engine::Vec2 from) {
    const engine::Texture* texture = wire.texture();
    if (!texture || texture->is_placeholder() || texture->image().empty()) return std::nullopt;
    const engine::Image& image = texture->image();
    const int w = image.width;
    const int h = image.height;
    auto painted = [&image](int x, int y) { return image.row(y)[x * 4 + 3] >= kPaintedAlpha; };

    // Picture rows run top down; the node's y runs up.
    const engine::Vec2 local = wire.convert_to_node_space(from);
    const int fx = static_cast<int>(std::floor(local.x));
    const int fy = h - 1 - static_cast<int>(std::floor(local.y));
    int sx = -1;
    int sy = -1;
    for (int r = 0; r <= kReach && sx < 0; ++r) {
        for (int y = fy - r; y <= fy + r && sx < 0; ++y) {
            for (int x = fx - r; x <= fx + r; ++x) {
                if (x >= 0 && y >= 0 && x < w && y < h && painted(x, y)) {
                    sx = x;
                    sy = y;
                    break;
                }
            }
        }
    }
    if (sx < 0) return std::nullopt;

    // Flood the paint from there; the end is the lowest row reached (its middle).
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    std::vector<int> queue{sy * w + sx};
    seen[static_cast<std::size_t>(sy * w + sx)] = 1;
    int low_row = sy;
    long low_sum = sx;
    long low_count = 1;
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const int x = queue[i] % w;
        const int y = queue[i] / w;
        if (y > low_row) {
            low_row = y;
            low_sum = 0;
            low_count = 0;
        }
        if (y == low_row) {
            low_sum += x;
            ++low_count;
        }
        const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
        for (const auto& n : next) {
            if (n[0] < 0 || n[1] < 0 || n[0] >= w || n[1] >= h) continue;
            const auto k = static_cast<std::size_t>(n[1] * w + n[0]);
            if (seen[k] || !painted(n[0], n[1])) continue;
            seen[k] = 1;
            queue.push_back(n[1] * w + n[0]);
        }
    }
    const float end_x = static_cast<float>(low_sum) / static_cast<float>(low_count) + 0.5f;
    const float end_y = static_cast<float>(h - 1 - low_row) + 0.5f;
    return wire.convert_to_world_space({end_x, end_y});
}

FuseSolver::FuseSolver(int) {}

void FuseSolver::decide(engine::Scene&, LevelFrame& level, std::uint64_t) {
    std::vector<engine::Sprite*> tops, answers, wires, sockets;
    for (const auto& child : level.children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (!sprite) continue;
        const std::string& picture = sprite->picture();
        if (picture == kSocketPicture) {
            sockets.push_back(sprite);
        } else if (picture_number(picture, kAnswerPrefix)) {
            answers.push_back(sprite);
        } else if (picture_number(picture, kTopPrefix)) {
            tops.push_back(sprite);
        } else if (picture_number(picture, kWirePrefix)) {
            wires.push_back(sprite);
        }
    }

    // Follow each wire from just under its top fuse to the socket it ends in.
    if (targets_.empty()) {
        for (engine::Sprite* top : tops) {
            const engine::Rect box = screen_box(*top);
            const engine::Vec2 start{box.mid_x(), box.min_y() - 6};
            for (engine::Sprite* wire : wires) {
                const auto end = follow_wire(*wire, start);
                if (!end) continue;
                for (engine::Sprite* socket : sockets) {
                    if (screen_box(*socket).contains(*end)) {
                        targets_[picture_number(top->picture(), kTopPrefix)] =
                            screen_centre(*socket);
                    }
                }
            }
        }
    }
    if (!level.touch_enabled()) return;

    // A fuse on a wrong socket goes home first (a tap), so that every socket is free for its own
    // fuse; then each loose fuse is dragged into the socket its wire leads to.
    for (const bool seated_wrong : {true, false}) {
        for (engine::Sprite* fuse : answers) {
            const auto target = targets_.find(picture_number(fuse->picture(), kAnswerPrefix));
            if (target == targets_.end()) continue;
            const engine::Vec2 at = screen_centre(*fuse);
            if (near(at, target->second)) continue;
            if (fuse->number_of_running_actions() > 0) {
                wait(kSettle);  // still gliding
                return;
            }
            const bool on_a_socket = std::any_of(sockets.begin(), sockets.end(), [&](auto* s) {
                return near(at, screen_centre(*s));
            });
            if (on_a_socket != seated_wrong) continue;
            if (seated_wrong) {
                tap(at);
                wait(kSettle);
                return;
            }
            // Under the sockets to below the target, then straight up into it.
            std::vector<engine::Vec2> path{at};
            const float low = at.y - kUnder;
            line_to(path, at, {at.x, low});
            line_to(path, {at.x, low}, {target->second.x, low});
            line_to(path, {target->second.x, low}, target->second);
            drag(path);
            wait(kSettle);
            return;
        }
    }
}

MINDLOFT_REGISTER_SOLVER(level_12, FuseSolver)

}  // namespace autoplay
