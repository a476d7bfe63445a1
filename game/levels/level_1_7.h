#pragma once
// Levels 1 and 7: the silhouette search. Sixteen objects lie over a scene; the frame on the left
// shows the silhouette of one of them; tapping that object finds it and the silhouette moves on,
// in a shuffled order, until all sixteen are found. Level 7 is the same puzzle with the pictures
// and timings of its row in the table below.

#include <string>
#include <vector>

#include "game/levels/level_frame.h"

/// What tells the two search levels apart.
struct SearchLevelData {
    int level;
    const char* background;               // scene picture
    const char* object_format;            // object i, %d = i
    const char* shadow_format;            // silhouette of object k, %d = k
    float start_lock;                     // the background's delay at start
    float praise_delay;                   // silence before the praise voice
    std::vector<engine::Vec2> positions;  // object i at positions[i - 1]; one per find
};

class level_1 : public LevelFrame {
  public:
    /// Tag of an object once found.
    static constexpr int kFoundTag = 1001;
    /// Touch off and the silhouette's change after a find; the popup's delay after the last.
    static constexpr float kFindPause = 0.75f;

    level_1();

    /// Moves the silhouette on to the next object of the order.
    void image_change();

    /// The search order (object numbers), the position in it and the objects found so far.
    const std::vector<int>& order() const { return order_; }
    int step_index() const { return step_index_; }
    int found_count() const { return found_count_; }
    /// The object asked for now.
    int asked_for() const { return order_.at(static_cast<std::size_t>(step_index_)); }
    /// Object i (1 … the level's success count).
    engine::Sprite* object(int i) const {
        return objects_.at(static_cast<std::size_t>(i - 1)).get();
    }
    engine::Sprite* silhouette() const { return silhouette_.get(); }
    engine::Sprite* background() const { return background_.get(); }
    engine::Label* counter_label() const { return counter_label_.get(); }
    const SearchLevelData& data() const { return data_; }

  protected:
    explicit level_1(const SearchLevelData& data);

    bool build_puzzle() override;
    engine::Node* start_lock_sprite() const override { return background_.get(); }
    float start_lock_seconds() const override { return data_.start_lock; }
    int success_counter() const override { return found_count_; }
    /// The object the silhouette asks for.
    std::optional<FirstMove> first_move() const override;
    /// The hand stays over a wrong tap: it goes when the object it points at is found.
    bool first_touch_hides_hint() const override { return false; }
    void puzzle_touches_began(const std::vector<engine::Touch*>& touches) override;

  private:
    void found(engine::Sprite* object);

    const SearchLevelData& data_;
    std::vector<int> order_;
    int step_index_ = 0;
    int found_count_ = 0;
    std::vector<engine::Ptr<engine::Sprite>> objects_;
    engine::Ptr<engine::Sprite> background_, panel_round_, panel_square_, silhouette_;
    engine::Ptr<engine::Label> counter_label_;
    std::string count_text_, total_text_, counter_text_;
};

class level_7 : public level_1 {
  public:
    level_7();
};

