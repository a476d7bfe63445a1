#include "engine/services/texture_cache.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/base/log.h"
#include "engine/director/director.h"
#include "engine/services/files.h"

namespace engine {

namespace {

// Magenta and black checks with a white cross: impossible to mistake for real art. The pattern
// is drawn for a square of the placeholder's size and repeats over larger pictures.
Image make_placeholder_image(int width = TextureCache::kPlaceholderSize,
                             int height = TextureCache::kPlaceholderSize) {
    const int n = TextureCache::kPlaceholderSize;
    Image image(width, height);
    const int cell = n / 8;
    for (int py = 0; py < height; ++py) {
        std::uint8_t* row = image.row(py);
        const int y = py % n;
        for (int px = 0; px < width; ++px) {
            const int x = px % n;
            const bool cross = std::abs(x - y) <= 1 || std::abs(x + y - (n - 1)) <= 1;
            const bool border = x < 2 || y < 2 || x >= n - 2 || y >= n - 2;
            const bool magenta = ((x / cell) + (y / cell)) % 2 == 0;
            std::uint8_t* p = row + px * 4;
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
    return image;
}

// The picture's size as its PNG or JPEG header gives it; none for other formats or a header
// too short to say (the decoder then judges the file).
std::optional<std::pair<std::uint32_t, std::uint32_t>> header_size(const unsigned char* b,
                                                                   std::size_t n) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t{b[at]} << 24) | (std::uint32_t{b[at + 1]} << 16) |
               (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
    };
    if (n >= 24 && std::equal(kPng, kPng + 8, b)) return std::make_pair(be32(16), be32(20));
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        // JPEG: walk the marker segments to the first start-of-frame.
        std::size_t at = 2;
        while (at + 9 < n) {
            if (b[at] != 0xFF) return std::nullopt;
            const unsigned char marker = b[at + 1];
            const std::size_t length = (std::size_t{b[at + 2]} << 8) | b[at + 3];
            const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                             marker != 0xCC;
            if (sof) {
                const std::uint32_t h = (std::uint32_t{b[at + 5]} << 8) | b[at + 6];
                const std::uint32_t w = (std::uint32_t{b[at + 7]} << 8) | b[at + 8];
                return std::make_pair(w, h);
            }
            if (length < 2) return std::nullopt;
            at += 2 + length;
        }
    }
    return std::nullopt;
}

// The decoder for these bytes: the game's pictures are PNG or JPEG, the formats whose size the
// header check reads. Others are refused, so no decoder that has not been checked (or that leaks
// on damaged input, as the vector one does) ever runs on a file.
std::optional<PictureFormat> picture_type(const unsigned char* b, std::size_t n) {
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n >= 8 && std::equal(kPng, kPng + 8, b)) return PictureFormat::png;
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return PictureFormat::jpeg;
    return std::nullopt;
}

// True when every chunk of a PNG lies inside the bytes, up to its end chunk. The PNG decoder
// takes a chunk that runs past the end for data and can spin on it for ever (a 345-byte file
// froze the game, found by fuzzing).
bool png_chunks_fit(const unsigned char* b, std::size_t n) {
    std::size_t at = 8;
    while (at + 12 <= n) {
        const std::uint32_t length = (std::uint32_t{b[at]} << 24) |
                                     (std::uint32_t{b[at + 1]} << 16) |
                                     (std::uint32_t{b[at + 2]} << 8) | std::uint32_t{b[at + 3]};
        if (length > 0x7fffffffu || length > n - at - 12) return false;
        if (std::equal(b + at + 4, b + at + 8, "IEND")) return true;
        at += 12 + std::size_t{length};
    }
    return false;
}

// Why a picture is refused before decoding, or empty when it may be decoded.
std::string picture_problem(const unsigned char* bytes, std::size_t n) {
    const auto type = picture_type(bytes, n);
    if (!type) return "not a PNG or JPEG picture";
    if (*type == PictureFormat::png && !png_chunks_fit(bytes, n)) {
        return "a damaged PNG (cut short, or a part runs past its end)";
    }
    const auto size = header_size(bytes, n);
    if (!size) return {};
    const auto limit = static_cast<std::uint32_t>(TextureCache::kMaxPictureSide);
    if (size->first <= limit && size->second <= limit) return {};
    return "it claims " + std::to_string(size->first) + " x " + std::to_string(size->second) +
           " pixels, more than " + std::to_string(limit) + " a side";
}

