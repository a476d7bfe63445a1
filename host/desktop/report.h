#pragma once
// The JSON report of a session: how many steps ran, which scenes ran when, every level result,
// the settings store, every sound started and the volumes at the end.
//
//   {"steps": 9000,
//    "scenes": [{"step": 0, "scene": "SplashScreen", "level": 0}, ...],
//    "results": [{"step": 2400, "level": 1, "success": true}, ...],
//    "store": {"Level_2_open": {"type": "int", "value": 1}, ...},
//    "sounds": [{"step": 60, "file": "Vocal_level_1.mp3", "kind": "effect"}, ...],
//    "volumes": {"music": 0.5, "effects": 1},
//    "physics": "7f3a9c01d2e4b856",
//    "outcome": {"level": 4, "result": "won", "before_hand_over": false,
//                "hand_over_step": 1200, "step": 3400}}
//
// "outcome" is there only in runs where the solver takes over from a child's input (--chaos,
// --then-autoplay); its "result" is "won", "failed early", "timed out" or "no result", and
// "hand_over_step" is null when the solver never took over.
// "level" of a scene is the level number of a level scene and 0 for the other screens.
// "physics" is the fingerprint of the physics world (physics_fingerprint): in a result, of the
// level's world as the result showed (only levels that have one); at the end, of the running
// scene's world, or null when it has none. Two machines give the same report only when their
// physics agreed to the last bit.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/node.h"
#include "engine/services/settings_store.h"

namespace autoplay {

struct SceneEntry {
    std::uint64_t step = 0;
    std::string scene;
    int level = 0;
    bool operator==(const SceneEntry&) const = default;
};

struct ResultEntry {
    std::uint64_t step = 0;
    int level = 0;
    bool success = false;
    std::optional<std::uint64_t> physics;
    bool operator==(const ResultEntry&) const = default;
};

struct SoundEntry {
    std::uint64_t step = 0;
    std::string file;
    std::string kind;  // "music" or "effect"
    bool operator==(const SoundEntry&) const = default;
};

struct OutcomeEntry {
    int level = 0;
    std::string result;
    bool before_hand_over = false;
    std::optional<std::uint64_t> hand_over_step;
    std::uint64_t step = 0;
};

struct SessionReport {
    std::uint64_t steps = 0;
    std::vector<SceneEntry> scenes;
    std::vector<ResultEntry> results;
    std::vector<engine::SettingEntry> store;
    std::vector<SoundEntry> sounds;
    float music_volume = 0;
    float effects_volume = 0;
    std::optional<std::uint64_t> physics;
    std::optional<OutcomeEntry> outcome;
};

/// The report as one JSON object (UTF-8, ends with a newline). Non-finite floats are null.
std::string report_json(const SessionReport& report);

/// `text` as a JSON string literal, quotes included. Bytes that are not valid UTF-8 become
/// U+FFFD so that the output is always valid JSON.
std::string json_string(std::string_view text);

/// A hash of the position and angle of every body of the world of the scene's top layer, in
/// the world's body order: FNV-1a over the bits of each body's x, y and angle. None for a scene
/// without a physics world.
std::optional<std::uint64_t> physics_fingerprint(const engine::Scene& scene);

/// The class of the scene's top layer ("SplashScreen", "Main_Screen", "Level_Screen",
/// "level_1" … ; level 13 runs "level_6"); "Scene" for a scene without a layer.
std::string scene_class_name(const engine::Scene& scene);
/// The level number of a level scene (13 for level 13), 0 for any other scene.
int scene_level(const engine::Scene& scene);

}  // namespace autoplay
