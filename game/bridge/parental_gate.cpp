/*
 * Lays a short task for a grown-up over the running scene, a sum to type or two dots to hold, and
 * hands a GatePass to the caller's callback only once it is solved. open builds the gate through
 * init; from then on touches and the frame update drive the task that build_task set up. Every
 * outcome goes through pass or close, and finished_ lets only the first of them take effect. Both
 * remove the gate from the scene before they call back.
 */
#include "game/bridge/parental_gate.h"

#include <algorithm>

#include "engine/actions/action.h"
#include "engine/base/log.h"
#include "engine/director/director.h"
#include "engine/scene/renderer.h"
#include "engine/services/audio.h"
#include "engine/services/random.h"
#include "game/state/language.h"

namespace {

constexpr const char* kFont = "DejaVu Sans";  // has every letter of every language
constexpr engine::Color4B kInk{59, 43, 79, 255};
// A finger that slides this far past a dot's edge has let go of it.
constexpr float kDotSlack = 30.0f;

// Both ends are included: random_in(3, 9) adds a remainder from 0 to 6 to 3. hi must not be below
// lo; with hi = lo - 1 the division would be by zero.
int random_in(int lo, int hi) {
    return lo + static_cast<int>(engine::platform_random_u32() % static_cast<unsigned>(hi - lo + 1));
}

// Reaches only the nodes present at the time of the call, so whatever is added later needs a call
// of its own, as build_task makes for each new task.
void raise_all(engine::Node& node) {
    node.set_global_z_order(ParentalGate::kGlobalZ);
    for (const auto& child : node.children()) raise_all(*child);
}

engine::Ptr<engine::Label> words(const std::string& text, float size, engine::Vec2 at) {
    auto label = engine::Label::create_with_system_font(text, kFont, size);
    label->set_text_color(kInk);
    label->set_position(at);
    return label;
}

void tap_sound() { engine::audio().play_effect("tap button.mp3", false, 1.0f, 0.0f, 1.0f); }

}  // namespace

ParentalGate* ParentalGate::current() {
    engine::Scene* scene = engine::Director::instance().running_scene();
    // The cast also yields null when the child of that name is missing or of another type.
    return scene ? dynamic_cast<ParentalGate*>(scene->child_by_name(kName)) : nullptr;
}

ParentalGate* ParentalGate::open(const char* asked_by, OnPass on_pass,
                                 std::function<void()> on_closed) {
    engine::Scene* scene = engine::Director::instance().running_scene();
    // One gate at a time. On a null result neither callback will run, so the caller must not wait
    // for on_closed.
    if (scene == nullptr || current() != nullptr) return nullptr;
    auto gate = engine::make<ParentalGate>();
    if (!gate->init(asked_by, std::move(on_pass), std::move(on_closed))) return nullptr;
    // The scene may be squeezed for a banner; the gate is drawn in the design area as it is.
    scene->add_child(gate, 0, kName);
    // The scene holds the reference; the plain pointer may be used only until pass or close takes
    // the gate out.
    return gate.get();
}

bool ParentalGate::init(const char* asked_by, OnPass on_pass, std::function<void()> on_closed) {
    // A std::string must not be built from a null pointer, so a missing name becomes an empty one.
    asked_by_ = asked_by ? asked_by : "";
    engine::log_line("gate", "%s asks for a grown-up", asked_by_.c_str());
    on_pass_ = std::move(on_pass);
    on_closed_ = std::move(on_closed);

    auto panel = engine::Sprite::create("Gate_panel.png");
    panel->set_position(512, 384);
    add_child(panel);
    panel_ = panel;
    auto grown_up = engine::Sprite::create("Gate_grownup.png");
    grown_up->set_position(250, 560);
    add_child(grown_up);
    add_child(words(language::text("gate.title"), 42, {540, 585}));
    close_ = engine::Sprite::create("Rate_Close_Button.png");
    close_->set_position(842, 598);
    add_child(close_);
    // A grown-up with only a mouse cannot hold two dots: this gives the other task.
    swap_ = engine::Sprite::create("Gate_swap.png");
    swap_->set_position(762, 598);
    add_child(swap_);

    build_task(random_in(0, 1) == 0 ? Task::sum : Task::hold_dots);

    // Every touch is the gate's while it is up: nothing underneath hears it.
    auto touch = engine::TouchOneByOneListener::create();
    touch->set_swallow_touches(true);
    touch->on_touch_began = [this](engine::Touch* t) { return touch_began(t); };
    touch->on_touch_moved = [this](engine::Touch* t) { touch_moved(t); };
    touch->on_touch_ended = [this](engine::Touch* t) { touch_ended(t); };
    // A cancelled touch is let go like a lifted one; otherwise its dot would go on counting as
    // held with no finger on it.
    touch->on_touch_cancelled = [this](engine::Touch* t) { touch_ended(t); };
    add_listener(touch);
    auto keys = engine::KeyboardListener::create();
    keys->set_swallow_keys(true);
    keys->on_key_released = [this](int key) {
        if (key == engine::kKeyBack) close();
    };
    add_listener(keys);

    // Covers the panel, the title and the two buttons, since build_task has raised only its own
    // node.
    raise_all(*this);
    schedule_update();
    // Has to come before the voice starts, or it would silence the voice as well.
    engine::audio().stop_all_effects();
    engine::audio().play_effect(kAskGrownUpVoice, false, 1.0f, 0.0f, 1.0f);
    return true;
}