// A picture file's bytes, read whole (pictures are checked before they are decoded).
bool read_picture_file(const std::string& path, std::string& bytes, std::string& problem) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        problem = std::strerror(errno);
        return false;
    }
    char buf[64 << 10];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) problem = "cannot be read";
    return !failed;
}

// The size of checked bytes that may be decoded on first use: PNGs whose header gives a size
// (a JPEG's could be turned by its metadata).
std::optional<std::pair<int, int>> deferred_size(const unsigned char* bytes, std::size_t n) {
    if (picture_type(bytes, n) != PictureFormat::png) return std::nullopt;
    const auto size = header_size(bytes, n);
    if (!size || size->first == 0 || size->second == 0) return std::nullopt;
    return std::make_pair(static_cast<int>(size->first), static_cast<int>(size->second));
}

// Checked bytes into pixels by the current decoder; false with `error` set when they cannot be.
// Decoders may keep state between calls; one picture decodes at a time, on whichever thread.
std::mutex& decoding_lock() {
    static std::mutex lock;
    return lock;
}

bool decode(const std::string& bytes, Image& out, std::string& error) {
    std::lock_guard hold(decoding_lock());
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    return image_decoder().decode(raw, bytes.size(), *picture_type(raw, bytes.size()), out, error);
}

// Reads, checks and decodes one picture file (or with `defer`, keeps a PNG to decode on first
// use); safe on any thread.
TextureCache::Fetched fetch_picture(const std::string& path, bool defer) {
    TextureCache::Fetched f;
    std::string bytes;
    if (!read_picture_file(path, bytes, f.problem)) {
        f.refused = true;
        return f;
    }
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    f.problem = picture_problem(raw, bytes.size());
    if (!f.problem.empty()) {
        f.refused = true;
        return f;
    }
    if (auto size = defer ? deferred_size(raw, bytes.size()) : std::nullopt) {
        f.decoded = true;
        std::tie(f.width, f.height) = *size;
        f.png = std::move(bytes);
        return f;
    }
    f.decoded = decode(bytes, f.image, f.problem);
    return f;
}

}  // namespace

// --- Texture ----------------------------------------------------------------------------------

Texture::Texture(std::string name, Image image, bool placeholder)
    : name_(std::move(name)),
      image_(std::move(image)),
      width_(image_.width),
      height_(image_.height),
      placeholder_(placeholder) {}

Texture::Texture(std::string name, int width, int height, std::string png)
    : name_(std::move(name)),
      encoded_(std::move(png)),
      width_(width),
      height_(height),
      placeholder_(false) {}

Texture::~Texture() = default;

const Image& Texture::image() const {
    if (!encoded_.empty()) {
        std::string error;
        if (!decode(encoded_, image_, error) || image_.width != width_ ||
            image_.height != height_) {
            if (error.empty()) error = "its pixels do not match the size its header gives";
            log_line("textures", "picture \"%s\" unreadable: %s; drawing a placeholder",
                     name_.c_str(), error.c_str());
            image_ = make_placeholder_image(width_, height_);
        }
        std::string().swap(encoded_);
    }
    return image_;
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
    auto tex = make<Texture>(name, make_placeholder_image(), true);
    cache_[name] = tex;
    return tex;
}

Ptr<Texture> TextureCache::used(const Ptr<Texture>& texture) {
    if (texture) texture->last_asked_ = ++asks_;
    return texture;
}

Ptr<Texture> TextureCache::get(const std::string& asked) {
    const std::string name = FileUtils::instance().variant_name(asked);
    if (auto it = cache_.find(name); it != cache_.end()) return used(it->second);
    if (Ptr<Texture> tex = load(name)) return tex;
    return placeholder(name);
}

Ptr<Texture> TextureCache::load(const std::string& asked) {
    const std::string name = FileUtils::instance().variant_name(asked);
    if (auto it = cache_.find(name); it != cache_.end() && !it->second->is_placeholder()) {
        return used(it->second);
    }
    if (failed_.count(name)) return nullptr;
    auto fail = [&](const std::string& why) -> Ptr<Texture> {
        failed_.insert(name);
        log_line("textures", "picture \"%s\" %s", name.c_str(), why.c_str());
        return nullptr;
    };
    auto path = FileUtils::instance().full_path(name);
    if (!path) return fail("not found; drawing a placeholder");
    std::optional<Fetched> fetched;
    if (auto ahead = fetching_.find(name); ahead != fetching_.end()) {
        // Decoded ahead from the same file: its pixels are what decoding now would give.
        if (ahead->second.path == *path) fetched = ahead->second.result.get();
        fetching_.erase(ahead);
    }
    if (!fetched) fetched = fetch_picture(*path, decode_on_first_use_);
    if (!fetched->decoded) {
        return fail("(" + *path + ") " + (fetched->refused ? "refused: " : "unreadable: ") +
                    fetched->problem + "; drawing a placeholder");
    }
    Ptr<Texture> tex =
        fetched->png.empty()
            ? make<Texture>(name, std::move(fetched->image), false)
            : make<Texture>(name, fetched->width, fetched->height, std::move(fetched->png));
    cache_[name] = tex;
    return used(tex);
}

