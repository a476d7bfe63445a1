#include "host/desktop/overlay.h"

#include "engine/actions/action.h"
#include "engine/director/director.h"
#include "engine/input/events.h"
#include "engine/scene/renderer.h"
#include "game/state/language.h"

namespace desktop {

namespace {

constexpr const char* kFont = "DejaVu Sans";

// Sets the order on each node of the subtree as it stands, so it has to run after the last child
// is added.
void raise_all(engine::Node& node) {
    node.set_global_z_order(kOverlayGlobalZ);
    for (const auto& child : node.children()) raise_all(*child);
}

constexpr engine::Color4B kInk{59, 43, 79, 255};

// A big round picture button with its word under it: a finger-sized target a child knows by
// its picture.
engine::Ptr<engine::MenuItem> picture_button(const char* picture, const std::string& word,
                                             engine::MenuItem::Callback callback) {
    auto item = engine::MenuItemImage::create(picture, picture, std::move(callback));
    const engine::Size size = item->content_size();
    auto label = engine::Label::create_with_system_font(word, kFont, 34);
    label->set_text_color(kInk);
    label->set_position(size.width / 2, -24);
    item->add_child(label);
    return item;
}

}  // namespace

engine::Ptr<Confirmation> Confirmation::create(const std::string& question,
                                               std::function<void(bool yes)> on_answer) {
    auto layer = engine::make<Confirmation>();
    layer->on_answer_ = std::move(on_answer);

    // The game's own panel, as the parents' gate and the rate popup have.
    auto panel = engine::Sprite::create("Gate_panel.png");
    panel->set_position(512, 384);
    layer->add_child(panel);
    auto text = engine::Label::create_with_system_font(question, kFont, 40);
    text->set_text_color(kInk);
    const float width = text->content_size().width;
    if (width > 680) text->set_scale(680 / width);  // longer questions in other languages
    text->set_position(512, 530);
    layer->add_child(text);

    Confirmation* self = layer.get();
    // No (go on playing) first, on the left: the answer a child should find.
    layer->no_ = picture_button("Exit_no.png", language::text("exit.no"),
                                [self](engine::MenuItem*) { self->answer(false); });
    layer->yes_ = picture_button("Exit_yes.png", language::text("exit.yes"),
                                 [self](engine::MenuItem*) { self->answer(true); });
    layer->no_->set_position(362, 360);
    layer->yes_->set_position(662, 360);
    auto menu = engine::Menu::create({layer->no_, layer->yes_});
    menu->set_position(0, 0);
    layer->add_child(menu);

    // Claims every touch the buttons do not, so nothing underneath reacts meanwhile.
    auto blocker = engine::TouchOneByOneListener::create();
    blocker->set_swallow_touches(true);
    blocker->on_touch_began = [](engine::Touch*) { return true; };
    layer->add_listener(blocker);

    // The back key (Escape) answers No; no key reaches the game while the question is up.
    auto keys = engine::KeyboardListener::create();
    keys->set_swallow_keys(true);
    keys->on_key_released = [self](int key) {
        if (key == engine::kKeyBack) self->answer(false);
    };
    layer->add_listener(keys);

    raise_all(*layer);
    return layer;
}

void Confirmation::answer(bool yes) {
    // Removal may drop the last other reference, so this one keeps the object and its callback
    // alive until the end. Removing first also means the callback finds the question already gone.
    engine::Ptr<Confirmation> keep(this);
    remove_from_parent(true);
    if (on_answer_) on_answer_(yes);
}

void Confirmation::draw(engine::Renderer& renderer, const engine::AffineTransform& world,
                        std::uint8_t opacity) {
    // The screen behind is dimmed: it goes on moving, but the question is what shows.
    const auto alpha = static_cast<std::uint8_t>(170 * opacity / 255);
    renderer.fill_rect(content_size(), world, {20, 12, 40, alpha});
}

// Returns null when no scene is running. The label removes itself after about four and a half
// seconds, so a caller must not keep the plain pointer longer than that.
engine::Label* show_message(const std::string& text) {
    engine::Scene* scene = engine::Director::instance().running_scene();
    if (scene == nullptr) return nullptr;
    // Only one message shows at a time; without this, a new one would be drawn over the old at the
    // same place.
    if (engine::Node* old = scene->child_by_name(kMessageName)) old->remove_from_parent(true);
    auto label = engine::Label::create_with_system_font(text, kFont, 24);
    label->enable_outline({0, 0, 0, 255}, 2);
    const float width = label->content_size().width;
    // A label 1400 wide is scaled by 0.7 to 980; shorter ones keep their size.
    if (width > 980) label->set_scale(980 / width);  // long paths still fit the screen
    label->set_position(512, 40);
    label->set_global_z_order(kOverlayGlobalZ);
    engine::Label* raw = label.get();
    label->run_action(engine::seq({engine::DelayTime::create(4.0f), engine::FadeOut::create(0.5f),
                                   engine::CallFunc::create([raw] { raw->remove_from_parent(); })}));
    scene->add_child(label, 0, kMessageName);
    return raw;
}

}  // namespace desktop
