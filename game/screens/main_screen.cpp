#include "game/screens/main_screen.h"

#include "build_settings.h"
#include "engine/actions/action.h"
#include "engine/director/director.h"
#include "engine/services/audio.h"
#include "engine/services/device.h"
#include "game/bridge/comman_bridge.h"
#include "game/bridge/parental_gate.h"
#include "game/screens/parents_corner.h"
#include "game/effects/design_scale.h"
#include "game/effects/every_other_step.h"
#include "game/effects/sound_switches.h"
#include "game/screens/level_screen.h"
#include "game/state/globals.h"

namespace {

constexpr const char* kTitleVoice = "Mindloft Game.mp3";
constexpr const char* kSoundOnPicture = "mainscreen_soundon.png";
constexpr const char* kSoundOffPicture = "mainscreen_soundof.png";

void play_once(const char* file) { engine::audio().play_effect(file, false, 1.0f, 0.0f, 1.0f); }

// Fly home with a bounce, hop twice on the spot, rock left and right; forever. Once home the
// repeated move is a no-op, so only the hop and the rocking show.
// Tag of the fly-in loops, which the parents' corner may swap for gentler ones.
constexpr int kEntryTag = 7301;

engine::Ptr<engine::Action> entry_loop(engine::Vec2 home, float move_time) {
    using namespace engine;
    // Reduced motion: the element glides home and stays still there.
    Ptr<Action> loop;
    if (isReducedMotion) {
        loop = MoveTo::create(move_time, home);
        loop->set_tag(kEntryTag);
        return loop;
    }
    loop = RepeatForever::create(seq({
        OnEveryOtherStep::create(EaseBounceInOut::create(MoveTo::create(move_time, home))),
        OnEveryOtherStep::create(JumpTo::create(1.0f, home, 50, 2)),
        OnEveryOtherStep::create(RotateTo::create(0.5f, -10)),
        OnEveryOtherStep::create(RotateTo::create(0.5f, 0)),
        OnEveryOtherStep::create(RotateTo::create(0.5f, 10)),
        OnEveryOtherStep::create(RotateTo::create(0.5f, 0)),
    }));
    loop->set_tag(kEntryTag);
    return loop;
}

}  // namespace

engine::Ptr<engine::Scene> Main_Screen::createScene() { return engine::scene_with(create()); }

engine::Ptr<Main_Screen> Main_Screen::create() {
    auto layer = engine::make<Main_Screen>();
    return layer->init() ? layer : nullptr;
}

bool Main_Screen::init() {
    const float scale = design_scale();

    schedule_once([this] { enableKeypad(); }, 1.0f, "enableKeypad");
    keyboard_ = engine::KeyboardListener::create();
    keyboard_->on_key_released = [this](int key) { onKeyReleased(key); };
    keyboard_->set_enabled(false);
    add_listener(keyboard_);

    touch_ = engine::TouchAllAtOnceListener::create();
    touch_->on_touches_began = [this](const std::vector<engine::Touch*>& t) { onTouchesBegan(t); };
    touch_->on_touches_moved = [](const std::vector<engine::Touch*>&) {};
    touch_->on_touches_ended = [](const std::vector<engine::Touch*>&) {};
    add_listener(touch_);
    set_touch_off();

    background_ = engine::Sprite::create("mainscreen_bg.png");
    background_->set_position(design_point(512, 384));
    background_->set_scale(scale);
    add_child(background_);

    snow_ = engine::Snowfall::create();
    snow_->set_position(design_point(512, 768));
    snow_->set_speed(80);
    add_child(snow_);

    title_ = engine::Sprite::create("mainscreen_title_1.png");
    title_->set_position(design_point(525, 1350));
    title_->set_scale(scale);
    add_child(title_);
    title_->run_action(engine::RepeatForever::create(OnEveryOtherStep::create(engine::Animate::create(
        engine::Animation{{"mainscreen_title_1.png", "mainscreen_title_2.png"}, 0.15f}))));

    play_ = engine::Sprite::create("mainscreen_play.png");
    play_->set_position(design_point(1350, 251));
    play_->set_scale(scale);
    add_child(play_, 2);

    sound_ = engine::Sprite::create(isMusicOn ? kSoundOnPicture : kSoundOffPicture);
    sound_->set_position(design_point(1350, 90));
    sound_->set_scale(scale);
    add_child(sound_, 2);

    // The way into the parents' corner, through the gate: a grown-up with a child.
    corner_ = engine::Sprite::create("Corner_button.png");
    corner_->set_position(design_point(944, 688));
    corner_->set_scale(scale);
    add_child(corner_, 2);

    more_apps_ = engine::Sprite::create("mainscreen_moreapp.png");
    more_apps_->set_position(design_point(-300, 90));
    more_apps_->set_scale(scale);
    add_child(more_apps_, 2);

    play_burst_ = engine::ParticleSystem::create("New_Event_Complete.plist");
    play_burst_->set_position(design_point(519, 251));
    add_child(play_burst_);
    play_burst_->stop_system();

    schedule_once([this] { Entery_Effect(); }, 1.0f, "Entery_Effect");
    schedule_once([this] { set_touch_on(); }, 1.0f, "set_touch_on");

    engine::audio().play_background_music("bg_music.mp3", true);
    if (isMusicOn) engine::audio().set_background_music_volume(0.1f);

    schedule_once([this] { start_vocal(); }, 1.0f, "start_vocal");

    // The start lock: touches count only once the background has finished this delay.
    background_->run_action(engine::DelayTime::create(kStartLock));
    return true;
}

