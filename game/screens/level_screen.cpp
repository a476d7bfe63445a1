/*
 * Lays out level cards on one wide strip and turns taps into paging, a level start or a return to
 * the main screen. After init has built the sprites, update hides locks from the store frame by
 * frame, and onTouchesBegan tests the home button, the arrows and then the cards. Sprites carry
 * state of their own: an arrow's opacity says whether it works, and a lock's visibility whether
 * its card opens. A chosen level travels in the global Current_Level from the tap to the delayed
 * navigate, with touch switched off during that wait and during slides.
 */
#include "game/screens/level_screen.h"

#include "engine/actions/action.h"
#include "engine/director/director.h"
#include "engine/services/random.h"
#include "engine/services/settings_store.h"
#include "game/bridge/comman_bridge.h"
#include "game/effects/design_scale.h"
#include "game/effects/every_other_step.h"
#include "game/effects/helper_class.h"
#include "game/flow/flow.h"
#include "game/state/level_table.h"
#include "game/screens/main_screen.h"
#include "game/state/globals.h"
#include "game/state/settings_keys.h"

namespace {

// Centre of page k's panel on the strip (the page steps themselves are not scaled).
engine::Vec2 panel_centre(int k) {
    // Page 2 lies 2048 to the right of page 0. Paging moves the strip by the same unscaled
    // kPageWidth, so each panel comes to rest exactly where the first one stood.
    const engine::Vec2 first = design_point(550, 386);
    return {first.x + Level_Screen::kPageWidth * static_cast<float>(k), first.y};
}

// Offsets of the 2 x 2 grid from the panel centre: the panel (880 x 560) is split evenly into
// gaps around two columns and two rows of cards (340 x 220).
constexpr float kColumnOffset = 203;
// Columns: the gap is (880 - 2 x 340) / 3, about 66.7, so a card centre sits 170 + 33.3, about
// 203, from the middle. Rows: the gap is (560 - 2 x 220) / 3 = 40, giving 110 + 20 = 130.
constexpr float kRowOffset = 130;

// Touch handling compares an arrow's opacity with this exact value, so fading an arrow for looks
// would also switch it off.
constexpr std::uint8_t kEnabled = 255;
constexpr std::uint8_t kDisabled = 155;

}  // namespace

// Takes a level number from 1. Level 7 has index 6, so page 1 and slot 2: left column (-203) and
// second row (-130), before the design factors.
engine::Vec2 Level_Screen::thumbnail_position(int i) {
    const int index = i - 1;
    const int page = index / kPerPage;
    const int slot = index % kPerPage;
    const engine::Vec2 centre = panel_centre(page);
    const float dx = (slot % 2 == 0 ? -kColumnOffset : kColumnOffset) * design_factor_x();
    const float dy = (slot < 2 ? kRowOffset : -kRowOffset) * design_factor_y();
    return {centre.x + dx, centre.y + dy};
}

int Level_Screen::pages() {
    // Rounds up: 8 levels give 11 / 4 = 2 pages, 9 levels give 12 / 4 = 3.
    return (level_count() + kPerPage - 1) / kPerPage;
}

engine::Ptr<engine::Scene> Level_Screen::createScene() { return engine::scene_with(create()); }

engine::Ptr<Level_Screen> Level_Screen::create() {
    auto layer = engine::make<Level_Screen>();
    return layer->init() ? layer : nullptr;
}