void ParentalGate::build_task(Task task) {
    if (task_node_) task_node_->remove_from_parent(true);
    task_node_ = engine::make<engine::Node>();
    add_child(task_node_);
    // Fingers, time and digits of the previous task must not count towards the new one; a finger
    // still resting on an old dot has to be put down again.
    holding_.clear();
    held_ = 0;
    typed_.clear();
    task_ = task;
    if (task_ == Task::sum) {
        build_sum();
    } else {
        build_hold();
    }
    // build_sum and build_hold fill question_, so the label can be made only after them. A text
    // wider than 660 is scaled to fit: 825 gives a scale of 0.8.
    auto question = words(question_, 38, {512, 470});
    const float width = question->content_size().width;
    if (width > 660) question->set_scale(660 / width);
    task_node_->add_child(question);
    raise_all(*task_node_);
}

void ParentalGate::build_sum() {
    // Two digits to type: a + b from 11 to 18.
    const int a = random_in(kSmallest + 1, kLargest);
    // The lower bound keeps the sum at 11 or more: for a = 4, b starts at 7. When 11 - a drops
    // below kSmallest, kSmallest is used. kSmallest + kLargest must be at least 10, or the
    // smallest a would leave no value for b.
    const int b = random_in(std::max(kSmallest, 11 - a), kLargest);
    answer_ = a + b;
    question_ = language::text("gate.sum");
    // Puts the number in as a word from the language table, so a translation may order {a} and {b}
    // freely. A text without the mark is left unchanged.
    auto fill = [this](const std::string& mark, int n) {
        if (auto at = question_.find(mark); at != std::string::npos) {
            question_.replace(at, mark.size(), language::text("number." + std::to_string(n)));
        }
    };
    fill("{a}", a);
    fill("{b}", b);
    auto slot = engine::Sprite::create("Gate_bar_track.png");
    slot->set_scale_x(0.45f);
    slot->set_position(512, 405);
    task_node_->add_child(slot);
    shown_ = words("", 40, {512, 403});
    task_node_->add_child(shown_);
    // 1 to 5 above, 6 to 9 and 0 below, as on a phone's keys laid flat.
    for (int i = 0; i < kKeys; ++i) {
        const int digit = (i + 1) % 10;
        auto key = engine::Sprite::create("Gate_choice.png");
        key->set_scale(0.64f);
        key->set_position(312.0f + 100.0f * static_cast<float>(i % 5), i < 5 ? 330.0f : 228.0f);
        const engine::Size s = key->content_size();
        key->add_child(words(std::to_string(digit), 64, {s.width / 2, s.height / 2 - 4}));
        task_node_->add_child(key);
        // Stored by digit, not by position, so touch_began can use the index as the digit typed.
        // For i = 7 the digit is 8, at x 512 in the lower row; i = 9 wraps round to 0.
        keys_[static_cast<std::size_t>(digit)] = key;
    }
}

void ParentalGate::build_hold() {
    question_ = language::text("gate.hold");
    // Far apart, so that one hand cannot cover both.
    const float xs[] = {300, 724};
    for (int i = 0; i < 2; ++i) {
        auto dot = engine::Sprite::create("Gate_dot.png");
        dot->set_position(xs[i], 310);
        task_node_->add_child(dot);
        dots_[static_cast<std::size_t>(i)] = dot;
    }
    auto track = engine::Sprite::create("Gate_bar_track.png");
    track->set_position(512, 200);
    task_node_->add_child(track);
    bar_ = engine::Sprite::create("Gate_bar.png");
    // Anchored at its left edge, the bar grows to the right as update raises its x scale from 0.
    // It starts 8 inside the track: a track 400 wide puts it at 512 - 200 + 8 = 320.
    bar_->set_anchor_point({0, 0.5f});
    const engine::Size t = track->content_size();
    bar_->set_position(512 - t.width / 2 + 8, 200);
    bar_->set_scale_x(0);
    task_node_->add_child(bar_);
}

int ParentalGate::dot_under(engine::Vec2 point) const {
    for (int i = 0; i < 2; ++i) {
        const engine::Sprite* d = dots_[static_cast<std::size_t>(i)].get();
        if (d && d->bounding_box().contains(point)) return i;
    }
    return -1;
}