void Main_Screen::Entery_Effect() {
    // The loops' parts last an even number of steps and take their first step at once: started
    // on an even step, each part ends on an even step too, as the snow moves; on an odd one its
    // last pose would show on a frame of its own.
    if (engine::Director::instance().step_count() % 2 != 0) {
        schedule_once([this] { Entery_Effect(); }, 0, "Entery_Effect");
        return;
    }
    // Run again (after the parents' corner), the loops start over from upright.
    for (engine::Sprite* n : {title_.get(), play_.get(), sound_.get(), more_apps_.get()}) {
        n->stop_action_by_tag(kEntryTag);
        n->set_rotation(0);
    }
    title_->run_action(entry_loop(design_point(525, 574), 1.0f));
    play_->run_action(entry_loop(design_point(519, 251), 1.4f));
    sound_->run_action(entry_loop(design_point(821, 90), 1.8f));
    more_apps_->run_action(entry_loop(design_point(208, 90), 2.2f));
}

void Main_Screen::start_vocal() {
    engine::audio().stop_all_effects();
    play_once(kTitleVoice);
}

void Main_Screen::set_touch_on() { touch_->set_enabled(true); }

void Main_Screen::set_touch_off() { touch_->set_enabled(false); }

void Main_Screen::enableKeypad() { keyboard_->set_enabled(true); }

// Can run alongside the entry loop on the same sprite, because that loop changes only position and
// rotation and this changes only the scale.
void Main_Screen::pulse(engine::Node* button) {
    const float scale = design_scale();
    button->run_action(engine::seq(
        {engine::ScaleTo::create(0.2f, 0.9f * scale), engine::ScaleTo::create(0.2f, scale)}));
}

void Main_Screen::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    if (touches.empty() || background_->number_of_running_actions() > 0) return;
    const engine::Vec2 p = convert_to_node_space(touches.back()->location());

    if (title_->bounding_box().contains(p)) {
        set_touch_off();
        engine::audio().stop_all_effects();
        play_once(kTitleVoice);
        schedule_once([this] { set_touch_on(); }, 2.5f, "set_touch_on");
        pulse(title_.get());
    } else if (sound_->bounding_box().contains(p)) {
        set_touch_off();
        schedule_once([this] { set_touch_on(); }, 1.0f, "set_touch_on");
        pulse(sound_.get());
        engine::audio().stop_all_effects();
        play_once("tap button.mp3");
        // One button switches music and sound together.
        if (isMusicOn) {
            sound_->set_texture(kSoundOffPicture);
            SoundSwitches::setMusicStatus(0);
            SoundSwitches::setSoundStatus(0);
        } else {
            sound_->set_texture(kSoundOnPicture);
            SoundSwitches::setMusicStatus(1);
            SoundSwitches::setSoundStatus(1);
        }
    } else if (play_->bounding_box().contains(p)) {
        set_touch_off();
        engine::audio().stop_all_effects();
        play_once("particle_sparkle.mp3");
        pulse(play_.get());
        play_burst_->reset_system();
        if (auto scene = Level_Screen::createScene()) {
            engine::Director::instance().replace_scene_with_fade(scene);
        }
    } else if (corner_->bounding_box().contains(p)) {
        set_touch_off();
        pulse(corner_.get());
        schedule_once([this] { set_touch_on(); }, 1.0f, "set_touch_on");
        ParentalGate::open("the parents' corner", [this](const engine::GatePass&) {
            ParentsCorner::open([this] { after_corner(); });
        });
    } else if (more_apps_->bounding_box().contains(p)) {
        set_touch_off();
        pulse(more_apps_.get());
        schedule_once([this] { set_touch_on(); }, 1.0f, "set_touch_on");
        // The maker's page leaves the game: a grown-up passes the gate first. Nothing to show
        // when the platform cannot open the page.
        ParentalGate::open("more apps", [](const engine::GatePass& pass) {
            engine::open_url(pass, build_settings::kDeveloperPage);
        });
    }
}

void Main_Screen::after_corner() {
    // The switches may have changed there: the sound button and the elements' motion follow.
    sound_->set_texture(isMusicOn ? kSoundOnPicture : kSoundOffPicture);
    Entery_Effect();
}

void Main_Screen::onKeyReleased(int key) {
    if (key != engine::kKeyBack) return;
    CommanBridge::getInstance()->showExitDialog();
    // A second press within a second is ignored.
    keyboard_->set_enabled(false);
    // Nothing replaces this screen here, so the key has to be switched on again.
    schedule_once([this] { enableKeypad(); }, 1.0f, "enableKeypad");
}
