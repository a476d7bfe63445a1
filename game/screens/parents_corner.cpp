/*
 * Lays a panel of level cards, switches and buttons over the running scene and takes its input. A
 * tap goes through touch_began, which changes a setting and calls refresh to rewrite pictures and
 * words from the globals, the progress records and the language module, so the nodes only mirror
 * state kept elsewhere. Resetting progress goes through a question box that blocks the other
 * buttons while question_ is set. Closing removes the layer, then tells the opener, then rebuilds
 * the main screen if a language was chosen.
 */
#include "game/screens/parents_corner.h"

#include "engine/director/director.h"
#include "engine/scene/renderer.h"
#include "engine/services/audio.h"
#include "engine/services/settings_store.h"
#include "game/effects/helper_class.h"
#include "game/effects/sound_switches.h"
#include "game/flow/flow.h"
#include "game/state/globals.h"
#include "game/state/language.h"
#include "game/state/progress.h"
#include "game/state/settings_keys.h"

namespace {

constexpr const char* kFont = "DejaVu Sans";  // has every letter of every language
constexpr engine::Color4B kInk{59, 43, 79, 255};

// The order is set node by node, so the whole subtree is walked. Only children present at the call
// are reached: nodes added later need a call of their own, as ask_reset makes for its box.
void raise_all(engine::Node& node) {
    node.set_global_z_order(ParentsCorner::kGlobalZ);
    for (const auto& child : node.children()) raise_all(*child);
}

engine::Ptr<engine::Label> words(const std::string& text, float size, engine::Vec2 at) {
    auto label = engine::Label::create_with_system_font(text, kFont, size);
    label->set_text_color(kInk);
    label->set_position(at);
    return label;
}

// A pill button with its words centred on it.
engine::Ptr<engine::Sprite> pill(const char* picture, engine::Vec2 at,
                                 engine::Ptr<engine::Label>* label_out,
                                 const std::string& text) {
    // The label is the button's child, so it is placed in the button's own space, 3 units above
    // the middle. Words wider than the picture less 24 units shrink: a picture 200 wide leaves
    // 176, so words 220 wide get scale 0.8. A caller that will change the words later takes the
    // label through label_out.
    auto button = engine::Sprite::create(picture);
    button->set_position(at);
    const engine::Size s = button->content_size();
    auto label = words(text, 24, {s.width / 2, s.height / 2 + 3});
    const float width = label->content_size().width;
    if (width > s.width - 24) label->set_scale((s.width - 24) / width);
    button->add_child(label);
    if (label_out) *label_out = label;
    return button;
}

// Words on a button, drawn smaller when they would not fit inside it.
void fit_words(engine::Sprite& button, engine::Label& label, const std::string& text) {
    label.set_string(text);
    // Back to full size, or a short text following a long one would keep the smaller scale.
    label.set_scale(1.0f);
    const float room = button.content_size().width - 24;
    const float width = label.content_size().width;
    if (width > room) label.set_scale(room / width);
}

// Seconds are padded to two digits, minutes are not: 42 gives "0:42" and 125 gives "2:05". Callers
// pass zero or more.
std::string minutes_and_seconds(int seconds) {
    const int m = seconds / 60, s = seconds % 60;
    return std::to_string(m) + ":" + (s < 10 ? "0" : "") + std::to_string(s);
}

// The point must be in the space of the node's parent, where its bounding box lies. A null or
// hidden node is never hit.
bool hit(const engine::Node* node, engine::Vec2 p) {
    return node && node->is_visible() && node->bounding_box().contains(p);
}

}  // namespace

// Found by name on the running scene rather than through a stored pointer, so there is nothing to
// clear when the corner or its scene goes away.
ParentsCorner* ParentsCorner::current() {
    engine::Scene* scene = engine::Director::instance().running_scene();
    return scene ? dynamic_cast<ParentsCorner*>(scene->child_by_name(kName)) : nullptr;
}

ParentsCorner* ParentsCorner::open(std::function<void()> on_closed) {
    engine::Scene* scene = engine::Director::instance().running_scene();
    // When refused, on_closed is dropped without being called.
    if (scene == nullptr || current() != nullptr) return nullptr;
    auto corner = engine::make<ParentsCorner>();
    if (!corner->init(std::move(on_closed))) return nullptr;
    // The name is what current() searches for, and so what keeps a second corner from opening. The
    // returned pointer does not own the layer.
    scene->add_child(corner, 0, kName);
    return corner.get();
}

