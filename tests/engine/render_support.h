/*
 * Lets a test generate PNG files, have the engine load them by bare name, and compare the pixels
 * that come out. Constructing a PictureFolder redirects the shared FileUtils and empties the
 * shared TextureCache, and destroying it puts the saved paths back. Folders that overlap must
 * therefore end in reverse order of creation, or stale paths are restored.
 */
#pragma once
// Pictures made on the fly for drawing tests, in a private folder on the search path.

#include <SDL.h>
#include <SDL_image.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/services/files.h"
#include "engine/services/texture_cache.h"

namespace test {

/// Puts a fresh folder at the front of the search path and the writable path; restores both.
class PictureFolder {
public:
    PictureFolder() {
        // The process id keeps parallel test runs apart, and the counter keeps folders within one
        // process apart.
        dir_ = std::filesystem::temp_directory_path() /
               ("mindloft_pictures_" + std::to_string(::getpid()) + "_" + std::to_string(++count_));
        std::filesystem::create_directories(dir_);
        auto& files = engine::FileUtils::instance();
        saved_paths_ = files.search_paths();
        saved_writable_ = files.writable_path();
        files.prepend_search_path(dir_.string());
        files.set_writable_path((dir_ / "data").string());
        // Tests reuse picture names, so a texture left from an earlier folder could stand in for
        // the new file.
        engine::TextureCache::instance().clear();
    }
    ~PictureFolder() {
        engine::TextureCache::instance().clear();
        auto& files = engine::FileUtils::instance();
        files.set_search_paths(saved_paths_);
        files.set_writable_path(saved_writable_);
        // With an error code remove_all reports failure instead of throwing, which would end the
        // process from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // A copy would restore the paths and delete the folder a second time.
    PictureFolder(const PictureFolder&) = delete;
    PictureFolder& operator=(const PictureFolder&) = delete;

    std::filesystem::path dir() const { return dir_; }

    /// Writes a w x h PNG whose pixel (x, y) (y down) is colour(x, y).
    void write(const std::string& name, int w, int h,
               const std::function<engine::Color4B(int, int)>& colour) {
        // RGBA32 means the bytes lie in memory as r, g, b, a on either endianness, which the byte
        // writes below depend on.
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
        for (int y = 0; y < h; ++y) {
            // The pitch is in bytes and may exceed w * 4, so rows are stepped by it.
            auto* row = static_cast<std::uint8_t*>(s->pixels) + y * s->pitch;
            for (int x = 0; x < w; ++x) {
                const engine::Color4B c = colour(x, y);
                row[x * 4 + 0] = c.r;
                row[x * 4 + 1] = c.g;
                row[x * 4 + 2] = c.b;
                row[x * 4 + 3] = c.a;
            }
        }
        IMG_SavePNG(s, (dir_ / name).string().c_str());
        SDL_FreeSurface(s);
    }
    void write_solid(const std::string& name, int w, int h, engine::Color4B c) {
        write(name, w, h, [c](int, int) { return c; });
    }

private:
    static inline int count_ = 0;
    std::filesystem::path dir_;
    std::vector<std::string> saved_paths_;
    std::string saved_writable_;
};

// Compares red, green and blue separately and ignores alpha. With the default tolerance 247 still
// matches 255, but 246 does not.
inline bool near(engine::Color4B a, engine::Color4B b, int tolerance = 8) {
    auto d = [](int x, int y) { return x > y ? x - y : y - x; };
    return d(a.r, b.r) <= tolerance && d(a.g, b.g) <= tolerance && d(a.b, b.b) <= tolerance;
}

}  // namespace test
