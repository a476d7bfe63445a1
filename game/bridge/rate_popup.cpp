/*
 * Builds the star-rating overlay as one tree (backdrop item, panel on it, buttons on the panel)
 * and answers touches through its own listener and hit tests instead of the menu's. A touch is
 * moved into panel space and tried against the three buttons, then the stars. The contact and rate
 * branches only open the parental gate; the bridge acts later, with the pass the gate hands over.
 * isReviewRunning goes up at the end of init and comes down in the popup's own on_exit or, after
 * close_in, in that of a short-lived grace node.
 */
#include "game/bridge/rate_popup.h"

#include "engine/actions/action.h"
#include "engine/services/audio.h"
#include "game/bridge/comman_bridge.h"
#include "game/bridge/parental_gate.h"
#include "game/effects/design_scale.h"
#include "game/state/globals.h"

namespace {

// A button's box is its picture's rectangle at its place, whatever its scale: the contact and
// rate buttons answer taps even while shrunk to nothing.
engine::Rect picture_box(const engine::Node& node) {
    // The point tested against this box must be in the space of the node's parent. A 100 x 40
    // picture with its anchor at (0.5, 0.5), placed at (300, 200), gives a box starting at (250,
    // 180).
    const engine::Size size = node.content_size();
    const engine::Vec2 anchor = node.anchor_point();
    const engine::Vec2 at = node.position();
    return {at.x - anchor.x * size.width, at.y - anchor.y * size.height, size.width, size.height};
}

// A button still in its 0.6 s squash does not count as hit, so a quick second tap on it cannot
// start a second squash or repeat its action.
bool idle_under(const engine::Node& node, engine::Vec2 point) {
    return picture_box(node).contains(point) && node.number_of_running_actions() == 0;
}

void tap_sound() { engine::audio().play_effect("tap button.mp3", false, 1.0f, 0.0f, 1.0f); }

// The name is also the test for a grace node already waiting in the scene.
constexpr const char* kGraceName = "RatePopupGrace";
constexpr float kGraceSeconds = 0.3f;

// The moment after the popup closed: isReviewRunning falls when it is over or when its scene
// goes, so the flag never outlives the screen it was raised on.
class ReviewGrace : public engine::Node {
public:
    void on_exit() override {
        engine::Node::on_exit();
        isReviewRunning = false;
    }
};

}  // namespace

void RatePopup::close_in(engine::Scene& scene) {
    if (auto* popup = dynamic_cast<RatePopup*>(scene.child_by_name(CommanBridge::kRatePopupName))) {
        // This must come before the removal: on_exit reads closing_ and would otherwise lower the
        // flag at once, leaving no grace time.
        popup->closing_ = true;
    }
    scene.remove_child_by_name(CommanBridge::kRatePopupName, true);
    // With the flag already down there is nothing to delay. A second call while a grace node is
    // waiting leaves the first countdown running instead of starting another.
    if (!isReviewRunning || scene.child_by_name(kGraceName) != nullptr) return;
    auto grace = engine::make<ReviewGrace>();
    engine::Node* raw = grace.get();
    // The callback holds a plain pointer, so the action does not keep a reference to the very node
    // it runs on.
    grace->run_action(engine::seq({engine::DelayTime::create(kGraceSeconds),
                                   engine::CallFunc::create([raw] { raw->remove_from_parent(true); })}));
    scene.add_child(grace, 0, kGraceName);
}

void RatePopup::on_exit() {
    engine::Layer::on_exit();
    // Only an exit that close_in did not start lowers the flag here, such as the whole scene going
    // away; otherwise the grace node does it.
    if (!closing_) isReviewRunning = false;
}

engine::Ptr<RatePopup> RatePopup::create() {
    auto popup = engine::make<RatePopup>();
    if (!popup->init()) return nullptr;
    return popup;
}

RatePopup::RatePopup() = default;