bool ParentsCorner::init(std::function<void()> on_closed) {
    on_closed_ = std::move(on_closed);
    auto panel = engine::Sprite::create("Corner_panel.png");
    panel->set_position(512, 384);
    add_child(panel);
    // Labels start empty here and in build_levels; refresh fills them all in one place, also after
    // a language change.
    title_ = words("", 38, {512, 705});
    add_child(title_);
    language_ = pill("Corner_switch_on.png", {165, 698}, &language_words_, "");
    add_child(language_);
    close_ = engine::Sprite::create("Rate_Close_Button.png");
    close_->set_position(962, 712);
    add_child(close_);
    build_levels();

    const float y = 165;
    music_ = pill("Corner_switch_on.png", {150, y}, &music_words_, "");
    sound_ = pill("Corner_switch_on.png", {390, y}, &sound_words_, "");
    motion_ = pill("Corner_switch_on.png", {630, y}, &motion_words_, "");
    reset_ = pill("Corner_switch_reset.png", {872, y}, &reset_words_, "");
    for (const auto& b : {music_, sound_, motion_, reset_}) add_child(b);
    // Must follow the creation of every card, switch and label, since refresh uses them without
    // null checks.
    refresh();

    // Every touch and key is the corner's while it is up.
    auto touch = engine::TouchOneByOneListener::create();
    touch->set_swallow_touches(true);
    touch->on_touch_began = [this](engine::Touch* t) { return touch_began(t); };
    add_listener(touch);
    auto keys = engine::KeyboardListener::create();
    keys->set_swallow_keys(true);
    keys->on_key_released = [this](int key) {
        if (key != engine::kKeyBack) return;
        // Back takes the gentler way out: it answers an open question with no, and closes the
        // corner only when none is up.
        if (question_) {
            answer_reset(false);
        } else {
            close();
        }
    };
    add_listener(keys);
    // Comes last, so that it reaches every child added above.
    raise_all(*this);
    return true;
}

void ParentsCorner::build_levels() {
    for (int n = 1; n <= kLevels; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        auto cell = engine::Sprite::create("Corner_cell.png");
        // Four columns, filled row by row from the top left. Level 1 sits at (160, 630); level 7
        // has column 2 and row 1, so (614, 545); level 20 ends the fifth row at (841, 290).
        cell->set_position(160.0f + 227.0f * static_cast<float>((n - 1) % 4),
                           630.0f - 85.0f * static_cast<float>((n - 1) / 4));
        const engine::Size s = cell->content_size();
        titles_[i] = words("", 22, {s.width / 2, s.height / 2 + 14});
        details_[i] = words("", 18, {s.width / 2, s.height / 2 - 15});
        cell->add_child(titles_[i]);
        cell->add_child(details_[i]);
        add_child(cell);
        cells_[i] = cell;
    }
}

void ParentsCorner::refresh() {
    title_->set_string(language::text("corner.title"));
    fit_words(*reset_, *reset_words_, language::text("corner.reset"));
    // The code itself stands in if the list holds no name for it.
    std::string name = language::current();
    for (const language::Language& l : language::languages()) {
        if (l.code == language::current()) name = l.name;
    }
    fit_words(*language_, *language_words_, name);
    for (int n = 1; n <= kLevels; ++n) {
        const auto i = static_cast<std::size_t>(n - 1);
        const progress::LevelRecord r = progress::record(n);
        // Won is tested before open, so a level that is both shows as won; the picture below
        // follows the same order.
        const char* state = r.won ? "corner.won" : r.open ? "corner.open" : "corner.locked";
        cells_[i]->set_texture(r.won    ? "Corner_cell_won.png"
                               : r.open ? "Corner_cell.png"
                                        : "Corner_cell_locked.png");
        fit_words(*cells_[i], *titles_[i],
                  language::text("corner.level") + " " + std::to_string(n) + "  " +
                      language::text(state));
        std::string detail =
            std::to_string(r.attempts) + " " + language::text("corner.tries");
        // A negative best time means there is none yet, and that part of the line is left out.
        if (r.best_seconds >= 0) {
            detail += "  " + language::text("corner.best") + " " +
                      minutes_and_seconds(r.best_seconds);
        }
        fit_words(*cells_[i], *details_[i], detail);
    }
    // The picture is set before the words, because fit_words measures the button it finds.
    auto show = [](engine::Sprite& button, engine::Label& label, const char* what, bool on) {
        button.set_texture(on ? "Corner_switch_on.png" : "Corner_switch_off.png");
        fit_words(button, label,
                  language::text(what) + ": " + language::text(on ? "corner.on" : "corner.off"));
    };
    show(*music_, *music_words_, "corner.music", isMusicOn);
    show(*sound_, *sound_words_, "corner.sound", isSoundOn);
    show(*motion_, *motion_words_, "corner.motion", isReducedMotion);
}

// n must be 1 to kLevels, as it indexes the arrays directly. The text is what refresh last wrote,
// not a new look at the records.
std::string ParentsCorner::level_words(int n) const {
    const auto i = static_cast<std::size_t>(n - 1);
    return titles_[i]->string() + " / " + details_[i]->string();
}

