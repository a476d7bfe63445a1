/*
 * Carries a level from its set-up to the popup that ends it and on to the next screen, leaving the
 * puzzle itself to the subclass's virtual methods. init_level() builds panel, touch, effects,
 * puzzle and clocks in a fixed order. Touches pass through puzzle_share() before the puzzle sees
 * them, or go to the popup's buttons while it is up. Success, failure and time-out all end in
 * check_final(), and result_ keeps the first outcome. The opacities of the popup's pictures then
 * tell next_target() and navigate() where to go.
 */
#include "game/levels/level_frame.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string>

#include "engine/actions/action.h"
#include "engine/director/director.h"
#include "engine/services/audio.h"
#include "engine/services/random.h"
#include "engine/services/settings_store.h"
#include "game/bridge/comman_bridge.h"
#include "game/effects/design_scale.h"
#include "game/effects/helper_class.h"
#include "game/effects/sound_action.h"
#include "game/flow/flow.h"
#include "game/levels/level_random.h"
#include "game/levels/setting_panel.h"
#include "game/state/globals.h"
#include "game/state/progress.h"

namespace {

// Keys of the frame's schedules.
constexpr const char* kTouchOnKey = "set_touch_on";
constexpr const char* kStartVocalKey = "start_vocal";
constexpr const char* kTimeMethodKey = "Time_method";
// One key serves the time-out and both results, so a result's popup takes the place of the
// time-out's.
constexpr const char* kCheckFinalKey = "check_final";
constexpr const char* kNavigateKey = "navigate";
constexpr const char* kHintVoiceKey = "hint_voice";
// The hand's fingertip in its picture (x from the left, y from the bottom, as parts of it) and
// how far and how fast it bobs towards a spot to tap or glides along a drag.
constexpr engine::Vec2 kFingertip{0.445f, 0.92f};
constexpr float kHintBobTime = 0.45f;
constexpr float kHintDragTime = 1.2f;

// Countdown: first tick after 2 s, then one a second, 120 ticks in all.
constexpr float kFirstTick = 2.0f;
// The last tick falls at 2 + 119 = 121 s and brings 2:00 down to 0:00.
constexpr unsigned kTickRepeats = 119;
// Touch stays off this long whenever the popup opens or one of its buttons is pressed.
constexpr float kPopupTouchPause = 0.5f;
constexpr float kPopupGrow = 0.5f;
constexpr float kPopupButtonXScale = 1.3f;
constexpr float kPraiseLength = 2.0f;

helper_class** help_pointer_for(int level) {
    switch (level) {
        case 1:
            return &help_level_1;
        case 2:
            return &help_level_2;
        case 3:
            return &help_level_3;
        case 4:
            return &help_level_4;
        case 5:
            return &help_level_5;
        case 6:
            return &help_level_6;
        case 7:
            return &help_level_7;
        case 8:
            return &help_level_8;
        case 9:
            return &help_level_9;
        case 10:
            return &help_level_10;
        case 11:
            return &help_level_11;
        case 12:
            return &help_level_12;
        case 13:
            return &help_level_6;  // levels 6 and 13 share one class and one pointer
        case 14:
            return &help_level_14;
        case 15:
            return &help_level_15;
        case 16:
            return &help_level_16;
        case 17:
            return &help_level_17;
        case 18:
            return &help_level_18;
        case 19:
            return &help_level_19;
        case 20:
            return &help_level_20;
        default:
            return nullptr;
    }
}

engine::Ptr<engine::Sprite> popup_sprite(const char* picture, float x, float y) {
    auto s = engine::Sprite::create(picture);
    s->set_position(x, y);
    s->set_scale_x(kPopupButtonXScale);
    return s;
}

}  // namespace

// Where asserts are compiled out, a wrong number leaves info_ null and init_level() refuses.
LevelFrame::LevelFrame(int level) : info_(level_info(level)) {
    assert(info_ && "a level frame needs a level number from 1 to 20");
}

