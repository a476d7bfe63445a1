/*
 * Runs a menu of four image buttons that lie on one spot until the first is tapped and the other
 * three slide out. The buttons share settingAction as their handler, which picks by tag whether to
 * move the fan, leave for the level select, flip the sound or take a screenshot. A capture
 * finishes in afterCaptured, which restores the scene and passes the picture through the parental
 * gate to the share sheet. Between taps, open_ tells whether the next settings tap opens or
 * closes, and scheduled enablePanel calls give the fan its taps back. Music and share state are
 * globals, so they outlast a panel.
 */
#include "game/levels/setting_panel.h"

#include "engine/actions/action.h"
#include "engine/base/log.h"
#include "engine/director/director.h"
#include "engine/services/audio.h"
#include "engine/services/device.h"
#include "engine/services/settings_store.h"
#include "game/bridge/comman_bridge.h"
#include "game/bridge/parental_gate.h"
#include "game/effects/design_scale.h"
#include "game/effects/helper_class.h"
#include "game/effects/sound_switches.h"
#include "game/flow/flow.h"
#include "game/state/globals.h"
#include "game/state/settings_keys.h"

namespace {

constexpr const char* kSoundOnPicture = "setting_3.png";
constexpr const char* kSoundOffPicture = "Setting_3_off.png";

// Seconds after which the fan takes taps again: after opening it, after any other button.
constexpr float kEnableAfterOpen = 0.5f;
constexpr float kEnableAfterButton = 0.3f;

// Draws (and hit-tests) a node and everything under it above the rest of the scene.
void raise(engine::Node* node, float z) {
    // The value goes on each node separately, so the walk reaches just the children present at the
    // time of the call.
    node->set_global_z_order(z);
    for (const auto& child : node->children()) raise(child.get(), z);
}

}  // namespace

engine::Ptr<SettingPanel> SettingPanel::create() {
    auto panel = engine::make<SettingPanel>();
    return panel->init() ? panel : nullptr;
}

bool SettingPanel::init() {
    keyboard_ = engine::KeyboardListener::create();
    // The callback holds a bare this: the panel owns the listener, so an owning pointer here would
    // make a cycle that keeps both alive.
    keyboard_->on_key_released = [this](int key) { onKeyReleased(key); };
    keyboard_->set_enabled(false);
    add_listener(keyboard_);
    schedule_once([this] { enableKeypad(); }, 1.0f, "enableKeypad");

    menu_ = engine::make<engine::Menu>();
    menu_->set_position(0, 0);
    const engine::Vec2 home = design_point(384, 512);
    // k fixes picture, tag and slot together: k = 3 gives setting_3.png, tag 103 and buttons_[2],
    // the mapping button() relies on.
    for (int k = 1; k <= 4; ++k) {
        std::string picture = "setting_" + std::to_string(k) + ".png";
        if (k == 3 && !isMusicOn) picture = kSoundOffPicture;
        auto item = engine::MenuItemImage::create(
            picture, picture, [this](engine::MenuItem* sender) { settingAction(sender); });
        item->set_tag(100 + k);
        item->set_position(home);
        item->set_scale(design_scale());
        // The other three wait hidden under the settings button, so opening can slide them out
        // from there.
        item->set_visible(k == 1);
        buttons_[k - 1] = item;
        menu_->add_item(item);
    }
    add_child(menu_);
    // Has to follow the loop, since items added after it would keep their own z-order.
    raise(menu_.get(), kMenuGlobalZ);

    open_ = 0;
    set_fan_enabled(false);
    return true;
}

// Tag 103 gives index 2; the range check keeps the index within the four slots.
engine::MenuItemImage* SettingPanel::button(int tag) const {
    if (tag < kSettingsTag || tag > kShareTag) return nullptr;
    return buttons_[tag - kSettingsTag].get();
}

// Needs the buttons built by init, as it uses the result of button() without a null check.
void SettingPanel::set_fan_enabled(bool enabled) {
    for (int tag = kLevelSelectTag; tag <= kShareTag; ++tag) button(tag)->set_enabled(enabled);
}

void SettingPanel::enablePanel() { set_fan_enabled(true); }

void SettingPanel::enableKeypad() { keyboard_->set_enabled(true); }

void SettingPanel::jellyEffect(engine::Node* button) {
    const float fx = design_factor_x(), fy = design_factor_y();
    // Squeezes x, then y, 0.1 s each, and ends on the absolute scale set in init, so repeated
    // presses do not add up to a drift.
    button->run_action(engine::seq({
        engine::ScaleTo::create(0.1f, 0.9f * fx, fy),
        engine::ScaleTo::create(0.1f, fx, 0.9f * fy),
        engine::ScaleTo::create(0.1f, design_scale()),
    }));
}

