#pragma once
// The one list of level classes: maps level numbers 1 … 20 to the class that builds the scene.

#include "engine/scene/node.h"

/// Builds the scene of level n with its class (level 13 with level_6's class); null when the
/// number is out of range or its class is not built yet. The caller stores Current_Level first.
engine::Ptr<engine::Scene> create_level_scene(int n);

/// True when level n has a class that can build it.
bool level_is_built(int n);