bool ParentsCorner::touch_began(engine::Touch* touch) {
    // True on every path claims the touch, so with swallowing on, even a tap beside the buttons
    // stays here.
    if (closed_) return true;
    const engine::Vec2 p = convert_to_node_space(touch->location());
    if (question_) {
        // The question's box is never moved from its parent's origin, so its buttons can be tested
        // with the same point as the corner's own.
        if (hit(yes_.get(), p)) answer_reset(true);
        if (hit(no_.get(), p)) answer_reset(false);
        return true;
    }
    if (hit(close_.get(), p)) {
        helper_class::Tap_sound();
        close();
    } else if (hit(music_.get(), p)) {
        SoundSwitches::setMusicStatus(isMusicOn ? 0 : 1);
        helper_class::Tap_sound();
        refresh();
    } else if (hit(sound_.get(), p)) {
        SoundSwitches::setSoundStatus(isSoundOn ? 0 : 1);
        helper_class::Tap_sound();
        refresh();
    } else if (hit(motion_.get(), p)) {
        // This switch is stored right here, while music and sound go through SoundSwitches. The
        // main screen's loops pick the new value up when its close callback restarts them.
        isReducedMotion = !isReducedMotion;
        auto& store = engine::SettingsStore::instance();
        store.set_bool(settings_keys::kIsReducedMotion, isReducedMotion);
        store.flush();
        helper_class::Tap_sound();
        refresh();
    } else if (hit(language_.get(), p)) {
        const auto& all = language::languages();
        // The next language in list order, wrapping round: with three languages, index 2 leads to
        // (2 + 1) % 3 = 0. It stays 0 if the current code is not listed; the list always holds
        // English, so index 0 exists.
        std::size_t next = 0;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (all[i].code == language::current()) next = (i + 1) % all.size();
        }
        language::choose(all[next].code);
        // Stays set for the life of the corner, even if further taps come round to the first
        // language again.
        language_changed_ = true;
        helper_class::Tap_sound();
        refresh();
    } else if (hit(reset_.get(), p)) {
        helper_class::Tap_sound();
        ask_reset();
    }
    return true;
}

void ParentsCorner::ask_reset() {
    // Built anew for each question, so its words are in the language now in use. That language
    // cannot change while the question blocks the other buttons.
    auto box = engine::make<engine::Node>();
    auto panel = engine::Sprite::create("Gate_panel.png");
    panel->set_position(512, 384);
    panel->set_scale(0.8f);
    box->add_child(panel);
    auto question = words(language::text("corner.reset_question"), 30, {512, 440});
    const float width = question->content_size().width;
    // The question may take 560 units; one 700 wide is drawn at scale 0.8.
    if (width > 560) question->set_scale(560 / width);
    box->add_child(question);
    // No first, on the left, as in every question of the game.
    no_ = pill("Corner_switch_on.png", {392, 320}, nullptr, language::text("corner.no"));
    yes_ = pill("Corner_switch_reset.png", {632, 320}, nullptr, language::text("corner.yes"));
    box->add_child(no_);
    box->add_child(yes_);
    question_ = box;
    add_child(box);
    // The pass in init ran before this box existed; without its own, the box would not share the
    // corner's global order.
    raise_all(*box);
}

// Needs question_ set, which both callers check.
void ParentsCorner::answer_reset(bool yes) {
    helper_class::Tap_sound();
    if (yes) progress::reset();
    question_->remove_from_parent(true);
    question_ = nullptr;
    // The cards still show the old records after a reset, so they are read again.
    refresh();
}

void ParentsCorner::close() {
    if (closed_) return;
    closed_ = true;
    // Removal may drop the last other reference to this layer, yet the members below are still
    // read. This reference keeps it alive until the function returns.
    engine::Ptr<ParentsCorner> keep(this);
    remove_from_parent(true);
    // Runs once the corner has left the scene, and before any language rebuild: the main screen's
    // callback touches that screen's own nodes, so it must come before the screen is replaced.
    if (on_closed_) on_closed_();
    // The screen behind was drawn in the old language: it is built again in the new one.
    if (language_changed_) flow::open_main_screen(flow::Transition::Cut);
}

void ParentsCorner::draw(engine::Renderer& renderer, const engine::AffineTransform& world,
                         std::uint8_t opacity) {
    // The dark veil follows the layer's opacity: 255 gives alpha 170, and 128 gives 170 * 128 /
    // 255 = 85. The product is an int, so it does not overflow the byte before the division.
    const auto alpha = static_cast<std::uint8_t>(170 * opacity / 255);
    renderer.fill_rect(content_size(), world, {20, 12, 40, alpha});
}
