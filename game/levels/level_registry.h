#pragma once
// The level classes, each registered by its class name next to its own code, and the level
// table that maps the level numbers 1 … 20 to those names (level 13 uses level_6's class).
//
// In a level's source file:
//
//     MINDLOFT_REGISTER_LEVEL(level_2)
//
// registers the class level_2 (a LevelFrame with a default constructor) under "level_2". Every
// row of the level table whose class is registered is a built level.

#include <string>
#include <vector>

#include "engine/scene/node.h"

using LevelSceneFactory = engine::Ptr<engine::Scene> (*)();

/// Registers a level class under its name; used by MINDLOFT_REGISTER_LEVEL. A name registered
/// twice keeps its first factory and shows up in level_registry_problems().
bool register_level_class(const char* class_name, LevelSceneFactory create);

/// Builds the scene of level n with its class (level 13 with level_6's class), with
/// Current_Level = n from before the build on; null, with Current_Level left as it was, when the
/// number is out of range or its class is not built yet.
engine::Ptr<engine::Scene> create_level_scene(int n);

/// True when level n has a class that can build it.
bool level_is_built(int n);

/// The numbers of the built levels, in ascending order.
std::vector<int> built_levels();

/// The registered class names, sorted.
std::vector<std::string> registered_level_classes();

/// What is wrong between the registrations and the table: a class registered twice, or a
/// registered class no row of the table names. Empty when all is well; the launch logs each.
std::vector<std::string> level_registry_problems();
/// The part of that check that reads only the table: each of `class_names` that no row names.
std::vector<std::string> classes_missing_from_table(const std::vector<std::string>& class_names);

#define MINDLOFT_LEVEL_CONCAT_(a, b) a##b
#define MINDLOFT_LEVEL_CONCAT(a, b) MINDLOFT_LEVEL_CONCAT_(a, b)
/// Registers level class `cls` under the name #cls.
#define MINDLOFT_REGISTER_LEVEL(cls)                                                              \
    namespace {                                                                                   \
    [[maybe_unused]] const bool MINDLOFT_LEVEL_CONCAT(registered_level_,                          \
                                                      __LINE__) = register_level_class(#cls, [] { \
        return LevelFrame::create_scene<cls>();                                                   \
    });                                                                                           \
    }
