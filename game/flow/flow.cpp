/*
 * Creates the scene asked for and passes it to the director through one helper, show, so the null
 * check and the choice between cut and fade stand in one place.
 */
#include "game/flow/flow.h"

#include "engine/director/director.h"
#include "engine/services/audio.h"
#include "engine/services/files.h"
#include "engine/services/texture_cache.h"
#include "game/flow/level_pictures.h"
#include "game/levels/level_registry.h"
#include "game/screens/level_screen.h"
#include "game/screens/main_screen.h"
#include "game/state/level_table.h"

namespace flow {

namespace {

bool show(engine::Ptr<engine::Scene> scene, Transition how) {
    // A scene that could not be built stops here, before the director is touched, so the running
    // one stays.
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

void prepare_level(int n) {
    const LevelInfo* info = level_info(n);
    if (!info) return;
    // Only names are worked out here; the texture cache does the loading.
    engine::TextureCache::instance().prefetch(level_pictures(n));
    // Under the name its play will ask for (a language's own recording where there is one).
    engine::audio().preload_effect(engine::FileUtils::instance().variant_name(info->instruction));
}

bool open_level(int n, Transition how) {
    // The false of show is how a failed build reaches the caller.
    return show(create_level_scene(n), how);
}

}  // namespace flow
