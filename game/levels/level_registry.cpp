/*
 * Turns a level number into a scene through two lookups: the number picks a row of the level
 * table, and the row's class name picks a factory in the class registry. Registrations fill that
 * registry, so the answers given here depend on which of them have already run.
 */
#include "game/levels/level_registry.h"

#include "game/levels/class_registry.h"
#include "game/state/level_table.h"
#include "game/state/globals.h"

namespace {

using Registry = ClassRegistry<LevelSceneFactory>;

LevelSceneFactory factory_for(int n) {
    const LevelInfo* info = level_info(n);
    if (!info) return nullptr;
    return Registry::instance().find(info->class_name);
}

}  // namespace

// The result is true even for a duplicate name; it only gives the macro's namespace-scope constant
// an initialiser, so that registration runs during static initialisation.
bool register_level_class(const char* class_name, LevelSceneFactory create) {
    Registry::instance().add(class_name, create);
    return true;
}

engine::Ptr<engine::Scene> create_level_scene(int n) {
    LevelSceneFactory f = factory_for(n);
    if (!f) return nullptr;
    // The number goes in before the scene is built: the level 6 class reads it.
    const std::int32_t previous = Current_Level;
    Current_Level = n;
    engine::Ptr<engine::Scene> scene = f();
    if (!scene) Current_Level = previous;
    return scene;
}

// True promises a factory, not a scene: the set-up run by create_level_scene can still fail.
bool level_is_built(int n) {
    return factory_for(n) != nullptr;
}

std::vector<int> built_levels() {
    std::vector<int> out;
    // The walk ends at the first number without a row, so the table's numbers must have no gaps.
    for (int n = 1; level_info(n); ++n) {
        if (level_is_built(n)) out.push_back(n);
    }
    return out;
}

std::vector<std::string> registered_level_classes() {
    return Registry::instance().names();
}

std::vector<std::string> level_registry_problems() {
    std::vector<std::string> out;
    for (const auto& name : Registry::instance().duplicates()) {
        out.push_back("level class \"" + name + "\" is registered twice");
    }
    for (const auto& name : classes_missing_from_table(registered_level_classes())) {
        out.push_back("level class \"" + name + "\" has no row in the level table");
    }
    return out;
}

std::vector<std::string> classes_missing_from_table(const std::vector<std::string>& class_names) {
    std::vector<std::string> out;
    for (const auto& name : class_names) {
        bool named = false;
        for (int n = 1; const LevelInfo* info = level_info(n); ++n) {
            named = named || name == info->class_name;
        }
        if (!named) out.push_back(name);
    }
    return out;
}
