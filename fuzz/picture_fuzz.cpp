// Picture bytes through the size check and the decoder: a picture comes back no larger than the
// limit, or none does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/log.h"
#include "engine/services/texture_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    engine::set_log_enabled(false);
    auto& cache = engine::TextureCache::instance();
    {
        const std::string bytes(reinterpret_cast<const char*>(data), size);
        engine::Ptr<engine::Texture> texture = cache.add_image_data("fuzz", bytes);
        constexpr int limit = engine::TextureCache::kMaxPictureSide;
        if (texture && (texture->width() > limit || texture->height() > limit)) std::abort();
    }
    cache.clear();
    return 0;
}
