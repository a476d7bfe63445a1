#include "game/autoplay/solver.h"

#include "engine/scene/sprite.h"
#include "game/autoplay/level_1_7_solver.h"
#include "game/levels/level_frame.h"

namespace autoplay {

engine::InputEvent touch_event(engine::TouchPhase phase, int id, engine::Vec2 screen_point) {
    engine::InputEvent e;
    e.type = engine::InputEvent::Type::touch;
    e.phase = phase;
    e.id = id;
    e.location = screen_point;
    return e;
}

engine::InputEvent key_event(int key, bool pressed) {
    engine::InputEvent e;
    e.type = engine::InputEvent::Type::key;
    e.key = key;
    e.pressed = pressed;
    return e;
}

engine::InputEvent tilt_event(double x, double y, double z) {
    engine::InputEvent e;
    e.type = engine::InputEvent::Type::acceleration;
    e.acceleration = {x, y, z, 0};
    return e;
}

engine::Vec2 screen_centre(const engine::Node& node) {
    const engine::Size s = node.content_size();
    return node.convert_to_world_space({s.width / 2, s.height / 2});
}

LevelFrame* level_layer(engine::Scene& scene) {
    for (const auto& child : scene.children()) {
        if (auto* level = dynamic_cast<LevelFrame*>(child.get())) return level;
    }
    return nullptr;
}

std::optional<ResultPopupView> read_result_popup(engine::Scene& scene) {
    LevelFrame* level = level_layer(scene);
    engine::Node* popup = level ? level->popup() : nullptr;
    if (!popup) return std::nullopt;
    ResultPopupView view;
    view.layer = popup;
    view.grown = popup->scale_x() == 1.0f && popup->scale_y() == 1.0f &&
                 popup->number_of_running_actions() == 0;
    bool has_button = false;
    for (const auto& child : popup->children()) {
        auto* sprite = dynamic_cast<engine::Sprite*>(child.get());
        if (!sprite) continue;
        const std::string& picture = sprite->picture();
        if (picture == "Black_main.png") {
            view.success = sprite->opacity() == LevelFrame::kMarked;
        } else if (picture == "SS_Home.png") {
            view.home = screen_centre(*sprite);
        } else if (picture == "Setting_Next.png" || picture == "SS_restart.png" ||
                   picture == "setting_2.png") {
            view.next = screen_centre(*sprite);
            has_button = true;
        }
    }
    if (!has_button) return std::nullopt;
    return view;
}

bool LevelSolver::done(engine::Scene& scene) const {
    return read_result_popup(scene).has_value();
}

std::unique_ptr<LevelSolver> make_solver_for(int level) {
    switch (level) {
        case 1:
        case 7:
            return std::make_unique<SearchSolver>(level);
        default:
            return nullptr;
    }
}

}  // namespace autoplay