bool Level_Screen::init() {
    auto& store = engine::SettingsStore::instance();
    // Level 1 is stored as open on each visit, so even an empty store leaves one card to play.
    store.set_int(settings_keys::level_open(1), 1);
    store.flush();

    auto effects = helper_class::create();
    add_child(effects, 1001);
    // A bare global pointer; the child list of this layer keeps the object alive, so it must not
    // be used once the layer is gone.
    help_main = effects.get();

    Current_Level = 0;

    keyboard_ = engine::KeyboardListener::create();
    keyboard_->on_key_released = [this](int key) { onKeyReleased(key); };
    add_listener(keyboard_);
    touch_ = engine::TouchAllAtOnceListener::create();
    touch_->on_touches_began = [this](const std::vector<engine::Touch*>& t) { onTouchesBegan(t); };
    // Taps act on touch down, so moves and releases have nothing to do.
    touch_->on_touches_moved = [](const std::vector<engine::Touch*>&) {};
    touch_->on_touches_ended = [](const std::vector<engine::Touch*>&) {};
    add_listener(touch_);
    set_touch_off();

    const float scale = design_scale();
    background_ = engine::Sprite::create("Level_screen_bg.png");
    background_->set_position(design_point(512, 384));
    background_->set_scale(scale);
    add_child(background_);

    home_ = engine::Sprite::create("SS_Home.png");
    home_->set_position(design_point(76, 1024));
    home_->set_scale(scale);
    add_child(home_, 1);
    home_->run_action(engine::seq({
        engine::DelayTime::create(0.5f),
        engine::EaseBackInOut::create(engine::MoveTo::create(0.5f, design_point(76, 701))),
    }));
    // Each visit breathes at its own pace: the pause is drawn once in [1, 2) s. The breath moves
    // thirty times a second, as the main screen's decorations do.
    const float pause = 1.0f + static_cast<float>(engine::platform_random_u32() / 4294967296.0);
    // Runs beside the slide-in, which ends at 0.5 + 0.5 = 1.0 s. The pause is at least 1 s, so the
    // first breath waits until the button has arrived.
    home_->run_action(engine::RepeatForever::create(engine::seq({
        engine::DelayTime::create(pause),
        OnEveryOtherStep::create(
            engine::EaseBackInOut::create(engine::ScaleTo::create(0.5f, 0.9f))),
        OnEveryOtherStep::create(
            engine::EaseBackInOut::create(engine::ScaleTo::create(0.5f, 1.0f))),
    })));

    // At 10 the strip lies above the home button (1) and below the arrows (15).
    strip_ = engine::Layer::create();
    add_child(strip_, 10);
    for (int k = 0; k < pages(); ++k) {
        auto panel = engine::Sprite::create("Level_screen_panel_01.png");
        panel->set_position(panel_centre(k));
        strip_->add_child(panel);
    }

    next_ = engine::Sprite::create("Setting_Next.png");
    next_->set_position(design_point(957, 58));
    next_->set_scale(scale);
    add_child(next_, 15);
    previous_ = engine::Sprite::create("Setting_Pre.png");
    previous_->set_position(design_point(67, 58));
    previous_->set_scale(scale);
    previous_->set_opacity(kDisabled);
    add_child(previous_, 15);

    for (int i = 1; i <= level_count(); ++i) {
        auto thumb = engine::Sprite::create("Level_screen_thum_" + std::to_string(i) + ".png");
        thumb->set_position(thumbnail_position(i));
        strip_->add_child(thumb);
        auto lock = engine::Sprite::create("Level_lock.png");
        const engine::Size size = thumb->content_size();
        // The lock is a child of its thumbnail, so it is centred in the thumbnail's own space and
        // follows its shake and zoom.
        lock->set_position(size.width / 2, size.height / 2);
        thumb->add_child(lock);
        // Both lists grow together, so entry i - 1 in each belongs to level i.
        thumbs_.push_back(thumb);
        locks_.push_back(lock);
    }

    schedule_update();
    // Taps count once the fade into this screen is over.
    schedule_once([this] { set_touch_on(); }, 0.5f, "set_touch_on");
    // The rate popup a level asked for comes here, once the screen is up.
    schedule_once([] { CommanBridge::getInstance()->showPendingReviewPopUp(); }, kPendingPopupDelay,
                  "showPendingReviewPopUp");
    return true;
}

void Level_Screen::set_touch_on() { touch_->set_enabled(true); }

void Level_Screen::set_touch_off() { touch_->set_enabled(false); }

// Polling means an unlock stored while the screen is up shows at the next update. Locks are hidden
// but not shown again, so a level closed in the store keeps its open card until the screen is
// rebuilt.
void Level_Screen::update(float) {
    const auto& store = engine::SettingsStore::instance();
    for (int i = 1; i <= level_count(); ++i) {
        if (store.get_int(settings_keys::level_open(i)) == 1) {
            locks_[static_cast<std::size_t>(i - 1)]->set_visible(false);
        }
    }
}