void SettingPanel::settingAction(engine::MenuItem* sender) {
    if (sender == nullptr) return;
    const int tag = sender->tag();
    // A button still busy with its last press only waits longer.
    if (tag != kLevelSelectTag && sender->number_of_running_actions() > 0) {
        // The delay is itself a running action, so it keeps the check above true: a tap 0.1 s into
        // a squash holds the button busy until 0.85 s.
        sender->run_action(engine::DelayTime::create(0.75f));
        return;
    }

    auto enable_later = [this](float delay) {
        set_fan_enabled(false);
        schedule_once([this] { enablePanel(); }, delay, "enablePanel");
    };

    engine::MenuItemImage* settings = button(kSettingsTag);
    switch (tag) {
        case kSettingsTag:
            helper_class::Tap_sound();
            jellyEffect(settings);
            if (open_ == 0) {
                open_ = 1;
                // The slowest slide takes 0.3 s, so at 0.5 s the buttons already rest when taps
                // return.
                enable_later(kEnableAfterOpen);
                for (int i = 1; i <= 3; ++i) {
                    engine::MenuItemImage* b = button(kSettingsTag + i);
                    // Button i stops i scaled widths to the right: with width 100, factor 1 and
                    // settings at x = 60, the stops are 160, 260 and 360. Time grows with i as
                    // well, so equally wide buttons move at the same speed.
                    const engine::Vec2 to{
                        settings->position().x +
                            static_cast<float>(i) * b->content_size().width * design_factor_x(),
                        settings->position().y};
                    // Drops a closing slide still under way; its final Hide would otherwise make
                    // the reopened button vanish.
                    b->stop_all_actions();
                    b->run_action(engine::seq({engine::Show::create(),
                                               engine::MoveTo::create(0.1f * i, to)}));
                }
            } else {
                open_ = 0;
                set_fan_enabled(false);
                for (int i = 1; i <= 3; ++i) {
                    engine::MenuItemImage* b = button(kSettingsTag + i);
                    b->stop_all_actions();
                    // Hide comes last so that the way back is seen, the reverse of opening, where
                    // Show comes first.
                    b->run_action(engine::seq({engine::MoveTo::create(0.1f * i, settings->position()),
                                               engine::Hide::create()}));
                }
            }
            break;
        case kLevelSelectTag:
            // Effects stop before the tap sound starts, or the tap itself would be cut off.
            engine::audio().stop_all_effects();
            helper_class::Tap_sound();
            enable_later(kEnableAfterButton);
            jellyEffect(sender);
            // Half a second lets the 0.3 s squash play out before the screen changes.
            schedule_once([this] { navigationLevel(); }, 0.5f, "navigationLevel");
            break;
        case kSoundTag: {
            jellyEffect(sender);
            auto* sound = button(kSoundTag);
            // One button switches music and sound together.
            if (isMusicOn) {
                // The tap sound is asked for before the switches go to 0; turning sound on plays
                // none.
                helper_class::Tap_sound();
                sound->set_images(kSoundOffPicture, kSoundOffPicture);
                SoundSwitches::setMusicStatus(0);
                SoundSwitches::setSoundStatus(0);
            } else {
                sound->set_images(kSoundOnPicture, kSoundOnPicture);
                SoundSwitches::setMusicStatus(1);
                SoundSwitches::setSoundStatus(1);
            }
            enable_later(kEnableAfterButton);
            break;
        }
        case kShareTag: {
            // Blocks a second share until the first has ended, failed or been turned away, as the
            // flag is global.
            if (isShareRunning) break;
            helper_class::Tap_sound();
            jellyEffect(sender);
            enable_later(kEnableAfterButton);
            // The picture shows the level alone, at full height (no banner room); the gate
            // comes after it, so it is not in the picture.
            set_visible(false);
            // The full height lasts for the capture; afterCaptured sets the stored ratio again.
            if (engine::Scene* scene = engine::Director::instance().running_scene()) {
                scene->set_scale_y(1.0f);
            }
            // The callback owns a reference, so the panel outlives the capture even if the level
            // is left meanwhile.
            engine::Ptr<SettingPanel> keep(this);
            engine::capture_screen(kScreenshotFile, [keep](bool ok, const std::string& path) {
                keep->afterCaptured(ok, path);
            });
            isShareRunning = true;
            break;
        }
        default:
            break;
    }
}

void SettingPanel::navigationLevel() {
    flow::open_level_select(flow::Transition::Fade);
}

void SettingPanel::afterCaptured(bool succeeded, const std::string& path) {
    const float ratio = engine::SettingsStore::instance().get_float(settings_keys::kAdScaleRatio);
    // A stored 0.9 squeezes the scene back to 90 % height; at 1.0 or more it keeps the full height
    // set before the capture.
    if (ratio < 1.0f) {
        if (engine::Scene* scene = engine::Director::instance().running_scene()) {
            scene->set_scale_y(ratio);
        }
    }
    set_visible(true);
    if (succeeded) engine::log_line("SettingPanel", " screen shot%s", path.c_str());
    // A share leaves the game: a grown-up passes the gate first. Without a share sheet nothing
    // will report the share's end.
    const bool asked = succeeded && ParentalGate::open(
                                        "share",
                                        [path](const engine::GatePass& pass) {
                                            // The path is captured by value because this can run
                                            // after afterCaptured has returned and its reference
                                            // parameter is gone.
                                            CommanBridge* bridge = CommanBridge::getInstance();
                                            bridge->showLoadingBar();
                                            bridge->openShareSheet(pass, path);
                                        },
                                        [] { isShareRunning = false; });
    // A failed capture skips the gate through the short-circuit, so no callback would clear the
    // flag; it is cleared here, or sharing would stay blocked.
    if (!asked) isShareRunning = false;
}

void SettingPanel::onKeyReleased(int key) {
    if (key != engine::kKeyBack) return;
    // Switched off first, so a second back press during the fade does not open the level select
    // again.
    keyboard_->set_enabled(false);
    flow::open_level_select(flow::Transition::Fade);
}
