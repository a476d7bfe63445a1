/*
 * Runs the memory game for three levels from one data row each. build_puzzle creates card and box
 * n together, then order_ decides the place they share. A tap goes through open_card, which counts
 * the turn's cards and calls judge_turn on the second; won() follows once matched_pairs_ reaches
 * kPairs. A card's opacity doubles as its open or closed flag, so changing it for looks would
 * change which cards can be tapped.
 */
#include "game/levels/level_2_5_19.h"

#include <string>

#include "engine/actions/action.h"
#include "engine/services/audio.h"
#include "game/effects/design_scale.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_registry.h"
#include "game/state/globals.h"

namespace {

// clang-format off
//                          level animals  card picture               popup first  even
const MemoryLevelData kLevel2{2,  4,  "Phase_2_animal_%d.png",  true,        false};
// With 24 cards, 6 animals give four cards of each, and any two of them make a pair. The number of
// animals must leave an even count of each (here 6, 4 and 2 cards), or some card could never be
// matched.
const MemoryLevelData kLevel5{5,  6,  "Phase_5_animal_%d.png",  false,       false};
const MemoryLevelData kLevel19{19, 12, "Phase_19_animal_%d.png", false,       true};
// clang-format on

constexpr const char* kBoardPicture = "Phase_2_frame.png";
constexpr const char* kCoverPicture = "Phase_2_frame_box.png";

// Makes a new action on each call, since a mismatch moves two boxes at once and a running action
// belongs to one node.
engine::Ptr<engine::ActionInterval> cover_to(float scale) {
    return engine::EaseBackInOut::create(engine::ScaleTo::create(level_2::kCoverMove, scale));
}

}  // namespace

// clang-format off
const std::array<engine::Vec2, level_2::kCards> level_2::kPlaces{{
    {180, 530}, {310, 530}, {440, 530}, {570, 530}, {700, 530}, {830, 530},
    {180, 390}, {310, 390}, {440, 390}, {570, 390}, {700, 390}, {830, 390},
    {180, 250}, {310, 250}, {440, 250}, {570, 250}, {700, 250}, {830, 250},
    {180, 110}, {310, 110}, {440, 110}, {570, 110}, {700, 110}, {830, 110},
}};
// clang-format on

MINDLOFT_REGISTER_LEVEL(level_2)
MINDLOFT_REGISTER_LEVEL(level_5)
MINDLOFT_REGISTER_LEVEL(level_19)

level_2::level_2() : level_2(kLevel2) {}

level_2::level_2(const MemoryLevelData& data) : LevelFrame(data.level), data_(data) {}

// Compares positions, not card numbers, because the cards are shuffled. Heights within 1 unit
// count as the same row, where the smaller x wins: of boxes at (310, 530) and (180, 530) the
// second is chosen. Before the boxes exist there is no move to show.
std::optional<LevelFrame::FirstMove> level_2::first_move() const {
    const engine::Sprite* first = nullptr;
    for (int n = 1; n <= kCards; ++n) {
        const engine::Sprite* box = cover(n);
        if (!box) continue;
        const engine::Vec2 p = box->position();
        if (!first || p.y > first->position().y + 1 ||
            (p.y > first->position().y - 1 && p.x < first->position().x)) {
            first = box;
        }
    }
    if (!first) return std::nullopt;
    return FirstMove{first->position(), std::nullopt};
}

bool level_2::build_puzzle() {
    Rendom_generated(order_, kCards);
    if (static_cast<int>(order_.size()) != kCards) return false;

    board_ = engine::Sprite::create(kBoardPicture);
    board_->set_position(design_point(kBoardAt.x, kBoardAt.y));
    board_->set_scale_y(kBoardScaleY);
    add_child(board_);

    selection_counter_ = 1;
    for (int n = 1; n <= kCards; ++n) {
        auto card = engine::Sprite::create(numbered(data_.card_format, animal_of(n)));
        // The tag is the animal, and judge_turn compares nothing else. In level 5, cards 1 and 7
        // both get tag 1.
        card->set_tag(animal_of(n));
        add_child(card, kCardZ);
        // Added after its card, the box is drawn over it.
        auto cover = engine::Sprite::create(kCoverPicture);
        add_child(cover, kCardZ);
        cards_.at(static_cast<std::size_t>(n - 1)) = card;
        covers_.at(static_cast<std::size_t>(n - 1)) = cover;
    }
    for (int n = 1; n <= kCards; ++n) {
        // order_ holds place numbers from 1. If its first entry is 8, card 1 and its box go to
        // index 7, {310, 390}.
        const engine::Vec2 at = kPlaces.at(static_cast<std::size_t>(order_.at(n - 1) - 1));
        card(n)->set_position(design_point(at.x, at.y));
        cover(n)->set_position(design_point(at.x, at.y));
    }
    return true;
}