// The order matters. Purging comes before new pictures are made, the effects are created before
// build_puzzle() runs, and the hint follows it because first_move() reads the parts. A false from
// build_puzzle() ends the set-up before voice, clocks and updates are scheduled.
bool LevelFrame::init_level() {
    if (!info_) return false;
    // 1. The textures of the scene being left are dropped unless this level keeps them.
    if (info_->purge_textures) engine::Director::instance().purge_cached_data();
    // 2. to 4.
    create_setting_panel();
    create_touch_listener();
    create_effects();
    // 5. The puzzle, over the common backdrop and time frame where the level has them.
    if (info_->common_backdrop) {
        add_common_backdrop();
        add_time_frame();
    }
    if (!build_puzzle()) return false;
    if (progress::failures_in_row(info_->number) >= kHintAfterFailures) give_hint();
    // For the parents' corner: one more attempt, timed from here.
    progress::attempt_started(info_->number);
    started_at_step_ = engine::Director::instance().step_count();
    // The countdown label becomes a child of the time frame, so the frame must exist before
    // create_time_layer() runs.
    if (!time_frame_) add_time_frame();
    // 6. The start lock: touches that check it are ignored while the sprite runs an action.
    if (engine::Node* lock = start_lock_sprite(); lock && start_lock_seconds() > 0) {
        lock->stop_all_actions();
        lock->run_action(engine::DelayTime::create(start_lock_seconds()));
    }
    // 7. to 10.
    schedule_once([this] { start_vocal(); }, 1.0f, kStartVocalKey);
    squeeze();
    if (info_->per_frame_update) schedule_update();
    create_time_layer();
    if (info_->full_screen_ad) {
        run_action(engine::seq({engine::DelayTime::create(0.7f), engine::CallFunc::create([] {
                                    CommanBridge::getInstance()->showFullAd();
                                })}));
    }
    return true;
}

void LevelFrame::create_setting_panel() {
    auto panel = SettingPanel::create();
    if (!panel) return;
    panel->set_position(Is_Iphone5 ? -380.0f : -320.0f, 200.0f);
    panel_ = panel.get();
    add_child(panel, kSettingPanelZ);
}

void LevelFrame::create_touch_listener() {
    touch_ = engine::TouchAllAtOnceListener::create();
    touch_->on_touches_began = [this](const std::vector<engine::Touch*>& t) { touches_began(t); };
    touch_->on_touches_moved = [this](const std::vector<engine::Touch*>& t) { touches_moved(t); };
    touch_->on_touches_ended = [this](const std::vector<engine::Touch*>& t) { touches_ended(t); };
    add_listener(touch_);
}

void LevelFrame::create_effects() {
    auto effects = helper_class::create();
    if (!effects) return;
    effects_ = effects.get();
    add_child(effects, info_->effects_z);
    store_help_pointer(effects_);
    if (info_->hint_hand) effects_->Hint_main();
}

void LevelFrame::give_hint() {
    const std::optional<FirstMove> move = first_move();
    if (!move || !effects_) return;
    if (!effects_->hint_hand()) effects_->Hint_main();
    engine::Sprite* hand = effects_->hint_hand();
    // With the anchor on the fingertip, set_position() puts the finger itself on the spot. In a
    // hand 100 wide and 200 high that is 44.5 from the left and 184 from the bottom.
    hand->set_anchor_point(kFingertip);
    hand->set_visible(true);
    hand->stop_all_actions();
    const engine::Vec2 at = move->at;
    if (move->to) {
        // A drag: the finger presses, glides to the target, rests there and starts again.
        const engine::Vec2 to = *move->to;
        hand->set_position(at.x, at.y);
        // The CallFunc puts the hand back at the head of each round, since MoveTo leaves it on the
        // target. A round takes 0.45 + 1.2 + 0.45 = 2.1 s.
        hand->run_action(engine::RepeatForever::create(engine::seq(
            {engine::CallFunc::create([hand, at] { hand->set_position(at.x, at.y); }),
             engine::DelayTime::create(kHintBobTime), engine::MoveTo::create(kHintDragTime, to),
             engine::DelayTime::create(kHintBobTime)})));
    } else {
        // A tap: the fingertip bobs onto the spot.
        hand->set_position(at.x, at.y - kHintBob);
        hand->run_action(engine::RepeatForever::create(
            engine::seq({engine::MoveBy::create(kHintBobTime, {0, kHintBob}),
                         engine::MoveBy::create(kHintBobTime, {0, -kHintBob})})));
    }
    // Marks the hand as shown by this hint; without the mark hide_hint() leaves a hand from
    // info_->hint_hand alone.
    hint_given_ = true;
    // The voice waits for the instruction (started at 1 s) to end, then says it once.
    schedule(
        [this](float) {
            // A zero id means that the instruction has not started, so the check repeats each 0.25
            // s until it has both begun and ended.
            if (!instruction_id_ || engine::audio().is_effect_playing(instruction_id_)) return;
            unschedule(kHintVoiceKey);
            engine::audio().play_effect(hint_voice());
        },
        0.25f, engine::kRepeatForever, 1.25f, kHintVoiceKey);
}

