#include "host/desktop/monkey.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "game/autoplay/solver.h"
#include "game/flow/flow.h"
#include "host/desktop/overlay.h"
#include "host/desktop/report.h"

namespace autoplay {

namespace {

constexpr float kWidth = 1024, kHeight = 768;
// Inputs a level's stop may spend elsewhere (a back key or a popup button left the level)
// before the monkey opens the level again.
constexpr int kAwayInputs = 6;
// Steps a screen is given to settle before the back key is checked on it.
constexpr std::uint64_t kSettleSteps = 90;

struct Kind {
    const char* name;
    int weight;
};
// What small children do most: tap what they see, drag it about, tap again and again.
constexpr Kind kKinds[] = {
    {"tap", 30}, {"tap anywhere", 8}, {"drag", 18}, {"rapid taps", 10}, {"fingers", 8},
    {"back", 4}, {"tilt", 12},        {"focus", 3}, {"wait", 4},        {"long press", 3},
};

void collect(const engine::Node& node, std::vector<engine::Vec2>& out) {
    if (!node.is_visible() || node.displayed_opacity() == 0) return;
    const engine::Size size = node.content_size();
    if (size.width > 0 && size.height > 0) {
        const engine::Vec2 c = screen_centre(node);
        if (c.x >= 0 && c.x <= kWidth && c.y >= 0 && c.y <= kHeight) out.push_back(c);
    }
    for (const auto& child : node.children()) collect(*child, out);
}

}  // namespace

Monkey::Monkey(std::uint64_t inputs, std::uint64_t seed, std::vector<int> levels)
    : inputs_left_(inputs), rng_(seed) {
    stops_.push_back(0);
    stops_.insert(stops_.end(), levels.begin(), levels.end());
    per_stop_ = std::max<std::uint64_t>(1, inputs / stops_.size());
}

void Monkey::at(std::size_t offset, engine::InputEvent e) {
    while (queued_.size() <= offset) queued_.emplace_back();
    queued_[offset].push_back(e);
}

engine::Vec2 Monkey::near(engine::Vec2 at, float spread) {
    std::normal_distribution<float> d(0.0f, spread);
    return {std::clamp(at.x + d(rng_), 0.0f, kWidth - 1),
            std::clamp(at.y + d(rng_), 0.0f, kHeight - 1)};
}

engine::Vec2 Monkey::anywhere() {
    std::uniform_real_distribution<float> x(0, kWidth - 1), y(0, kHeight - 1);
    return {x(rng_), y(rng_)};
}

std::vector<engine::Vec2> Monkey::visible_points(engine::Scene& scene) const {
    std::vector<engine::Vec2> points;
    collect(scene, points);
    return points;
}

bool Monkey::exit_confirmation(engine::Scene& scene, engine::Vec2* no_button) const {
    auto* confirmation =
        dynamic_cast<desktop::Confirmation*>(scene.child_by_name(kExitConfirmationName));
    if (!confirmation) return false;
    if (no_button && confirmation->noButton())
        *no_button = screen_centre(*confirmation->noButton());
    return true;
}

void Monkey::problem(std::string what) {
    problems_.push_back(std::move(what));
}

void Monkey::open_level(std::uint64_t) {
    const int n = stops_[stop_];
    if (flow::open_level(n, flow::Transition::Cut)) ++levels_opened_;
    away_inputs_ = 0;
}

void Monkey::start_stop(std::uint64_t step) {
    stop_inputs_ = 0;
    away_inputs_ = 0;
    back_round_ = 0;
    back_sent_ = false;
    level_scene_ = nullptr;
    if (stops_[stop_] != 0) open_level(step);
    stage_ = Stage::play;
}

void Monkey::finish_stop(std::uint64_t) {
    back_sent_ = false;
    ++stop_;
    stage_ = stop_ < stops_.size() ? Stage::enter : Stage::done;
}

void Monkey::queue_gesture(engine::Scene& scene) {
    engine::Vec2 no;
    if (exit_confirmation(scene, &no)) {
        // Yes would end the game; a grown-up answers No.
        at(0, touch_event(engine::TouchPhase::began, 0, no));
        at(1, touch_event(engine::TouchPhase::ended, 0, no));
        ++sent_["answer No"];
        ++sent_total_;
        return;
    }
    int total = 0;
    for (const Kind& k : kKinds) total += k.weight;
    int pick = std::uniform_int_distribution<int>(0, total - 1)(rng_);
    const Kind* kind = &kKinds[0];
    for (const Kind& k : kKinds) {
        if (pick < k.weight) {
            kind = &k;
            break;
        }
        pick -= k.weight;
    }
    const std::string name = kind->name;
    if (name == "focus" && !focus_change) return queue_gesture(scene);
    ++sent_[name];
    ++sent_total_;

    const std::vector<engine::Vec2> points = visible_points(scene);
    auto some_node = [&] {
        if (points.empty()) return anywhere();
        return points[std::uniform_int_distribution<std::size_t>(0, points.size() - 1)(rng_)];
    };
    auto steps = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); };
    using engine::TouchPhase;

    if (name == "tap" || name == "tap anywhere" || name == "long press") {
        const engine::Vec2 p = name == "tap anywhere" ? anywhere() : near(some_node(), 25);
        const int hold = name == "long press" ? steps(30, 120) : steps(1, 6);
        at(0, touch_event(TouchPhase::began, 0, p));
        at(hold, touch_event(TouchPhase::ended, 0, p));
    } else if (name == "drag") {
        const engine::Vec2 from = near(some_node(), 20);
        const engine::Vec2 to = steps(0, 2) == 0 ? anywhere() : near(some_node(), 20);
        const int n = steps(3, 24);
        at(0, touch_event(TouchPhase::began, 0, from));
        engine::Vec2 p = from;
        for (int i = 1; i <= n; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(n);
            p = near({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t}, 4);
            at(static_cast<std::size_t>(i), touch_event(TouchPhase::moved, 0, p));
        }
        at(static_cast<std::size_t>(n + 1), touch_event(TouchPhase::ended, 0, p));
    } else if (name == "rapid taps") {
        const engine::Vec2 centre = some_node();
        const int taps = steps(3, 8);
        std::size_t t = 0;
        for (int i = 0; i < taps; ++i) {
            const engine::Vec2 p = near(centre, 6);
            at(t, touch_event(TouchPhase::began, 0, p));
            at(t + 1, touch_event(TouchPhase::ended, 0, p));
            t += static_cast<std::size_t>(steps(2, 4));
        }
    } else if (name == "fingers") {
        const int fingers = steps(2, 4);
        const int moves = steps(0, 8);
        for (int f = 0; f < fingers; ++f) {
            engine::Vec2 p = near(some_node(), 30);
            const auto down = static_cast<std::size_t>(steps(0, 2));
            at(down, touch_event(TouchPhase::began, f, p));
            for (int m = 1; m <= moves; ++m) {
                p = near(p, 10);
                at(down + static_cast<std::size_t>(m), touch_event(TouchPhase::moved, f, p));
            }
            at(down + static_cast<std::size_t>(moves + steps(1, 3)),
               touch_event(TouchPhase::ended, f, p));
        }
    } else if (name == "back") {
        at(0, key_event(engine::kKeyBack, true));
        at(0, key_event(engine::kKeyBack, false));
    } else if (name == "tilt") {
        const int readings = steps(1, 40);
        std::uniform_real_distribution<double> g(-2.0, 2.0);
        const double x = g(rng_), y = g(rng_), z = g(rng_);
        std::normal_distribution<double> shake(0.0, 0.2);
        for (int i = 0; i < readings; ++i) {
            at(static_cast<std::size_t>(i),
               tilt_event(x + shake(rng_), y + shake(rng_), z + shake(rng_)));
        }
    } else if (name == "focus") {
        focus_change();
    } else {  // wait
        queued_.resize(static_cast<std::size_t>(steps(1, 90)));
    }
}