bool ParentalGate::touch_began(engine::Touch* touch) {
    // Still claims the touch after the gate has finished, so that it does not fall through to the
    // scene.
    if (finished_) return true;
    // This point is in the gate's space, while the boxes of keys and dots are in that of
    // task_node_. The two agree only as long as task_node_ is neither moved nor scaled.
    const engine::Vec2 p = convert_to_node_space(touch->location());
    if (close_->bounding_box().contains(p)) {
        tap_sound();
        close();
        return true;
    }
    if (swap_->bounding_box().contains(p)) {
        tap_sound();
        build_task(task_ == Task::sum ? Task::hold_dots : Task::sum);
        return true;
    }
    if (task_ == Task::sum) {
        for (int digit = 0; digit < kKeys; ++digit) {
            engine::Sprite* key = keys_[static_cast<std::size_t>(digit)].get();
            if (!key->bounding_box().contains(p)) continue;
            tap_sound();
            typed_ += static_cast<char>('0' + digit);
            shown_->set_string(typed_);
            const std::string right = std::to_string(answer_);
            // Checks the digits typed so far against the start of the answer. For 13, a "1" waits
            // for more, then "3" passes and "4" closes the gate. A wrong digit ends it at once, so
            // typed_ never outgrows the answer.
            if (right.compare(0, typed_.size(), typed_) != 0) {
                close();
            } else if (typed_ == right) {
                pass();
            }
            // pass and close may have released the last reference to the gate, so no member is
            // read after them.
            return true;
        }
    } else if (const int d = dot_under(p); d >= 0) {
        // Keyed by touch, so one finger counts for one dot, while several fingers may rest on the
        // same dot.
        holding_[touch->id()] = d;
        dots_[static_cast<std::size_t>(d)]->set_scale(0.9f);
    }
    return true;
}

void ParentalGate::touch_moved(engine::Touch* touch) {
    auto it = holding_.find(touch->id());
    if (it == holding_.end()) return;
    const engine::Sprite* d = dots_[static_cast<std::size_t>(it->second)].get();
    const engine::Vec2 p = convert_to_node_space(touch->location());
    const engine::Rect box = d->bounding_box();
    const engine::Rect wide{box.min_x() - kDotSlack, box.min_y() - kDotSlack,
                            box.size.width + 2 * kDotSlack, box.size.height + 2 * kDotSlack};
    // Once dropped, the finger does not count again by sliding back, because only touch_began adds
    // to holding_.
    if (!wide.contains(p)) touch_ended(touch);
}

void ParentalGate::touch_ended(engine::Touch* touch) {
    auto it = holding_.find(touch->id());
    if (it == holding_.end()) return;
    const int d = it->second;
    holding_.erase(it);
    // With two fingers on one dot, lifting the first leaves it pressed; it returns to full size
    // when the last one goes.
    const bool still = std::any_of(holding_.begin(), holding_.end(),
                                   [d](const auto& h) { return h.second == d; });
    if (!still) dots_[static_cast<std::size_t>(d)]->set_scale(1.0f);
}

void ParentalGate::update(float dt) {
    if (task_ != Task::hold_dots || finished_) return;
    bool both = true;
    for (int d = 0; d < 2; ++d) {
        // Each dot needs a finger of its own; two fingers on the same dot leave the other one
        // unheld.
        both = both && std::any_of(holding_.begin(), holding_.end(),
                                   [d](const auto& h) { return h.second == d; });
    }
    // Letting go starts the count again.
    held_ = both ? held_ + dt : 0.0f;
    // Limited to 1 because the last frame usually carries held_ past kHoldSeconds, which would
    // push the bar beyond its track.
    bar_->set_scale_x(std::min(held_ / kHoldSeconds, 1.0f));
    if (held_ >= kHoldSeconds) pass();
}

void ParentalGate::draw(engine::Renderer& renderer, const engine::AffineTransform& world,
                        std::uint8_t opacity) {
    // The dimming follows the node's opacity: 255 gives 170 and 128 gives 85. The product is
    // computed as int, so it does not wrap at 255.
    const auto alpha = static_cast<std::uint8_t>(170 * opacity / 255);
    renderer.fill_rect(content_size(), world, {20, 12, 40, alpha});
}

void ParentalGate::pass() {
    if (finished_) return;
    finished_ = true;
    // Removing the gate may drop the last reference to it; this one keeps the members alive until
    // the callback has returned.
    engine::Ptr<ParentalGate> keep(this);
    // Removed before the callback, so current() no longer finds this gate and the callback may
    // open another.
    remove_from_parent(true);
    engine::log_line("gate", "passed: %s may go on", asked_by_.c_str());
    // The pass is a local lent by reference: whatever needs it must happen inside the callback,
    // and the reference must not be kept.
    const engine::GatePass passed;
    if (on_pass_) on_pass_(passed);
}

// The close button, the Back key and a wrong digit all end here. The caller is told through
// on_closed_, which gets no pass.
void ParentalGate::close() {
    if (finished_) return;
    finished_ = true;
    engine::Ptr<ParentalGate> keep(this);
    remove_from_parent(true);
    engine::log_line("gate", "closed: nothing opened for %s", asked_by_.c_str());
    if (on_closed_) on_closed_();
}
