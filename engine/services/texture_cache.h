#pragma once
// Decoded pictures shared by name, uploaded to the renderer on demand.

#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"
#include "engine/services/image.h"

namespace engine {

/// A decoded picture (RGBA). The renderer keeps its own upload of it, made on first draw.
class Texture : public Ref {
  public:
    Texture(std::string name, Image image, bool placeholder);
    /// A PNG of the given size (as its header says) decoded when its pixels are first asked for.
    Texture(std::string name, int width, int height, std::string png);
    ~Texture() override;
    const std::string& name() const { return name_; }
    int width() const { return width_; }
    int height() const { return height_; }
    Size size() const { return {static_cast<float>(width_), static_cast<float>(height_)}; }
    /// The pixels (RGBA bytes, rows top down). A picture decoded on first use is decoded now; if
    /// that fails (logged) its pixels are the placeholder's pattern at its size.
    const Image& image() const;
    /// False while the pixels of a picture decoded on first use have not been asked for.
    bool decoded() const { return encoded_.empty(); }
    /// True when the file was missing or unreadable and a visible stand-in was made.
    bool is_placeholder() const { return placeholder_; }

    /// Renderer-side upload, made by a renderer and kept here until the texture dies (opaque
    /// here). Each renderer (window, offscreen capture) keeps its own, keyed by an owner pointer.
    struct Upload {
        virtual ~Upload() = default;
    };
    /// The upload made by `renderer`, or null.
    Upload* upload(const void* renderer) const;
    /// Stores (or with null, drops) the upload of `renderer`.
    void set_upload(const void* renderer, std::unique_ptr<Upload> upload);

  private:
    friend class TextureCache;
    std::uint64_t last_asked_ = 0;
    std::string name_;
    mutable Image image_;
    mutable std::string encoded_;  // the PNG until its pixels are first asked for
    int width_ = 0, height_ = 0;
    bool placeholder_;
    std::vector<std::pair<const void*, std::unique_ptr<Upload>>> uploads_;
};

class TextureCache {
  public:
    static TextureCache& instance();
    /// The picture found through the file search paths (its variant first, see
    /// FileUtils::variant_name, and cached under that name). A missing or unreadable file logs
    /// one line naming it and yields a visible placeholder of kPlaceholderSize (never null).
    Ptr<Texture> get(const std::string& name);
    /// The same picture, or null (logged once) where get() would draw the placeholder, for
    /// callers with a stand-in of their own.
    Ptr<Texture> load(const std::string& name);
    /// Starts reading and decoding these pictures on a worker thread, for a scene about to be
    /// built: a later get() or load() of one takes its pixels (waiting only if the worker has not
    /// finished it). Pictures already cached, known to fail or on their way are skipped. What the
    /// game shows is the same as without it: the same pixels, and a picture that cannot be used
    /// is reported at its get(), as ever. Decoded pictures nobody asked for are let go at the
    /// next call. The pixels go to the renderer only when a scene draws them, on the main thread.
    void prefetch(const std::vector<std::string>& names);
    /// Waits until every picture asked for by prefetch has been decoded.
    void wait_for_prefetch();
    /// Decodes PNG or JPEG bytes and caches them under `key`; null when the bytes are another
    /// format, cannot be decoded or the picture is too large.
    Ptr<Texture> add_image_data(const std::string& key, const std::string& bytes);
    /// Caches pixels made in memory under `key`; null for an empty image.
    Ptr<Texture> add_image(const std::string& key, Image image);
    bool contains(const std::string& name) const;
    /// Drops the cached textures no node holds any more (wired to Director::purge_cached_data),
    /// but for the most recently asked for of them up to keep_unused_bytes() of pixels: pictures
    /// that scenes share (a common backdrop, the level cards) are then not decoded again.
    void purge_unused();
    std::size_t keep_unused_bytes() const { return keep_unused_bytes_; }
    void set_keep_unused_bytes(std::size_t bytes) { keep_unused_bytes_ = bytes; }
    /// Drops every cached texture (and waits for and drops the prefetched ones) and forgets
    /// which missing pictures were reported.
    void clear();
    /// With true, PNG files are read and checked at once but decoded only when their pixels are
    /// first needed (a run that draws nothing, or little, never decodes most of them); a file
    /// that passes the checks and still fails to decode then shows the placeholder's pattern at
    /// the size its header gave. Off by default: a window decodes as it loads.
    void set_decode_on_first_use(bool on) { decode_on_first_use_ = on; }
    bool decode_on_first_use() const { return decode_on_first_use_; }
    std::size_t size() const { return cache_.size(); }

    static constexpr int kPlaceholderSize = 64;
    /// Pictures wider or taller than this are refused before decoding (their header says so),
    /// so a tiny file claiming a huge size cannot take gigabytes and seconds.
    static constexpr int kMaxPictureSide = 4096;
    static constexpr std::size_t kDefaultKeepUnusedBytes = 16u << 20;

    /// What reading, checking and decoding one picture file gave; made on any thread.
    struct Fetched {
        bool decoded = false;  // or kept to decode on first use: `png` of width x height
        Image image;
        std::string png;
        int width = 0, height = 0;
        std::string problem;   // why not
        bool refused = false;  // refused before decoding (unreadable, damaged, too large)
    };

  private:
    TextureCache() = default;
    struct Fetching {
        std::string path;
        std::future<Fetched> result;
    };
    Ptr<Texture> placeholder(const std::string& name);
    Ptr<Texture> used(const Ptr<Texture>& texture);
    std::unordered_map<std::string, Ptr<Texture>> cache_;
    std::uint64_t asks_ = 0;  // asks so far, each texture's last one kept in it
    std::size_t keep_unused_bytes_ = kDefaultKeepUnusedBytes;
    bool decode_on_first_use_ = false;
    // Pictures (and image keys) that failed once: each fails, and is logged, once per run.
    std::unordered_set<std::string> failed_;
    std::unordered_map<std::string, Fetching> fetching_;  // prefetched pictures not yet asked for
    std::vector<std::future<void>> workers_;             // one per prefetch call still running
};

}  // namespace engine
