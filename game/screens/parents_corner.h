#pragma once
// The parents' corner, opened from the main screen through the parents' gate: which levels are
// open and won, attempts and the best time per level, the music, sound and "reduced motion"
// switches, the game's language, and "reset progress" behind a question. Everything it changes is
// stored at once.

#include <array>
#include <functional>
#include <string>

#include "engine/input/events.h"
#include "engine/scene/label.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

class ParentsCorner : public engine::Layer {
public:
    static constexpr const char* kName = "ParentsCorner";
    /// Above every scene node, like the gate.
    static constexpr float kGlobalZ = 500.0f;
    static constexpr int kLevels = 20;

    /// Lays the corner over the running scene; `on_closed` runs after it closed. Null without a
    /// running scene or with a corner up already.
    static ParentsCorner* open(std::function<void()> on_closed = {});
    /// The corner over the running scene, else null.
    static ParentsCorner* current();

    engine::Sprite* music_switch() const { return music_.get(); }
    engine::Sprite* sound_switch() const { return sound_.get(); }
    engine::Sprite* motion_switch() const { return motion_.get(); }
    engine::Sprite* reset_button() const { return reset_.get(); }
    /// Shows the language in use by its own name; a tap takes the next one the game has. Closing
    /// the corner after a change builds the main screen again in the new language.
    engine::Sprite* language_button() const { return language_.get(); }
    std::string language_words() const { return language_words_->string(); }
    engine::Sprite* close_button() const { return close_.get(); }
    /// While the reset question is up: its two answers, else null.
    engine::Sprite* reset_yes() const { return question_ ? yes_.get() : nullptr; }
    engine::Sprite* reset_no() const { return question_ ? no_.get() : nullptr; }
    /// The words on level n's card ("Level 3 won", "4 tries  best 0:42").
    std::string level_words(int n) const;

    void draw(engine::Renderer& renderer, const engine::AffineTransform& world,
              std::uint8_t opacity) override;

private:
    bool init(std::function<void()> on_closed);
    void build_levels();
    void refresh();
    bool touch_began(engine::Touch* touch);
    void ask_reset();
    void answer_reset(bool yes);
    void close();

    std::array<engine::Ptr<engine::Sprite>, kLevels> cells_;
    std::array<engine::Ptr<engine::Label>, kLevels> titles_, details_;
    engine::Ptr<engine::Sprite> music_, sound_, motion_, reset_, close_, language_;
    engine::Ptr<engine::Label> music_words_, sound_words_, motion_words_, language_words_;
    engine::Ptr<engine::Label> title_, reset_words_;
    bool language_changed_ = false;
    engine::Ptr<engine::Node> question_;
    engine::Ptr<engine::Sprite> yes_, no_;
    std::function<void()> on_closed_;
    bool closed_ = false;
};
