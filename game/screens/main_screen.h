#pragma once
// The title menu: the flying-in title, Play, the music and sound switch and the more-apps button
// over falling snow, with the title voice and the background music. Back asks for the exit dialog.

#include "engine/input/events.h"
#include "engine/scene/node.h"
#include "engine/scene/particles.h"
#include "engine/scene/sprite.h"

class Main_Screen : public engine::Layer {
public:
    /// Length of the start lock: touches are ignored while the background runs it.
    static constexpr float kStartLock = 3.7f;

    /// A scene holding the main screen layer.
    static engine::Ptr<engine::Scene> createScene();
    static engine::Ptr<Main_Screen> create();

    /// Scheduled: the four elements fly to their homes, then hop and rock forever.
    void Entery_Effect();
    /// Scheduled: stops every effect and plays the title voice.
    void start_vocal();
    /// Switches the touch listener on (scheduled under "set_touch_on").
    void set_touch_on();
    void set_touch_off();
    /// Switches the keyboard listener on (scheduled under "enableKeypad").
    void enableKeypad();

    void onTouchesBegan(const std::vector<engine::Touch*>& touches);
    void onKeyReleased(int key);

    engine::Sprite* background() const { return background_.get(); }
    engine::Sprite* title() const { return title_.get(); }
    engine::Sprite* play_button() const { return play_.get(); }
    engine::Sprite* sound_button() const { return sound_.get(); }
    engine::Sprite* more_apps_button() const { return more_apps_.get(); }
    /// Opens the parents' corner through the gate.
    engine::Sprite* corner_button() const { return corner_.get(); }
    engine::ParticleSystem* play_burst() const { return play_burst_.get(); }
    engine::Snowfall* snow() const { return snow_.get(); }
    bool touch_enabled() const { return touch_ && touch_->is_enabled(); }
    bool keypad_enabled() const { return keyboard_ && keyboard_->is_enabled(); }

private:
    bool init();
    void pulse(engine::Node* button);
    void after_corner();

    engine::Ptr<engine::KeyboardListener> keyboard_;
    engine::Ptr<engine::TouchAllAtOnceListener> touch_;
    engine::Ptr<engine::Sprite> background_;
    engine::Ptr<engine::Snowfall> snow_;
    engine::Ptr<engine::Sprite> title_;
    engine::Ptr<engine::Sprite> play_;
    engine::Ptr<engine::Sprite> sound_;
    engine::Ptr<engine::Sprite> more_apps_;
    engine::Ptr<engine::Sprite> corner_;
    engine::Ptr<engine::ParticleSystem> play_burst_;
};
