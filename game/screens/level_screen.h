#pragma once
// The level select: a thumbnail per level of the level table, four to a page on a strip paged
// with Previous and Next, a lock on every level not yet unlocked in the store (a tap on a locked
// card gets a soft "not yet" and a small shake, and opens nothing), Home and the back key to the
// main screen.

#include <vector>

#include "engine/input/events.h"
#include "engine/scene/node.h"
#include "engine/scene/sprite.h"

class Level_Screen : public engine::Layer {
public:
    /// Seconds after it is built that the screen shows a rate popup a level asked for.
    static constexpr float kPendingPopupDelay = 0.6f;
    /// Thumbnails on one page of the strip (a 2 x 2 grid).
    static constexpr int kPerPage = 4;
    /// Pages of the strip: enough for every level of the table.
    static int pages();
    /// Width of one page of the strip.
    static constexpr float kPageWidth = 1024;
    /// Time the strip takes to slide by one page; touch is off meanwhile.
    static constexpr float kPageSlide = 1.5f;

    /// A scene holding the level select layer.
    static engine::Ptr<engine::Scene> createScene();
    static engine::Ptr<Level_Screen> create();

    /// Switch the touch listener on and off; the "on" is scheduled under "set_touch_on".
    void set_touch_on();
    void set_touch_off();
    /// Scheduled: purges the texture cache and opens the level in Current_Level (fade 0.5 s);
    /// a number without a built level opens nothing.
    void navigate();
    /// Hides the lock of every level stored as unlocked.
    void update(float dt) override;

    void onTouchesBegan(const std::vector<engine::Touch*>& touches);
    void onKeyReleased(int key);

    int page() const { return page_; }
    engine::Node* strip() const { return strip_.get(); }
    engine::Sprite* home_button() const { return home_.get(); }
    engine::Sprite* next_button() const { return next_.get(); }
    engine::Sprite* previous_button() const { return previous_.get(); }
    /// Thumbnail and lock of level i (1 … level_count()).
    engine::Sprite* thumbnail(int i) const { return thumbs_.at(i - 1).get(); }
    engine::Sprite* lock(int i) const { return locks_.at(i - 1).get(); }
    bool touch_enabled() const { return touch_ && touch_->is_enabled(); }

    /// Where thumbnail i lies on the strip: four to a page in a 2 x 2 grid on its panel.
    static engine::Vec2 thumbnail_position(int i);

private:
    bool init();

    engine::Ptr<engine::KeyboardListener> keyboard_;
    engine::Ptr<engine::TouchAllAtOnceListener> touch_;
    engine::Ptr<engine::Sprite> background_;
    engine::Ptr<engine::Sprite> home_;
    engine::Ptr<engine::Layer> strip_;
    engine::Ptr<engine::Sprite> next_;
    engine::Ptr<engine::Sprite> previous_;
    std::vector<engine::Ptr<engine::Sprite>> thumbs_;
    std::vector<engine::Ptr<engine::Sprite>> locks_;
    int page_ = 0;
};
