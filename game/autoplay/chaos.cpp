#include "game/autoplay/chaos.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/menu.h"
#include "game/levels/level_frame.h"
#include "game/state/level_table.h"
#include "game/levels/setting_panel.h"

namespace autoplay {

namespace {

// What a child does inside a level: mostly taps and drags of what shows, things dragged into
// corners or dropped anywhere, several fingers, a finger held while another taps, tilts.
constexpr GestureKind kChaosKinds[] = {
    {"tap", 26},        {"tap anywhere", 8}, {"drag", 22},        {"drag to a corner", 8},
    {"rapid taps", 10}, {"fingers", 8},      {"hold and tap", 6}, {"tilt", 12},
    {"wait", 4},        {"long press", 3},
};

// A finger this close to the settings button could open the panel, which leads out of the level.
constexpr float kButtonMargin = 24;

// A failure popup this many steps or more before the time-out is an early failure.
constexpr std::uint64_t kEarlySteps = 30;

}  // namespace

std::span<const GestureKind> chaos_gesture_kinds() {
    return kChaosKinds;
}

const char* result_name(HandOverOutcome::Result r) {
    switch (r) {
        case HandOverOutcome::Result::won:
            return "won";
        case HandOverOutcome::Result::failed_early:
            return "failed early";
        case HandOverOutcome::Result::timed_out:
            return "timed out";
        case HandOverOutcome::Result::none:
            break;
    }
    return "no result";
}

std::string describe(int level, const HandOverOutcome& o) {
    std::string line = "level " + std::to_string(level) + " " + result_name(o.result);
    if (o.result != HandOverOutcome::Result::none) {
        if (!o.before_hand_over) {
            line += " after the hand-over";
        } else if (o.hand_over_step && *o.hand_over_step <= o.step) {
            line += " before the solver's first move";
        } else {
            line += " before the hand-over";
        }
    }
    line += " (hand-over ";
    line += o.hand_over_step ? "at step " + std::to_string(*o.hand_over_step) : "never";
    if (o.result != HandOverOutcome::Result::none) {
        line += ", result at step " + std::to_string(o.step);
    }
    return line + ")";
}

ChaosThenSolve::ChaosThenSolve(int level, std::uint64_t chaos_steps, std::uint64_t seed)
    : level_(level), chaos_steps_(chaos_steps), gestures_(seed) {}

void ChaosThenSolve::hand_over(std::uint64_t step,
                               const std::vector<std::pair<int, engine::Vec2>>& fingers_down) {
    if (driver_) return;
    for (const auto& [id, at] : fingers_down) {
        release_.push_back(touch_event(engine::TouchPhase::ended, id, at));
    }
    outcome_.hand_over_step = step;
    driver_.emplace(level_);
}

void ChaosThenSolve::watch(engine::Scene& scene, std::uint64_t step) {
    if (done()) return;
    LevelFrame* level = level_layer(scene);
    if (!level || level->level_number() != level_) return;
    if (!first_step_) first_step_ = step;
    // A level may decide before its popup shows (a ball gone into a hole is lost at once, the
    // popup follows after a pause): what was decided before the hand-over was the child's.
    if (!driver_ && level->result()) decided_before_hand_over_ = true;
    const std::optional<ResultPopupView> popup = read_result_popup(scene);
    if (!popup) return;
    outcome_.step = step;
    const auto timeout =
        *first_step_ + static_cast<std::uint64_t>(level->info().timeout_seconds * 60.0f);
    if (popup->success) {
        outcome_.result = HandOverOutcome::Result::won;
    } else if (step + kEarlySteps < timeout) {
        outcome_.result = HandOverOutcome::Result::failed_early;
    } else {
        outcome_.result = HandOverOutcome::Result::timed_out;
    }
    // A failure before the solver's first move was set going by the child; a time-out never
    // is the child's alone (a solver that waits it out has not won).
    outcome_.before_hand_over =
        !driver_ || decided_before_hand_over_ ||
        (!solver_moved_ && outcome_.result == HandOverOutcome::Result::failed_early);
}

std::vector<engine::InputEvent> ChaosThenSolve::solver_input(engine::Scene* scene,
                                                             std::uint64_t step,
                                                             bool in_transition) {
    std::vector<engine::InputEvent> events = driver_->next(scene, step, in_transition);
    solver_moved_ = solver_moved_ || !events.empty();
    return events;
}

std::vector<engine::InputEvent> ChaosThenSolve::next(engine::Scene* scene, std::uint64_t step,
                                                     bool in_transition) {
    if (scene) watch(*scene, step);
    if (done()) return {};
    if (!release_.empty()) return std::exchange(release_, {});
    if (driver_) return solver_input(scene, step, in_transition);
    if (!scene || in_transition || !first_step_) return {};
    if (!gestures_.idle()) return gestures_.next();
    if (chaos_steps_ == 0) return {};  // a replay plays until hand_over()
    if (step >= *first_step_ + chaos_steps_) {
        // Every gesture lifts its fingers before it ends: nothing is left down.
        hand_over(step, {});
        return solver_input(scene, step, in_transition);
    }
    LevelFrame* level = level_layer(*scene);
    engine::Rect kept{};
    if (SettingPanel* panel = level ? level->setting_panel() : nullptr) {
        if (engine::Node* button = panel->button(SettingPanel::kSettingsTag)) {
            const engine::Size s = button->content_size();
            const engine::Vec2 a = button->convert_to_world_space({0, 0});
            const engine::Vec2 b = button->convert_to_world_space({s.width, s.height});
            kept = {std::min(a.x, b.x) - kButtonMargin, std::min(a.y, b.y) - kButtonMargin,
                    std::abs(b.x - a.x) + 2 * kButtonMargin,
                    std::abs(b.y - a.y) + 2 * kButtonMargin};
        }
    }
    gestures_.kept_out = [kept](engine::Vec2 p) { return kept.contains(p); };
    gestures_.queue(*scene, kChaosKinds);
    return gestures_.next();
}

}  // namespace autoplay
