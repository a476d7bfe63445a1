// A physics shape file as a level loads it: the property list, the shape reader, and every body
// it gives made in a world, with fixtures, mass and a few steps.
#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/log.h"
#include "engine/services/plist.h"
#include "game/physics/shape_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::set_log_enabled(false);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const engine::PlistResult result = engine::parse_plist(text, "fuzz.plist");
    if (!result) return 0;
    const std::optional<ShapeFile> file = read_shape_file(result.value(), "fuzz.plist");
    if (!file) return 0;
    b2World world(b2Vec2(0.0f, -10.0f));
    for (const auto& [name, body] : file->bodies) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        b2Body* b = world.CreateBody(&def);
        for (const FixtureDef& f : body.fixtures) b->CreateFixture(&f.fixture);
    }
    for (int step = 0; step < 10; ++step) world.Step(1.0f / 60.0f, 8, 3);
    return 0;
}
