#include "game/levels/level_registry.h"

#include <cstring>

#include "game/levels/level_1_7.h"
#include "game/levels/level_table.h"

namespace {

using Factory = engine::Ptr<engine::Scene> (*)();

struct ClassEntry {
    const char* class_name;
    Factory create;
};

// One line per level class; a level whose class is missing here opens nothing.
const ClassEntry kClasses[] = {
    {"level_1", &level_1::createScene},
    {"level_7", &level_7::createScene},
};

Factory factory_for(int n) {
    const LevelInfo* info = level_info(n);
    if (!info) return nullptr;
    for (const auto& c : kClasses) {
        if (c.create && std::strcmp(c.class_name, info->class_name) == 0) return c.create;
    }
    return nullptr;
}

}  // namespace

engine::Ptr<engine::Scene> create_level_scene(int n) {
    Factory f = factory_for(n);
    return f ? f() : nullptr;
}

bool level_is_built(int n) {
    return factory_for(n) != nullptr;
}
