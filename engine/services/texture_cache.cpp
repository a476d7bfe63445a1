#include "engine/services/texture_cache.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <vector>

#include "engine/base/log.h"
#include "engine/director/director.h"
#include "engine/services/files.h"

namespace engine {

namespace {

// Converts any decoded surface to the one layout every renderer expects; frees the input.
SDL_Surface* to_rgba32(SDL_Surface* s) {
    if (!s) return nullptr;
    if (s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
    SDL_Surface* converted = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    return converted;
}

// Magenta and black checks with a white cross: impossible to mistake for real art.
SDL_Surface* make_placeholder_surface() {
    const int n = TextureCache::kPlaceholderSize;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return nullptr;
    const int cell = n / 8;
    for (int y = 0; y < n; ++y) {
        auto* row = reinterpret_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < n; ++x) {
            const bool cross = std::abs(x - y) <= 1 || std::abs(x + y - (n - 1)) <= 1;
            const bool border = x < 2 || y < 2 || x >= n - 2 || y >= n - 2;
            const bool magenta = ((x / cell) + (y / cell)) % 2 == 0;
            std::uint8_t* p = row + x * 4;
            if (cross || border) {
                p[0] = p[1] = p[2] = 255;
            } else if (magenta) {
                p[0] = 255, p[1] = 0, p[2] = 255;
            } else {
                p[0] = p[1] = p[2] = 0;
            }
            p[3] = 255;
        }
    }
    return s;
}

void init_image_decoders() {
    static const bool done = [] {
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        return true;
    }();
    (void)done;
}

}  // namespace

// --- Texture ----------------------------------------------------------------------------------

Texture::Texture(std::string name, SDL_Surface* surface, bool placeholder)
    : name_(std::move(name)), surface_(surface), placeholder_(placeholder) {
    if (surface_) {
        width_ = surface_->w;
        height_ = surface_->h;
    }
}

Texture::~Texture() {
    uploads_.clear();
    if (surface_) SDL_FreeSurface(surface_);
}

Texture::Upload* Texture::upload(const void* renderer) const {
    for (const auto& [owner, up] : uploads_) {
        if (owner == renderer) return up.get();
    }
    return nullptr;
}

void Texture::set_upload(const void* renderer, std::unique_ptr<Upload> upload) {
    for (auto it = uploads_.begin(); it != uploads_.end(); ++it) {
        if (it->first == renderer) {
            if (upload) {
                it->second = std::move(upload);
            } else {
                uploads_.erase(it);
            }
            return;
        }
    }
    if (upload) uploads_.emplace_back(renderer, std::move(upload));
}

// --- TextureCache -----------------------------------------------------------------------------

TextureCache& TextureCache::instance() {
    static TextureCache* cache = [] {
        auto* c = new TextureCache();
        Director::instance().set_purge_hook([c] { c->purge_unused(); });
        return c;
    }();
    return *cache;
}

Ptr<Texture> TextureCache::placeholder(const std::string& name) {
    auto tex = make<Texture>(name, make_placeholder_surface(), true);
    cache_[name] = tex;
    return tex;
}

Ptr<Texture> TextureCache::get(const std::string& name) {
    if (auto it = cache_.find(name); it != cache_.end()) return it->second;
    init_image_decoders();
    auto path = FileUtils::instance().full_path(name);
    if (!path) {
        if (reported_.insert(name).second) {
            log_line("textures", "picture \"%s\" not found; drawing a placeholder", name.c_str());
        }
        return placeholder(name);
    }
    SDL_Surface* s = to_rgba32(IMG_Load(path->c_str()));
    if (!s) {
        if (reported_.insert(name).second) {
            log_line("textures", "picture \"%s\" (%s) unreadable: %s; drawing a placeholder",
                     name.c_str(), path->c_str(), IMG_GetError());
        }
        return placeholder(name);
    }
    auto tex = make<Texture>(name, s, false);
    cache_[name] = tex;
    return tex;
}

Ptr<Texture> TextureCache::add_image_data(const std::string& key, const std::string& bytes) {
    if (auto it = cache_.find(key); it != cache_.end() && !it->second->is_placeholder()) {
        return it->second;
    }
    init_image_decoders();
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (!rw) return nullptr;
    SDL_Surface* s = to_rgba32(IMG_Load_RW(rw, 1));
    if (!s) return nullptr;
    auto tex = make<Texture>(key, s, false);
    cache_[key] = tex;
    return tex;
}

Ptr<Texture> TextureCache::add_surface(const std::string& key, SDL_Surface* surface) {
    SDL_Surface* s = to_rgba32(surface);
    if (!s) return nullptr;
    auto tex = make<Texture>(key, s, false);
    cache_[key] = tex;
    return tex;
}

bool TextureCache::contains(const std::string& name) const { return cache_.count(name) != 0; }

void TextureCache::purge_unused() {
    std::erase_if(cache_, [](const auto& kv) { return kv.second->reference_count() == 1; });
}

void TextureCache::clear() {
    cache_.clear();
    reported_.clear();
}

}  // namespace engine
