#include "game/flow/flow.h"

#include "engine/director/director.h"
#include "game/levels/level_registry.h"
#include "game/screens/level_screen.h"
#include "game/screens/main_screen.h"

namespace flow {

namespace {

bool show(engine::Ptr<engine::Scene> scene, Transition how) {
    if (!scene) return false;
    auto& director = engine::Director::instance();
    if (how == Transition::Fade) {
        director.replace_scene_with_fade(scene);
    } else {
        director.replace_scene(std::move(scene));
    }
    return true;
}

}  // namespace

void open_main_screen(Transition how) {
    show(Main_Screen::createScene(), how);
}

void open_level_select(Transition how) {
    show(Level_Screen::createScene(), how);
}

bool open_level(int n, Transition how) {
    return show(create_level_scene(n), how);
}

}  // namespace flow