void LevelFrame::hide_hint() {
    if (!hint_given_ || !effects_ || !effects_->hint_hand()) return;
    effects_->hint_hand()->stop_all_actions();
    effects_->hint_hand()->set_visible(false);
}

void LevelFrame::store_help_pointer(helper_class* effects) {
    if (helper_class** p = help_pointer_for(info_->number)) *p = effects;
}

void LevelFrame::add_common_backdrop() {
    common_bg_ = engine::Sprite::create("Common_bg.png");
    common_bg_->set_position(512, 384);
    add_child(common_bg_);
    common_tree_ = engine::Sprite::create("Common_tree.png");
    common_tree_->set_position(design_point(192, 315));
    add_child(common_tree_);
    ground_strip_ = engine::Sprite::create("Common_bg_2.png");
    ground_strip_->set_position(512, 37);
    add_child(ground_strip_);
    common_sun_ = engine::Sprite::create("Common_sun.png");
    common_sun_->set_position(design_point(920, 691));
    add_child(common_sun_);
}

engine::Sprite* LevelFrame::add_time_frame() {
    time_frame_ = engine::Sprite::create("Common_time_frame.png");
    const engine::Vec2 at = time_frame_position();
    time_frame_->set_position(design_point(at.x, at.y));
    add_child(time_frame_);
    return time_frame_.get();
}

void LevelFrame::squeeze() {
    set_scale_x(kSqueeze);
    if (common_bg_) common_bg_->set_scale_x(kStripWidening);
    if (ground_strip_) ground_strip_->set_scale_x(kStripWidening);
}

// --- Touch ------------------------------------------------------------------------------------

void LevelFrame::set_touch_on() {
    if (touch_) touch_->set_enabled(true);
}

void LevelFrame::set_touch_off() {
    if (touch_) touch_->set_enabled(false);
}

void LevelFrame::schedule_touch_on(float delay) {
    // The newest request decides: a 0.5 s pause asked for 0.2 s into a 0.3 s one ends at 0.7 s,
    // where the old timer would have let touch in at 0.3 s.
    unschedule(kTouchOnKey);
    schedule_once([this] { set_touch_on(); }, delay, kTouchOnKey);
}

engine::Vec2 LevelFrame::first_touch_in_layer(const std::vector<engine::Touch*>& touches) const {
    // Converting to the level's space undoes its squeeze, so the point can be compared with the
    // children's boxes. An empty list gives (0, 0).
    return touches.empty() ? engine::Vec2{} : convert_to_node_space(touches.front()->location());
}

bool LevelFrame::start_locked() const {
    engine::Node* lock = start_lock_sprite();
    // Any action on the sprite locks, not just the opening delay, so praise run on it also shuts
    // the puzzle in levels that check the lock.
    return lock && lock->number_of_running_actions() > 0;
}

engine::Layer* LevelFrame::popup() const {
    return popup_ && popup_->parent() == this ? popup_.get() : nullptr;
}

// The one touch gate. Order: (levels whose praise runs on the lock sprite) the start lock, the
// popup's buttons, and the puzzle while its attempt is open.
void LevelFrame::touches_began(const std::vector<engine::Touch*>& touches) {
    if (touches.empty()) return;
    const bool locked = checks_start_lock() && start_locked();
    // When the lock holds the popup too, the touch falls through to puzzle_share(), which finds
    // the puzzle shut and merely remembers the finger.
    if (!(locked && start_lock_holds_popup()) && popup()) {
        popup_touch_began(first_touch_in_layer(touches));
        return;
    }
    const auto share = puzzle_share(touches, true);
    if (share.empty()) return;
    if (first_touch_hides_hint()) hide_hint();
    puzzle_touches_began(share);
}

