/*
 * Compares the JSON session report character for character, then checks the helpers that supply
 * its contents: string escaping, scene names, level numbers and the physics fingerprint. The first
 * three tests work on plain values, while the SceneNames tests launch the game and build real
 * scenes. Levels that are not built are skipped, so the coverage of those tests depends on the
 * build.
 */
#include "host/desktop/report.h"

#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/levels/level_registry.h"
#include "game/levels/physics_level.h"
#include "game/screens/level_screen.h"
#include "game/screens/main_screen.h"
#include "game/screens/splash_screen.h"
#include "game/state/globals.h"
#include "support/game_harness.h"

namespace {

using autoplay::json_string;

TEST(Report, HasEveryPartInItsShape) {
    autoplay::SessionReport r;
    r.steps = 1291;
    r.scenes = {{0, "SplashScreen", 0}, {647, "level_1", 1}};
    // The first two results have no fingerprint and so print no "physics" key at all, unlike the
    // report's own "physics", which prints null when absent.
    r.results = {{735, 1, true}, {8000, 1, false}, {9000, 3, true, 0x00c0ffee00000001}};
    // Each entry prints its type beside its value, since 1.0f and 1 both print as 1. The string is
    // constructed explicitly because a bare literal is a pointer, which also converts to bool.
    r.store = {{"AdScaleRatio", 1.0f},
               {"Level_2_open", 1},
               {"isMusicOn", true},
               {"name \"x\"", std::string("a\\b")}};
    r.sounds = {{0, "bg_music.mp3", "music"}, {59, "tap button.mp3", "effect"}};
    // Prints as 0.1, not as the longer decimal expansion of the nearest float.
    r.music_volume = 0.1f;
    r.effects_volume = 1.0f;
    // Fingerprints are written as strings of 16 hex digits with leading zeros kept, because many
    // JSON readers hold numbers as doubles, which are exact only up to 53 bits.
    r.physics = 0xfedcba9876543210;
    EXPECT_EQ(autoplay::report_json(r),
              "{\n"
              "  \"steps\": 1291,\n"
              "  \"scenes\": [\n"
              "    {\"step\": 0, \"scene\": \"SplashScreen\", \"level\": 0},\n"
              "    {\"step\": 647, \"scene\": \"level_1\", \"level\": 1}\n"
              "  ],\n"
              "  \"results\": [\n"
              "    {\"step\": 735, \"level\": 1, \"success\": true},\n"
              "    {\"step\": 8000, \"level\": 1, \"success\": false},\n"
              "    {\"step\": 9000, \"level\": 3, \"success\": true, "
              "\"physics\": \"00c0ffee00000001\"}\n"
              "  ],\n"
              "  \"store\": {\n"
              "    \"AdScaleRatio\": {\"type\": \"float\", \"value\": 1},\n"
              "    \"Level_2_open\": {\"type\": \"int\", \"value\": 1},\n"
              "    \"isMusicOn\": {\"type\": \"bool\", \"value\": true},\n"
              "    \"name \\\"x\\\"\": {\"type\": \"string\", \"value\": \"a\\\\b\"}\n"
              "  },\n"
              "  \"sounds\": [\n"
              "    {\"step\": 0, \"file\": \"bg_music.mp3\", \"kind\": \"music\"},\n"
              "    {\"step\": 59, \"file\": \"tap button.mp3\", \"kind\": \"effect\"}\n"
              "  ],\n"
              "  \"volumes\": {\"music\": 0.1, \"effects\": 1},\n"
              "  \"physics\": \"fedcba9876543210\"\n"
              "}\n");
}

// JSON has no infinity or NaN, so both become null; an empty list closes on the same line.
TEST(Report, EmptyListsAndNonFiniteNumbersStayValidJson) {
    autoplay::SessionReport r;
    r.store = {{"odd", std::numeric_limits<float>::infinity()}};
    r.music_volume = std::nanf("");
    EXPECT_EQ(autoplay::report_json(r),
              "{\n  \"steps\": 0,\n  \"scenes\": [],\n  \"results\": [],\n"
              "  \"store\": {\n    \"odd\": {\"type\": \"float\", \"value\": null}\n  },\n"
              "  \"sounds\": [],\n  \"volumes\": {\"music\": null, \"effects\": 0},\n"
              "  \"physics\": null\n}\n");
}

TEST(Report, StringsAreEscapedAndAlwaysValidUtf8) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"quote \" and \\", "\"quote \\\" and \\\\\""},
        {"\n\r\t", "\"\\n\\r\\t\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("nul\0x", 5), "\"nul\\u0000x\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x88", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x88\""},
        {"bad \xff byte", "\"bad \\ufffd byte\""},
        {"cut \xe2\x82", "\"cut \\ufffd\\ufffd\""},
        {"overlong \xc0\xaf", "\"overlong \\ufffd\\ufffd\""},
        {"surrogate \xed\xa0\x80", "\"surrogate \\ufffd\\ufffd\\ufffd\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json_string(c.in), c.out) << c.in;
}