bool RatePopup::init() {
    const float fx = design_factor_x();
    const float fy = design_factor_y();

    background_item_ = engine::MenuItemImage::create("RP_BG.png", "RP_BG.png");
    background_item_->set_scale(fx, fy);
    background_item_->normal_image()->set_opacity(150);
    background_item_->selected_image()->set_opacity(150);
    // The middle of the design area: half of 768 x 1024 when the screen is taller than wide, else
    // half of 1024 x 768.
    background_item_->set_position(screenSize.height > screenSize.width ? engine::Vec2{384, 512}
                                                                         : engine::Vec2{512, 384});
    // The dimming item is a backdrop only: enabled, its menu would claim every touch before the
    // popup's own listener could see it.
    background_item_->set_enabled(false);
    auto menu = engine::Menu::create({background_item_});
    menu->set_position(0, 0);
    add_child(menu);

    panel_ = engine::Sprite::create("RP_Back_Panel.png");
    const engine::Size backdrop = background_item_->content_size();
    // The panel becomes a child of the backdrop item, so its place is counted in the backdrop
    // picture's own units and half the picture's size centres it.
    panel_->set_position(backdrop.width * 0.5f, backdrop.height * 0.5f);
    panel_->set_scale(fx, fy);
    background_item_->add_child(panel_);
    const engine::Size panel = panel_->content_size();

    title_ = engine::Sprite::create("RP_Rate_Us.png");
    title_->set_position(panel.width * 0.5f, panel.height * 0.83f);
    panel_->add_child(title_);

    close_button_ = engine::Sprite::create("Rate_Close_Button.png");
    close_button_->set_position(537, 368);
    panel_->add_child(close_button_);

    for (int i = 0; i < 5; ++i) {
        const int tag = kFirstStarTag + i;
        auto star = engine::MenuItemImage::create("RP_Star_Off.png", "RP_Star_Off.png");
        star->set_tag(tag);
        // The tag sets the column: tag 101 gives 101 * 99 - 9906 = 93, and each next star stands
        // 99 further right, up to 489 for tag 105.
        star->set_position(static_cast<float>(tag * 99 - 9906), panel.height * 0.55f);
        panel_->add_child(star);
        auto lit = engine::Sprite::create("RP_Star_On.png");
        const engine::Size s = star->content_size();
        lit->set_position(s.width * 0.5f, s.height * 0.49f);
        // The lit picture lies over the unlit one as its child, so lighting a star is only a
        // change of visibility and the button itself stays as it is.
        lit->set_visible(false);
        star->add_child(lit);
        stars_[i] = star;
        lit_stars_[i] = lit;
    }

    // Both buttons share this one place and start at scale 0, so a new popup shows neither.
    const engine::Vec2 button_place{panel.width * 0.5f, panel.height * 0.25f};
    contact_button_ = engine::MenuItemImage::create("RP_Contect.png", "RP_Contect.png");
    contact_button_->set_tag(kContactTag);
    contact_button_->set_scale(0);
    contact_button_->set_position(button_place);
    panel_->add_child(contact_button_);
    rate_button_ = engine::MenuItemImage::create("RP_Rate.png", "RP_Rate.png");
    rate_button_->set_tag(kRateTag);
    rate_button_->set_scale(0);
    rate_button_->set_position(button_place);
    panel_->add_child(rate_button_);

    auto listener = engine::TouchAllAtOnceListener::create();
    listener->on_touches_began = [this](const std::vector<engine::Touch*>& touches) {
        onTouchesBegan(touches);
    };
    // Only the start of a touch acts; moves and ends are ignored.
    add_listener(listener);

    // The flag is up before the popup belongs to a scene, so whoever creates one should add it;
    // leaving a scene is what lowers the flag again.
    isReviewRunning = true;
    return true;
}

void RatePopup::jellyEffect(engine::Node* node) {
    const float fx = design_factor_x();
    const float fy = design_factor_y();
    // The targets are absolute, so the end scale does not depend on the scale before. With both
    // factors 1.0 the steps are (0.9, 1), (1, 0.9) and 1.
    node->run_action(engine::seq({engine::ScaleTo::create(0.2f, fx * 0.9f, fy),
                                  engine::ScaleTo::create(0.2f, fx, fy * 0.9f),
                                  engine::ScaleTo::create(0.2f, (fx + fy) * 0.5f)}));
}

void RatePopup::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    if (touches.empty()) return;
    // Closing removes this popup from the scene; it must outlive the handler.
    engine::Ptr<RatePopup> keep(this);
    // When several touches begin together only the last one counts. Panel space is needed because
    // the buttons' and stars' positions are relative to the panel.
    const engine::Vec2 point = panel_->convert_to_node_space(touches.back()->location());
    CommanBridge* bridge = CommanBridge::getInstance();

    if (idle_under(*contact_button_, point)) {
        tap_sound();
        jellyEffect(contact_button_.get());
        // The callback captures the bridge and not the popup, so it does not depend on the popup
        // still being there when the gate is solved.
        ParentalGate::open("the rate popup's contact button",
                           [bridge](const engine::GatePass& pass) { bridge->contactUs(pass); });
    } else if (idle_under(*rate_button_, point)) {
        tap_sound();
        jellyEffect(rate_button_.get());
        ParentalGate::open("the rate popup's rate button",
                           [bridge](const engine::GatePass& pass) { bridge->giveRate(pass); });
    } else if (idle_under(*close_button_, point)) {
        tap_sound();
        jellyEffect(close_button_.get());
        bridge->Remove_ReviewPopUP();
    } else {
        for (int n = 1; n <= 5; ++n) {
            // Stars are tested by their box alone, as no action is run on them here. Star n sits
            // at index n - 1.
            if (picture_box(*stars_[n - 1]).contains(point)) {
                pickStars(n);
                break;
            }
        }
    }
}

void RatePopup::pickStars(int n) {
    // Picking the same number again changes nothing. Otherwise all stars go dark first, so going
    // from five to two leaves just the first two lit.
    if (n == chosen_stars_) return;
    for (const auto& lit : lit_stars_) lit->set_visible(false);
    for (int i = 0; i < n; ++i) lit_stars_[i]->set_visible(true);
    chosen_stars_ = n;
    // Three stars set the rate button to scale 0 and the contact button to 1; four stars set them
    // the other way round.
    rate_button_->set_scale(n < 4 ? 0.0f : 1.0f);
    contact_button_->set_scale(n < 4 ? 1.0f : 0.0f);
}