void LevelFrame::touches_moved(const std::vector<engine::Touch*>& touches) {
    if (touches.empty() || popup()) return;
    const auto share = puzzle_share(touches, false);
    if (!share.empty()) puzzle_touches_moved(share);
}

void LevelFrame::touches_ended(const std::vector<engine::Touch*>& touches) {
    if (touches.empty() || popup()) return;
    // Asked before the ids are erased, or a finger that was held back would have its end passed to
    // the puzzle.
    const auto share = puzzle_share(touches, false);
    for (engine::Touch* t : touches) std::erase(held_touches_, t->id());
    if (!share.empty()) puzzle_touches_ended(share);
}

bool LevelFrame::puzzle_shut() const {
    // Shut as soon as a result is known, won or lost, so the puzzle takes no touch in the wait
    // before the popup opens.
    return result_.has_value() || popup() || (checks_start_lock() && start_locked());
}

// Sorts fingers by how the puzzle stood when they went down. One that lands while it is shut goes
// into held_touches_, and its moves and end are kept back even if the puzzle opens meanwhile;
// otherwise the puzzle would get an end without a beginning.
std::vector<engine::Touch*> LevelFrame::puzzle_share(const std::vector<engine::Touch*>& touches,
                                                     bool began) {
    const bool shut = puzzle_shut();
    std::vector<engine::Touch*> share;
    for (engine::Touch* t : touches) {
        const bool held =
            std::find(held_touches_.begin(), held_touches_.end(), t->id()) != held_touches_.end();
        if (began) {
            if (shut && !held) held_touches_.push_back(t->id());
            // An id can still be listed from an earlier press, as touches_ended() returns early
            // under a popup; a new press on an open puzzle clears it.
            if (!shut && held) std::erase(held_touches_, t->id());
            if (!shut) share.push_back(t);
        } else if (!shut && !held) {
            share.push_back(t);
        }
    }
    return share;
}

void LevelFrame::popup_touch_began(engine::Vec2 layer_point) {
    engine::Layer* layer = popup();
    if (!layer) return;
    // The buttons are children of the popup layer; at full size its space is the level's.
    const engine::Vec2 p = layer->convert_to_node_space(convert_to_world_space(layer_point));
    const bool on_home = home_ && home_->bounding_box().contains(p);
    const bool on_next = !on_home && next_ && next_->bounding_box().contains(p);
    if (!on_home && !on_next) return;
    helper_class::Tap_sound();
    // The opacity is also the message to navigate(), which reads it half a second later.
    if (on_home) home_->set_opacity(kMarked);
    // What Next opens is loaded while the button answers.
    if (on_next) flow::prepare_level(next_target());
    set_touch_off();
    schedule_touch_on(kPopupTouchPause);
    schedule_once([this] { navigate(); }, kPopupTouchPause, kNavigateKey);
}

// --- Instruction and countdown ------------------------------------------------------------------

void LevelFrame::start_vocal() {
    instruction_id_ = engine::audio().play_effect(info_->instruction, false, 1.0f, 0.0f, 1.0f);
    if (info_->update_starts_in_vocal) schedule_update();
}

void LevelFrame::create_time_layer() {
    minutes_ = 2;
    seconds_ = 0;
    minutes_text_ = std::to_string(minutes_);
    seconds_text_ = std::to_string(seconds_);
    time_text_ = minutes_text_ + ":" + "0" + seconds_text_;
    time_label_ = engine::Label::create_with_system_font(time_text_, "Arial Rounded MT Bold ", 50);
    time_label_->set_text_color({255, 0, 0, 255});
    if (time_frame_) {
        const engine::Size frame = time_frame_->content_size();
        time_label_->set_position(frame.width / 2, frame.height / 2 - 5);
        time_frame_->add_child(time_label_);
    }
    schedule([this](float) { Time_method(); }, 1.0f, kTickRepeats, kFirstTick, kTimeMethodKey);
    // The time-out is a schedule of its own and does not wait for the clock to show 0:00.
    schedule_once([this] { check_final(); }, info_->timeout_seconds, kCheckFinalKey);
}

