/*
 * Builds and runs the silhouette search for both levels, which differ only in the constant row
 * handed to the constructor. build_puzzle fills order_ first, because asked_for() reads it to
 * choose the silhouette. A tap on the wanted object goes to found(), which counts it and either
 * schedules image_change() to advance step_index_ or, on the last find, ends the level. An
 * object's tag carries its state: its own number while hidden, kFoundTag afterwards.
 */
#include "game/levels/level_1_7.h"

#include <cassert>

#include "engine/actions/action.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_registry.h"

namespace {

// clang-format off
const SearchLevelData kLevel1{
    1,
    "Phase_1_Background.png",
    "Phase_1_main_%d.png",
    "Phase_1_shadow_%d.png",
    2.0f,
    0.5f,
    {{495, 321}, {527, 675}, {600, 444}, {239, 409}, {685, 238}, {250, 148}, {519, 238}, {870, 672},
      {609, 608}, {463, 142}, {914, 110}, {83, 425}, {49, 298}, {744, 533}, {687, 171}, {811, 331}},
};

const SearchLevelData kLevel7{
    7,
    "Phase_7_Background.png",
    "Phase_7_main_%d.png",
    "Phase_7_shadow_%d.png",
    2.5f,
    0.2f,
    {{324, 425}, {793, 114}, {563, 277}, {460, 285}, {555, 376}, {193, 191}, {132, 265}, {727, 412},
      {641, 394}, {68, 483}, {368, 321}, {784, 238}, {234, 113}, {793, 458}, {666, 291}, {726, 627}},
};
// clang-format on

// Both levels share the frame on the left and its pictures.
constexpr const char* kPanelRound = "Phase_1_panel_round.png";
constexpr const char* kPanelSquare = "Phase_1_panel_square.png";
constexpr engine::Vec2 kPanelRoundAt{-21, 67};
constexpr engine::Vec2 kPanelSquareAt{-18, 172};
constexpr engine::Vec2 kSilhouetteAt{-25, 67};
constexpr engine::Vec2 kCounterAt{-21, 176};
constexpr int kCounterZ = 100;
constexpr const char* kImageChangeKey = "image_change";

}  // namespace

MINDLOFT_REGISTER_LEVEL(level_1)
MINDLOFT_REGISTER_LEVEL(level_7)

level_1::level_1() : level_1(kLevel1) {}

// data_ is a reference, so the row must outlive the level; the rows above do, being constants at
// namespace scope.
level_1::level_1(const SearchLevelData& data) : LevelFrame(data.level), data_(data) {}

std::optional<LevelFrame::FirstMove> level_1::first_move() const {
    return FirstMove{object(asked_for())->position(), std::nullopt};
}

bool level_1::build_puzzle() {
    const int objects = info().success_count;
    // There must be one position per find. Where asserts are compiled out, a row that is too short
    // still throws at the at() below, while surplus positions are ignored.
    assert(static_cast<int>(data_.positions.size()) == objects);
    Rendom_generated(order_, objects);
    step_index_ = 0;
    found_count_ = 0;

    background_ = placed(data_.background, {512, 384});
    add_child(background_);
    add_time_frame();
    panel_round_ = placed(kPanelRound, kPanelRoundAt);
    add_child(panel_round_);
    panel_square_ = placed(kPanelSquare, kPanelSquareAt);
    add_child(panel_square_);
    silhouette_ = placed(numbered(data_.shadow_format, asked_for()), kSilhouetteAt);
    add_child(silhouette_);
    objects_.clear();
    for (int i = 1; i <= objects; ++i) {
        auto object = placed(numbered(data_.object_format, i),
                             data_.positions.at(static_cast<std::size_t>(i - 1)));
        // The tag is what a tap is matched against. Object numbers must stay clear of kFoundTag
        // (1001), or an unfound object would count as found.
        object->set_tag(i);
        objects_.push_back(object);
        add_child(object);
    }

    count_text_ = std::to_string(found_count_);
    total_text_ = " / " + std::to_string(objects);
    counter_text_ = count_text_ + total_text_;
    counter_label_ = engine::Label::create_with_ttf(counter_text_, "comicbd.ttf", 23);
    counter_label_->set_position(kCounterAt);
    counter_label_->set_text_color({255, 255, 255, 255});
    counter_label_->enable_outline({0, 0, 0, 255}, 2);
    add_child(counter_label_, kCounterZ);
    return true;
}

// The wanted object is tested first, so it wins even where another object's box covers the same
// point. Boxes are rectangles, so a tap on an empty corner of a picture counts too.
void level_1::puzzle_touches_began(const std::vector<engine::Touch*>& touches) {
    const engine::Vec2 p = first_touch_in_layer(touches);
    const int wanted = asked_for();
    for (const auto& object : objects_) {
        if (object->tag() == wanted && object->bounding_box().contains(p)) {
            found(object.get());
            return;
        }
    }
    // Another object than the one asked for: a gentle "not that one", and nothing else.
    for (const auto& object : objects_) {
        if (object->tag() != kFoundTag && object->bounding_box().contains(p)) {
            helper_class::Soft_no_sound();
            return;
        }
    }
}

void level_1::found(engine::Sprite* object) {
    ++found_count_;
    hide_hint();
    helper_class::Tap_sound();
    if (helper_class* fx = effects()) fx->parti_main(object->position(), 0);
    // Until image_change() runs, asked_for() still names this object; the new tag keeps it from
    // being found and counted twice.
    object->set_tag(kFoundTag);
    object->stop_all_actions();
    object->run_action(fade_away());
    set_touch_off();
    schedule_touch_on(kFindPause);

    count_text_ = std::to_string(found_count_);
    counter_text_ = count_text_ + total_text_;
    counter_label_->set_string(counter_text_);

    // With 16 objects, finds 1 to 15 schedule the next silhouette, timed with the return of touch;
    // the 16th falls through to the win.
    if (found_count_ < info().success_count) {
        schedule_once([this] { image_change(); }, kFindPause, kImageChangeKey);
        return;
    }
    silhouette_->stop_all_actions();
    silhouette_->run_action(fade_away());
    level_solved({kFindPause, kFindPause, data_.praise_delay});
}

void level_1::image_change() {
    // At the last object the step stays put, so asked_for() never reads past the end of order_.
    if (step_index_ + 1 >= static_cast<int>(order_.size())) return;
    ++step_index_;
    silhouette_->set_texture(numbered(data_.shadow_format, asked_for()));
}

level_7::level_7() : level_1(kLevel7) {}
