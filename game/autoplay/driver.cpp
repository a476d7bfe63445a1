/*
 * Turns the running scene into taps, one logic step at a time. next() first plays out the tap
 * under way, then starts afresh if the scene has changed, and picks a handler by the type of the
 * scene's first child. in_level sets target_, passed_over_ and last_level_solved_ when a result
 * first shows; in_level_select reads them to choose a thumbnail or end the run. The step passed in
 * must not run backwards, because waits are measured as differences from stored steps.
 */
#include "game/autoplay/driver.h"

#include "engine/scene/sprite.h"
#include "game/state/globals.h"
#include "game/bridge/comman_bridge.h"
#include "game/bridge/rate_popup.h"
#include "game/levels/level_frame.h"
#include "game/levels/level_registry.h"
#include "game/state/level_table.h"
#include "game/screens/level_screen.h"
#include "game/screens/main_screen.h"

namespace autoplay {

namespace {

// Steps the title screen ignores taps for (its start lock), plus a little.
constexpr std::uint64_t kMainScreenLockSteps =
    static_cast<std::uint64_t>(Main_Screen::kStartLock * 60.0f) + 12;
// The design width: a thumbnail whose centre lies inside it is on the page shown.
constexpr float kScreenWidth = 1024;

std::string level_text(int n) {
    return "level " + std::to_string(n);
}

}  // namespace

AutoplayDriver::AutoplayDriver(std::optional<int> single_level)
    : single_level_(single_level), target_(single_level.value_or(1)) {}

void AutoplayDriver::finish(std::string outcome) {
    done_ = true;
    outcome_ = std::move(outcome);
}

// Makes a solver only to learn whether there is one, then drops it. An unbuilt level is reported
// as such even if it has no solver either.
std::optional<std::string> AutoplayDriver::cannot_play(int n) const {
    if (!level_is_built(n)) return level_text(n) + " is not built yet";
    if (!make_solver_for(n)) return level_text(n) + " has no solver yet";
    return std::nullopt;
}

// With no tap yet in this scene the answer is yes. After a tap at step 200 the next may come at
// step 260.
bool AutoplayDriver::may_tap(std::uint64_t step) const {
    return !last_tap_ || step >= *last_tap_ + kRetrySteps;
}

// Returns the press and leaves the release queued for the following step. The queue must be idle
// on entry, otherwise an older gesture's events would be returned; next() sees to that.
std::vector<engine::InputEvent> AutoplayDriver::tap(engine::Vec2 at, std::uint64_t step) {
    last_tap_ = step;
    gestures_.tap(at);
    return gestures_.next();
}

std::vector<engine::InputEvent> AutoplayDriver::next(engine::Scene* scene, std::uint64_t step,
                                                     bool in_transition) {
    // This comes before every other check so that the release of a tap still goes out after the
    // scene has changed or the run is done.
    if (!gestures_.idle()) return gestures_.next();
    if (done_ || !scene || in_transition) return {};
    // A new scene restarts the settling clock and drops the old solver, so replaying a level
    // starts with a fresh one.
    if (scene != scene_.get()) {
        scene_ = scene;
        scene_start_ = step;
        last_tap_.reset();
        solver_.reset();
        result_seen_ = false;
    }
    if (scene->children().empty()) return {};
    engine::Node& layer = *scene->children().front();
    // The handlers cast the layer statically, so these dynamic casts are what makes their casts
    // valid.
    if (dynamic_cast<LevelFrame*>(&layer)) return in_level(*scene, step);
    if (single_level_) return {};  // a one-level session never goes through the menus
    if (dynamic_cast<Main_Screen*>(&layer)) return in_main_screen(layer, step);
    if (dynamic_cast<Level_Screen*>(&layer)) return in_level_select(layer, step);
    return {};  // the splash and anything else: wait
}

std::vector<engine::InputEvent> AutoplayDriver::in_level(engine::Scene& scene, std::uint64_t step) {
    auto* level = static_cast<LevelFrame*>(scene.children().front().get());
    const int n = level->level_number();
    const std::optional<ResultPopupView> popup = read_result_popup(scene);
    // While no result shows, the level's solver makes the input; it is created on the first such
    // step.
    if (!popup) {
        if (!solver_) {
            solver_ = make_solver_for(n);
            if (!solver_) {
                finish(level_text(n) + " has no solver yet");
                return {};
            }
        }
        return solver_->next(scene, step);
    }

    // The popup stays up for many steps, but its result may count only once, or target_ would move
    // on at each of them.
    if (!result_seen_) {
        result_seen_ = true;
        const std::string result = level_text(n) + (popup->success ? " solved" : " failed");
        if (single_level_ || !popup->success) {
            finish(result);
            return {};
        }
        last_tap_.reset();
        if (level->info().last) {
            last_level_solved_ = true;
        } else {
            target_ = n + 1;
            // With level 7 solved and 8 unbuilt, 8 is noted and target_ becomes 9. The search
            // stops at the last level even if that is unbuilt, and cannot_play() then reports it.
            while (target_ < level_count() && !level_is_built(target_)) {
                passed_over_.push_back(target_);
                ++target_;
            }
        }
    }
    if (!popup->grown || !level->touch_enabled() || !may_tap(step)) return {};

    // Next when it opens the wanted level (after the last level: the level select); else the way
    // round through the level select.
    const bool next_fits =
        last_level_solved_ || (level->info().next_level == target_ && !cannot_play(target_));
    // A popup without a home button leaves only this one to tap, whether or not it leads to the
    // target.
    if (next_fits || !popup->home) return tap(popup->next, step);
    return tap(*popup->home, step);
}

std::vector<engine::InputEvent> AutoplayDriver::in_main_screen(engine::Node& layer,
                                                               std::uint64_t step) {
    auto& main = static_cast<Main_Screen&>(layer);
    const std::uint64_t age = step - scene_start_;
    // Both waits must have passed, so the longer one decides.
    if (age < kMenuSettleSteps || age < kMainScreenLockSteps) return {};
    if (!main.touch_enabled() || !main.background() ||
        main.background()->number_of_running_actions() > 0 || !main.play_button() ||
        !may_tap(step)) {
        return {};
    }
    return tap(screen_centre(*main.play_button()), step);
}

std::vector<engine::InputEvent> AutoplayDriver::in_level_select(engine::Node& layer,
                                                                std::uint64_t step) {
    auto& select = static_cast<Level_Screen&>(layer);
    // Must come before the target is looked at: target_ does not move on after the last level, so
    // the driver would otherwise go on to open it again.
    if (last_level_solved_) {
        finish("every level solved");
        return {};
    }
    if (auto reason = cannot_play(target_)) {
        finish(*reason);
        return {};
    }
    if (step - scene_start_ < kMenuSettleSteps) return {};
    // A rate popup a level asked for comes up here: the player closes it.
    engine::Node* scene = select.parent();
    // The popup is looked up on the scene, the layer's parent, and handled before any thumbnail.
    // Its button is tapped once its actions have ended.
    if (auto* rate = dynamic_cast<RatePopup*>(
            scene ? scene->child_by_name(CommanBridge::kRatePopupName) : nullptr)) {
        engine::Sprite* close = rate->closeButton();
        if (!close || close->number_of_running_actions() > 0 || !may_tap(step)) return {};
        return tap(screen_centre(*close), step);
    }
    if (isReviewRunning) return {};
    if (select.lock(target_)->is_visible()) {
        std::string why;
        // With 8 and 9 passed over this gives "level 10 is locked (level 8, level 9 are not built
        // yet)".
        for (int n : passed_over_) why += (why.empty() ? " (" : ", ") + level_text(n);
        if (!why.empty())
            why += passed_over_.size() == 1 ? " is not built yet)" : " are not built yet)";
        finish(level_text(target_) + " is locked" + why);
        return {};
    }
    // The strip must be at rest, since the thumbnail's screen position read below decides which
    // way to page.
    if (!select.touch_enabled() || select.strip()->number_of_running_actions() > 0 ||
        !may_tap(step)) {
        return {};
    }
    const engine::Vec2 thumb = screen_centre(*select.thumbnail(target_));
    // A centre at x = 1500 taps the next button, one at -300 the previous button, and 0 to 1024
    // the thumbnail itself. Each tap is followed by a fresh look, so a target several pages away
    // is reached by repeating this.
    if (thumb.x > kScreenWidth) {
        if (select.next_button()->opacity() != 255) return {};
        return tap(screen_centre(*select.next_button()), step);
    }
    if (thumb.x < 0) {
        if (select.previous_button()->opacity() != 255) return {};
        return tap(screen_centre(*select.previous_button()), step);
    }
    return tap(thumb, step);
}

}  // namespace autoplay