// Borrows from the minutes at zero seconds: 2:00 becomes 1:59, while 1:10 becomes 1:09 with the
// zero added. The tick limit alone keeps it from running below 0:00, so the starting time and
// kTickRepeats must change together.
void LevelFrame::Time_method() {
    if (seconds_ == 0) {
        seconds_ = 59;
        minutes_ -= 1;
        time_text_ = std::to_string(minutes_) + ":" + "59";
    } else {
        seconds_ -= 1;
        time_text_ =
            std::to_string(minutes_) + ":" + (seconds_ <= 9 ? "0" : "") + std::to_string(seconds_);
    }
    minutes_text_ = std::to_string(minutes_);
    seconds_text_ = std::to_string(seconds_);
    if (time_label_) time_label_->set_string(time_text_);
}

// --- Success and the result popup ---------------------------------------------------------------

bool LevelFrame::is_solved() const {
    // With a success_count of 0 the counter cannot win the level. Equality is exact: level 9 with
    // its 7 parts placed does not pass until win() has raised the counter to 8.
    return info_->success_count > 0 && success_counter() == info_->success_count;
}

void LevelFrame::level_solved(const SuccessTiming& timing) {
    // result_ holds a value after a loss as well, so the first outcome stands.
    if (result_) return;
    result_ = true;
    stop_countdown();
    set_touch_off();
    schedule_touch_on(timing.touch_on_delay);
    unschedule(kCheckFinalKey);
    schedule_once([this] { check_final(); }, timing.popup_delay, kCheckFinalKey);

    engine::Node* praise = timing.praise_node ? timing.praise_node : this;
    // Ends whatever the node was doing, so the caller must pick one whose actions may be cut
    // short; a null node means the level itself.
    praise->stop_all_actions();
    const auto voice = static_cast<int>(engine::platform_random_u32() % 5 + 1);
    praise->run_action(engine::seq(
        {engine::DelayTime::create(timing.praise_delay),
         SoundAction::create("Appri_vocal_" + std::to_string(voice) + ".mp3", kPraiseLength)}));

    // Playing time is counted in engine steps, 60 to the second: 1800 steps make 30 s.
    const auto steps = engine::Director::instance().step_count() - started_at_step_;
    progress::level_won(info_->number, static_cast<float>(steps) / 60.0f);
    if (!info_->unlock_key.empty()) {
        auto& store = engine::SettingsStore::instance();
        store.set_int(info_->unlock_key, 1);
        store.flush();
    }
}

// Leaves the countdown running and touch as it was; puzzle_shut() keeps the fingers out. The
// failure is recorded later in check_final(), as it is for a time-out.
void LevelFrame::level_failed(float popup_delay) {
    if (result_) return;
    result_ = false;
    // Same key as the time-out: the early popup takes its place.
    schedule_once([this] { check_final(); }, popup_delay, kCheckFinalKey);
}

// Both coordinates land between 9000 and 9999; a draw of 1234 gives 9234.
engine::Vec2 LevelFrame::off_screen_spot() {
    const auto x = static_cast<float>(engine::platform_random_u32() % 1000);
    const auto y = static_cast<float>(engine::platform_random_u32() % 1000);
    return {9000 + x, 9000 + y};
}

void LevelFrame::stop_countdown() {
    unschedule(kTimeMethodKey);
}

// Picks voice 1 or 2 and replaces the node's running actions, so a movement in progress ends where
// it is.
void LevelFrame::try_again_voice(engine::Node* node, float delay, float length) {
    if (!node) return;
    node->stop_all_actions();
    const auto voice = static_cast<int>(engine::platform_random_u32() % 2 + 1);
    node->run_action(engine::seq(
        {engine::DelayTime::create(delay),
         SoundAction::create(numbered("Appri_Wrong_vocal_%d.mp3", voice), length)}));
}