void TextureCache::prefetch(const std::vector<std::string>& names) {
    // Pictures decoded on first use are not decoded ahead either: a run that draws little
    // decodes little.
    if (decode_on_first_use_) return;
#ifdef __EMSCRIPTEN__
    // The browser build has no threads: its pictures decode when they are asked for.
    (void)names;
    return;
#endif
    // Pictures decoded for an earlier scene and never asked for: that scene did not want them.
    std::erase_if(fetching_, [](const auto& kv) {
        return kv.second.result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    std::erase_if(workers_, [](const std::future<void>& w) {
        return w.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    std::vector<std::pair<std::string, std::promise<Fetched>>> jobs;
    for (const std::string& asked : names) {
        const std::string name = FileUtils::instance().variant_name(asked);
        if (cache_.count(name) || failed_.count(name) || fetching_.count(name)) continue;
        auto path = FileUtils::instance().full_path(name);
        if (!path) continue;  // get() reports it
        std::promise<Fetched> promise;
        fetching_[name] = Fetching{*path, promise.get_future()};
        jobs.emplace_back(*path, std::move(promise));
    }
    if (jobs.empty()) return;
    // The decoder is made here, on the main thread, before any worker uses it; and a worker
    // still running when the program ends is waited for before the decoder goes.
    image_decoder();
    static const bool waits_at_exit = [] {
        return std::atexit([] { TextureCache::instance().wait_for_prefetch(); }) == 0;
    }();
    (void)waits_at_exit;
    workers_.push_back(std::async(std::launch::async, [jobs = std::move(jobs)]() mutable {
        for (auto& [path, promise] : jobs) promise.set_value(fetch_picture(path, false));
    }));
}

void TextureCache::wait_for_prefetch() {
    for (auto& worker : workers_) worker.get();
    workers_.clear();
}

Ptr<Texture> TextureCache::add_image_data(const std::string& key, const std::string& bytes) {
    if (auto it = cache_.find(key); it != cache_.end() && !it->second->is_placeholder()) {
        return it->second;
    }
    if (failed_.count(key)) return nullptr;
    const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
    if (std::string problem = picture_problem(raw, bytes.size()); !problem.empty()) {
        failed_.insert(key);
        log_line("textures", "embedded picture %s refused: %s", key.c_str(), problem.c_str());
        return nullptr;
    }
    Image image;
    std::string error;
    if (!decode(bytes, image, error)) return nullptr;
    auto tex = make<Texture>(key, std::move(image), false);
    cache_[key] = tex;
    return tex;
}

Ptr<Texture> TextureCache::add_image(const std::string& key, Image image) {
    if (image.empty()) return nullptr;
    auto tex = make<Texture>(key, std::move(image), false);
    cache_[key] = tex;
    return tex;
}

bool TextureCache::contains(const std::string& name) const {
    return cache_.count(name) != 0;
}

void TextureCache::purge_unused() {
    std::vector<std::pair<std::uint64_t, const Texture*>> unused;
    for (const auto& [name, tex] : cache_) {
        if (tex->reference_count() == 1) unused.emplace_back(tex->last_asked_, tex.get());
    }
    std::sort(unused.begin(), unused.end(), std::greater<>());
    std::unordered_set<const Texture*> dropped;
    std::size_t kept = 0;
    for (const auto& [asked, tex] : unused) {
        const std::size_t bytes = static_cast<std::size_t>(tex->width()) * tex->height() * 4;
        if (!tex->is_placeholder() && kept + bytes <= keep_unused_bytes_) {
            kept += bytes;
            // Kept for its decoded pixels: a renderer's copy of them is made again in a moment
            // when the picture is drawn again, and would only double what waiting costs.
            const_cast<Texture*>(tex)->uploads_.clear();
        } else {
            dropped.insert(tex);
        }
    }
    std::erase_if(cache_, [&](const auto& kv) { return dropped.count(kv.second.get()) != 0; });
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void TextureCache::clear() {
    wait_for_prefetch();
    fetching_.clear();
    cache_.clear();
    failed_.clear();
}

}  // namespace engine