void Level_Screen::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    // The empty check protects back() below; a running review popup blocks taps on the whole
    // screen.
    if (touches.empty() || isReviewRunning) return;
    const engine::Vec2 screen = touches.back()->location();
    const engine::Vec2 on_layer = convert_to_node_space(screen);
    // Cards live in the strip's space, which moves with paging: with the strip at x = -1024, a tap
    // at 500 on the layer is tested at 1524. Cards of other pages therefore need no page check.
    const engine::Vec2 on_strip = strip_->convert_to_node_space(screen);

    // The target is counted from the current position, so it is right only when the strip rests on
    // a page. Touch stays off for the length of the slide to ensure that; a tap halfway would
    // leave the pages off centre.
    auto slide = [this](float dx) {
        strip_->stop_all_actions();
        const engine::Vec2 at = strip_->position();
        strip_->run_action(engine::EaseBackInOut::create(
            engine::MoveTo::create(kPageSlide, {at.x + dx, at.y})));
        set_touch_off();
        schedule_once([this] { set_touch_on(); }, kPageSlide, "set_touch_on");
    };

    if (home_->bounding_box().contains(on_layer)) {
        helper_class::Tap_sound();
        if (auto scene = Main_Screen::createScene()) engine::Director::instance().replace_scene(scene);
        return;
    }
    if (previous_->opacity() == kEnabled && previous_->bounding_box().contains(on_layer)) {
        helper_class::Tap_sound();
        helper_class::Scale_in_out_once(previous_.get());
        // The opacity test stands in for a range check: the arrow is dimmed on page 0, so page_
        // does not fall below 0.
        --page_;
        previous_->set_opacity(page_ == 0 ? kDisabled : kEnabled);
        next_->set_opacity(kEnabled);
        slide(kPageWidth);
        return;
    }
    if (next_->opacity() == kEnabled && next_->bounding_box().contains(on_layer)) {
        helper_class::Tap_sound();
        helper_class::Scale_in_out_once(next_.get());
        ++page_;
        // With three pages, stepping from 1 to 2 reaches pages() - 1 and dims Next, which stops
        // page_ there.
        next_->set_opacity(page_ == pages() - 1 ? kDisabled : kEnabled);
        previous_->set_opacity(kEnabled);
        slide(-kPageWidth);
        return;
    }
    for (int i = 1; i <= level_count(); ++i) {
        engine::Sprite* thumb = thumbs_[static_cast<std::size_t>(i - 1)].get();
        if (!thumb->bounding_box().contains(on_strip)) continue;
        if (locks_[static_cast<std::size_t>(i - 1)]->is_visible()) {
            // Locked: a soft "not yet" and a small shake, once per shake however fast the taps.
            if (thumb->number_of_running_actions() == 0) helper_class::Refused(thumb);
            return;
        }
        helper_class::Tap_sound();
        helper_class::Scale_in_out_once(thumb);
        if (help_main) {
            // The thumbnail's position is in strip space, so it goes through world space to reach
            // that of the effects layer.
            const engine::Vec2 seen = strip_->convert_to_world_space(thumb->position());
            help_main->parti_main(help_main->convert_to_node_space(seen), 0);
        }
        // Set before the delay because navigate takes no argument and reads the level from here.
        Current_Level = i;
        flow::prepare_level(i);
        set_touch_off();
        schedule_once([this] { set_touch_on(); }, 0.6f, "set_touch_on");
        schedule_once([this] { navigate(); }, 0.6f, "navigate");
        return;
    }
}

void Level_Screen::navigate() {
    // Purged before the level opens, so that what the level loads is not thrown out again.
    engine::Director::instance().purge_cached_data();
    flow::open_level(Current_Level, flow::Transition::Fade);
}

void Level_Screen::onKeyReleased(int key) {
    if (key != engine::kKeyBack) return;
    // While the review popup is up, back closes it and stays on this screen; a further press then
    // leaves.
    if (isReviewRunning) {
        CommanBridge::getInstance()->Remove_ReviewPopUP();
    } else if (auto scene = Main_Screen::createScene()) {
        engine::Director::instance().replace_scene_with_fade(scene);
    }
}