std::vector<engine::InputEvent> Monkey::next(engine::Scene* scene, std::uint64_t step,
                                             bool in_transition) {
    auto take = [this] {
        std::vector<engine::InputEvent> events;
        if (!queued_.empty()) {
            events = std::move(queued_.front());
            queued_.pop_front();
        }
        return events;
    };
    if (stage_ == Stage::done) return {};
    if (scene != seen_scene_.get()) {
        seen_scene_ = scene;
        seen_since_ = step;
    }
    if (!queued_.empty()) {
        last_input_ = step;
        return take();
    }
    const int level = stops_[stop_];
    // The level scene of this stop, and when it started.
    if (scene && level != 0 && scene_level(*scene) == level && scene != level_scene_.get()) {
        level_scene_ = scene;
        level_start_ = step;
    }
    switch (stage_) {
        case Stage::enter:
            start_stop(step);
            return {};
        case Stage::play:
            // The last stop takes what the even share left over.
            if ((stop_ + 1 < stops_.size() && stop_inputs_ >= per_stop_) || inputs_left_ == 0) {
                stage_ = level != 0 ? Stage::await_result : Stage::back_check;
                return {};
            }
            if (!scene || in_transition) return {};
            if (level != 0 && scene_level(*scene) != level && ++away_inputs_ > kAwayInputs) {
                open_level(step);
                return {};
            }
            queue_gesture(*scene);
            ++stop_inputs_;
            --inputs_left_;
            last_input_ = step;
            return take();
        case Stage::await_result:
            if (!scene || in_transition) return {};
            if (scene_level(*scene) != level) {
                // Input left the level at the end: a fresh opening must time out by itself.
                open_level(step);
                level_start_ = step;
                return {};
            }
            if (auto popup = read_result_popup(*scene)) {
                ++results_seen_;
                if (!popup->success) ++timeouts_seen_;
                stage_ = Stage::back_check;
            } else if (step > level_start_ + kResultDueSteps) {
                problem("level " + std::to_string(level) + " showed no result " +
                        std::to_string(kResultDueSteps / 60) + " s after it started (step " +
                        std::to_string(step) + ")");
                stage_ = Stage::back_check;
            }
            return {};
        case Stage::back_check: {
            if (!back_sent_) {
                // A screen may ignore the key while it settles, and the title screen ignores a
                // second press within a second of the one before: the check waits for quiet.
                if (!scene || in_transition ||
                    step < std::max(seen_since_, last_input_) + kSettleSteps) {
                    return {};
                }
                engine::Vec2 no;
                if (exit_confirmation(*scene, &no)) {
                    at(0, touch_event(engine::TouchPhase::began, 0, no));
                    at(1, touch_event(engine::TouchPhase::ended, 0, no));
                    finish_stop(step);
                    return take();
                }
                back_scene_ = scene;
                back_children_ = scene->children().size();
                back_sent_ = true;
                check_until_ = step + kBackDueSteps;
                return {key_event(engine::kKeyBack, true), key_event(engine::kKeyBack, false)};
            }
            const bool answered = in_transition || scene != back_scene_.get() ||
                                  (scene && scene->children().size() != back_children_);
            if (answered) {
                ++backs_answered_;
                back_sent_ = false;
                // Out of the level, the level select and the title screen: three screens.
                if (++back_round_ >= 4) finish_stop(step);
            } else if (step > check_until_) {
                problem(scene_class_name(*back_scene_) + " did not answer the back key (step " +
                        std::to_string(step) + ", level stop " + std::to_string(level) + ")");
                finish_stop(step);
            }
            return {};
        }
        case Stage::done:
            break;
    }
    return {};
}

std::string Monkey::report() const {
    std::ostringstream out;
    out << "monkey: " << sent_total_ << " inputs (";
    bool first = true;
    for (const auto& [name, n] : sent_) {
        out << (first ? "" : ", ") << name << " " << n;
        first = false;
    }
    out << ") over the shell and levels";
    for (std::size_t i = 1; i < stops_.size(); ++i) out << " " << stops_[i];
    out << "\nmonkey: levels opened " << levels_opened_ << " times; results seen " << results_seen_
        << " (" << timeouts_seen_ << " failed or timed out); back key answered " << backs_answered_
        << " times\n";
    if (problems_.empty()) out << "monkey: no stuck scene, every level showed its result\n";
    for (const std::string& p : problems_) out << "monkey: PROBLEM: " << p << "\n";
    return out.str();
}

}  // namespace autoplay