class SceneNames : public test::GameTest {};

TEST_F(SceneNames, AreTheClassesOfTheScenes) {
    game.launch();
    struct Case {
        engine::Ptr<engine::Scene> scene;
        const char* name;
        int level;
    };
    std::vector<Case> cases = {
        {SplashScreen::createScene(), "SplashScreen", 0},
        {Main_Screen::createScene(), "Main_Screen", 0},
        {Level_Screen::createScene(), "Level_Screen", 0},
    };
    for (int n : {1, 7, 13}) {
        if (!level_is_built(n)) continue;
        // The class name does not always follow the level number: level 13 is built by level_6,
        // yet scene_level must still report 13.
        cases.push_back({create_level_scene(n), n == 13 ? "level_6" : n == 7 ? "level_7" : "level_1", n});
    }
    for (const Case& c : cases) {
        ASSERT_TRUE(c.scene) << c.name;
        EXPECT_EQ(autoplay::scene_class_name(*c.scene), c.name);
        EXPECT_EQ(autoplay::scene_level(*c.scene), c.level) << c.name;
    }
    EXPECT_EQ(autoplay::scene_class_name(*engine::Scene::create()), "Scene");
}

// The fingerprint sees the last bit of every body's x, y and angle, and nothing but the bodies.
TEST_F(SceneNames, PhysicsFingerprintSeesTheLastBitOfEveryBody) {
    game.launch();
    // A scene without physics bodies gives no value, which is distinct from any fingerprint.
    EXPECT_FALSE(autoplay::physics_fingerprint(*Main_Screen::createScene()));
    if (level_is_built(1)) {
        Current_Level = 1;
        EXPECT_FALSE(autoplay::physics_fingerprint(*create_level_scene(1)));
    }
    for (int n : {3, 8, 10}) {
        if (!level_is_built(n)) continue;
        // The global is set to the same level before the scene is created, as for level 1 above.
        Current_Level = n;
        const engine::Ptr<engine::Scene> scene = create_level_scene(n);
        // The level object is the scene's first child; the cast gives null if it is not a
        // PhysicsLevel, hence the assertion before world() is used.
        auto* level = dynamic_cast<PhysicsLevel*>(scene->children().front().get());
        ASSERT_NE(level, nullptr) << "level " << n;
        const std::optional<std::uint64_t> start = autoplay::physics_fingerprint(*scene);
        ASSERT_TRUE(start) << "level " << n;
        // Taking the fingerprint again with no step in between must give the same value.
        EXPECT_EQ(autoplay::physics_fingerprint(*scene), start) << "level " << n;
        for (b2Body* b = level->world().GetBodyList(); b; b = b->GetNext()) {
            const b2Vec2 p = b->GetPosition();
            const float a = b->GetAngle();
            // Stepping towards infinity gives the very next float, so each nudge is the smallest
            // possible change; 1.0f, for example, becomes about 1.00000012f.
            const float up = std::numeric_limits<float>::infinity();
            const struct {
                b2Vec2 at;
                float angle;
            } nudges[] = {{{std::nextafter(p.x, up), p.y}, a},
                          {{p.x, std::nextafter(p.y, up)}, a},
                          {p, std::nextafter(a, up)}};
            for (const auto& nudge : nudges) {
                // Box2D does not allow SetTransform while the world is stepping; no step is
                // running here.
                b->SetTransform(nudge.at, nudge.angle);
                EXPECT_NE(autoplay::physics_fingerprint(*scene), start) << "level " << n;
            }
            // Restores the exact saved values, so that the next body is tested with all others at
            // their starting places.
            b->SetTransform(p, a);
        }
        // With every body put back the value must return to the start, so the moves themselves
        // leave no trace in it.
        EXPECT_EQ(autoplay::physics_fingerprint(*scene), start) << "level " << n;
    }
}

}  // namespace
