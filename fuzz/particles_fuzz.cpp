// A particle file as the game reads it: the property list, its configuration (embedded picture
// included) and a second of the system running on it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/base/log.h"
#include "engine/scene/particles.h"
#include "engine/services/plist.h"
#include "engine/services/texture_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::set_log_enabled(false);
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const engine::PlistResult result = engine::parse_plist(text, "fuzz.plist");
    if (!result || !result.value().as_dict()) return 0;
    std::string bad_keys;
    const engine::ParticleConfig config =
        engine::particle_config_from_plist(*result.value().as_dict(), &bad_keys);
    {
        engine::Ptr<engine::ParticleSystem> system = engine::ParticleSystem::create(config);
        for (int step = 0; step < 60 && system; ++step) system->update(1.0f / 60.0f);
    }
    // Each input starts from an empty cache, as a fresh run does.
    engine::TextureCache::instance().clear();
    return 0;
}