void level_2::squeeze() {
    if (!data_.uniform_scaling) {
        LevelFrame::squeeze();
        return;
    }
    // One factor for both axes keeps the pictures' proportions; the background and strip, where
    // present, get their own scale on top of the layer's.
    set_scale(kSqueeze);
    if (engine::Sprite* bg = common_background()) bg->set_scale(kStripWidening);
    if (engine::Sprite* strip = ground_strip()) strip->set_scale(kStripWidening);
}

void level_2::puzzle_touches_began(const std::vector<engine::Touch*>& touches) {
    const engine::Vec2 p = first_touch_in_layer(touches);
    // Cards never overlap, so at most one of them reacts.
    for (int n = 1; n <= kCards; ++n) {
        engine::Sprite* c = card(n);
        // Open cards are skipped, so a card can't be paired with itself and a found pair can't be
        // played again.
        if (c->opacity() == kClosed && c->bounding_box().contains(p)) open_card(n);
    }
}

void level_2::open_card(int n) {
    helper_class::Tap_sound();
    if (selection_counter_ == 1) {
        first_selected_ = n;
    } else if (selection_counter_ == 2) {
        second_selected_ = n;
    }
    // The counter goes from 1 to 2 on the first card and to 3 on the second, which triggers the
    // comparison; judge_turn then sets it back to 1.
    ++selection_counter_;

    // Stopping the box's actions also drops a pending close after a mismatch.
    cover(n)->stop_all_actions();
    cover(n)->run_action(cover_to(0));
    set_touch_off();
    schedule_touch_on(kTapPause);
    // Must come before judge_turn: on a mismatch that call marks both cards closed again, and
    // marking this one open afterwards would leave it untappable under a closed box.
    card(n)->set_opacity(kOpen);

    if (selection_counter_ == 3) judge_turn(n);
    // The twelfth pair leaves no closed card to tap, so this can't be reached a second time after
    // the win.
    if (matched_pairs_ == kPairs) won();
}

void level_2::judge_turn(int second) {
    const int first = first_selected_;
    if (card(second)->tag() == card(first)->tag()) {
        if (helper_class* fx = effects()) {
            fx->parti_main(card(second)->position(), kBurstDelay);
            fx->parti_main_two(card(first)->position(), kBurstDelay);
        }
        ++matched_pairs_;
    } else {
        // The boxes close after a look at both animals; the cards can be tapped again at once.
        for (int n : {second, first}) {
            // This runs alongside the opening move that open_card has just started on the second
            // box. The wait (0.5 s) has to stay longer than that move (0.25 s), or the two would
            // pull the scale in opposite directions. The boxes are shut again about 0.75 s after
            // the tap.
            cover(n)->run_action(
                engine::seq({engine::DelayTime::create(kMismatchShow), cover_to(1)}));
            card(n)->set_opacity(kClosed);
        }
        // Cuts off effects still sounding, such as the tap just played, before the voice starts.
        engine::audio().stop_all_effects();
        try_again_voice(this, kWrongVoiceDelay, kWrongVoiceLength);
    }
    selection_counter_ = 1;
    set_touch_off();
    schedule_touch_on(kTapPause);
}

void level_2::won() {
    if (helper_class* fx = effects()) fx->parti_full_main(kFullBurstDelay);
    // The praise runs on the background, so it also holds the start lock's check for 3 s.
    level_solved({kWinPause, kWinPause, kPraiseDelay, common_background()});
}

level_5::level_5() : level_2(kLevel5) {}

level_19::level_19() : level_2(kLevel19) {}