// The first check lets the popup open once. After a time-out there is no result yet and the
// counter decides; after level_solved() or level_failed() the stored result stands. The failure is
// recorded here, so a lost attempt counts once however it ended.
void LevelFrame::check_final() {
    if (popup_) return;
    if (!result_) result_ = is_solved();
    if (!*result_) progress::attempt_failed(info_->number);
    hide_hint();
    popup_ = engine::Layer::create();
    popup_->set_scale(0);
    add_child(popup_, kPopupZ, kPopupTag);

    set_touch_off();
    schedule_touch_on(kPopupTouchPause);

    popup_->stop_all_actions();
    popup_->run_action(engine::EaseBackInOut::create(engine::ScaleTo::create(kPopupGrow, 1.0f)));

    build_popup();

    // The popup is built in its success look and a loss swaps the pictures. The backdrop's opacity
    // then tells next_target() which of the two it was.
    if (*result_) {
        backdrop_->set_opacity(kMarked);
    } else {
        backdrop_->set_opacity(255);
        banner_->set_texture("Popup_fail.png");
        next_->set_texture("SS_restart.png");
    }
}

void LevelFrame::build_popup() {
    backdrop_ = popup_sprite("Black_main.png", 512, 384);
    popup_->add_child(backdrop_);
    banner_ = popup_sprite("Popup_done.png", 512, 484);
    popup_->add_child(banner_);
    if (info_->last) {
        // The last level offers a single centred button, and the null home_ makes both the touch
        // test and navigate() skip Home.
        home_ = nullptr;
        next_ = popup_sprite("setting_2.png", 512, 384);
        popup_->add_child(next_);
        return;
    }
    home_ = popup_sprite("SS_Home.png", 400, 384);
    popup_->add_child(home_);
    next_ = popup_sprite("Setting_Next.png", 600, 384);
    popup_->add_child(next_);
}

// --- Leaving ----------------------------------------------------------------------------------

int LevelFrame::next_target() const {
    const bool solved = backdrop_ && backdrop_->opacity() == kMarked;
    return solved ? info_->next_level : info_->number;
}

void LevelFrame::navigate() {
    if (home_ && home_->opacity() == kMarked) {
        flow::open_main_screen(flow::Transition::Fade);
        return;
    }
    const int target = next_target();
    if (target == 0) {
        flow::open_level_select(flow::Transition::Fade);
        return;
    }
    // A level that cannot be built yet opens nothing.
    flow::open_level(target, flow::Transition::Fade);
}

// --- Helpers for the level classes -------------------------------------------------------------

std::string LevelFrame::numbered(const char* format, int n) {
    // Longer names are cut to 127 characters. The format must hold a single %d:
    // "Phase_9_part_%d.png" with 3 gives "Phase_9_part_3.png".
    char name[128];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

engine::Ptr<engine::Sprite> LevelFrame::placed(const std::string& picture, engine::Vec2 at) {
    auto s = engine::Sprite::create(picture);
    s->set_position(at);
    return s;
}

// Returned, not run. The node it is run on has faded out after 0.25 + 0.5 = 0.75 s but is not
// removed.
engine::Ptr<engine::Sequence> LevelFrame::fade_away() {
    constexpr float kFadeDelay = 0.25f;
    constexpr float kFadeLength = 0.5f;
    return engine::seq(
        {engine::DelayTime::create(kFadeDelay), engine::FadeOut::create(kFadeLength)});
}

// --- Layout shuffle ---------------------------------------------------------------------------

void LevelFrame::Rendom_generated(std::vector<int>& order, int n) {
    // Appends 1 to n in random order behind what the list already holds. Both passes draw from the
    // sequence seeded here, so dropping a pass or adding a draw would change the layout a seed
    // gives. For n of 0 or less nothing is appended, though a seed is still taken.
    engine::srand48_seed(take_layout_seed());
    std::vector<int> list;
    list.reserve(static_cast<std::size_t>(n > 0 ? n : 0));
    for (int i = 1; i <= n; ++i) list.push_back(i);
    for (int i = 1; i < n; ++i) {
        // j may equal i, which leaves the entry in place. From 1 2 3, drawing j = 0 twice gives 2
        // 1 3, then 3 1 2.
        const auto j = static_cast<int>(engine::lrand48_next() % (i + 1));
        std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
    }
    for (int i = 1; i < n; ++i) {
        const int j = myrandom(i + 1);
        std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
    }
    order.insert(order.end(), list.begin(), list.end());
}

int LevelFrame::myrandom(int n) {
    // Gives 0 to n - 1, so n must be above 0.
    return static_cast<int>(engine::lrand48_next() % n);
}
