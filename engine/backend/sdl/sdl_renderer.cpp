#include "engine/backend/sdl/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/base/log.h"
#include "engine/services/texture_cache.h"

namespace engine {

void replay_sdl_calls(SDL_Renderer* r, const std::vector<SdlCall>& calls) {
    for (const SdlCall& c : calls) {
        switch (c.kind) {
            case SdlCall::Kind::texture_blend:
                SDL_SetTextureBlendMode(c.texture, static_cast<SDL_BlendMode>(c.blend));
                break;
            case SdlCall::Kind::texture_color:
                SDL_SetTextureColorMod(c.texture, c.color.r, c.color.g, c.color.b);
                break;
            case SdlCall::Kind::texture_alpha: SDL_SetTextureAlphaMod(c.texture, c.color.a); break;
            case SdlCall::Kind::copy: SDL_RenderCopyF(r, c.texture, &c.src, &c.dst); break;
            case SdlCall::Kind::copy_ex:
                SDL_RenderCopyExF(r, c.texture, &c.src, &c.dst, c.angle, nullptr,
                                  static_cast<SDL_RendererFlip>(c.flip));
                break;
            case SdlCall::Kind::geometry:
                SDL_RenderGeometry(r, c.texture, c.vertices.data(),
                                   static_cast<int>(c.vertices.size()), c.indices.data(),
                                   static_cast<int>(c.indices.size()));
                break;
            case SdlCall::Kind::draw_blend:
                SDL_SetRenderDrawBlendMode(r, static_cast<SDL_BlendMode>(c.blend));
                break;
            case SdlCall::Kind::draw_color:
                SDL_SetRenderDrawColor(r, c.color.r, c.color.g, c.color.b, c.color.a);
                break;
            case SdlCall::Kind::fill_rect: SDL_RenderFillRectF(r, &c.dst); break;
            case SdlCall::Kind::clear: SDL_RenderClear(r); break;
            case SdlCall::Kind::clip: SDL_RenderSetClipRect(r, &c.src); break;
            case SdlCall::Kind::composite:
                SDL_RenderFlush(r);
                composite(c.target, c.job);
                break;
        }
    }
}

// --- Planning ---------------------------------------------------------------------------------

QuadPlan plan_quad(const AffineTransform& m, Size size) {
    QuadPlan plan;
    const float w = size.width, h = size.height;
    const float scale = std::max({std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d)});
    if (w <= 0 || h <= 0 || scale == 0) return plan;
    // Float transforms carry rounding noise (cos 90° is not exactly 0); below this a term changes
    // no pixel.
    const float eps = 1e-5f * scale;

    if (std::fabs(m.b) <= eps && std::fabs(m.c) <= eps) {
        if (std::fabs(m.a) <= eps || std::fabs(m.d) <= eps) return plan;
        plan.flip_x = m.a < 0;
        plan.flip_y = m.d < 0;
        plan.call = plan.flip_x || plan.flip_y ? QuadCall::copy_ex : QuadCall::copy;
        const float x0 = m.tx + std::min(0.0f, m.a * w);
        const float y0 = m.ty + std::min(0.0f, m.d * h);
        plan.dst = {x0, y0, std::fabs(m.a) * w, std::fabs(m.d) * h};
        return plan;
    }

    // Columns are the images of the local x and y axes.
    const float s1 = std::hypot(m.a, m.b);
    const float col2 = std::hypot(m.c, m.d);
    if (s1 <= eps || col2 <= eps) return plan;
    if (std::fabs(m.a * m.c + m.b * m.d) > 1e-5f * s1 * col2) {
        plan.call = QuadCall::geometry;
        return plan;
    }
    // m = R(theta) * diag(s1, s2) with s2 < 0 meaning a mirror image along y before the rotation.
    const float theta = std::atan2(m.b, m.a);
    const float s2 = -m.c * std::sin(theta) + m.d * std::cos(theta);
    plan.call = QuadCall::copy_ex;
    plan.flip_y = s2 < 0;
    plan.angle = static_cast<double>(theta) * 180.0 / std::numbers::pi;
    const Vec2 centre = m.apply(Vec2{w * 0.5f, h * 0.5f});
    const float dw = s1 * w, dh = std::fabs(s2) * h;
    plan.dst = {centre.x - dw * 0.5f, centre.y - dh * 0.5f, dw, dh};
    return plan;
}

AffineTransform exact_fit_transform(Size design, Size frame) {
    AffineTransform v;
    v.a = design.width > 0 ? frame.width / design.width : 1.0f;
    v.d = design.height > 0 ? -frame.height / design.height : -1.0f;
    v.ty = frame.height;
    return v;
}

// --- Uploads ----------------------------------------------------------------------------------

// One SDL texture and the modulation and blend last set on it, so unchanged state costs no call.
struct SdlRenderer::Slot {
    SDL_Texture* texture = nullptr;
    Color4B mod{255, 255, 255, 255};
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;

    void destroy() {
        if (texture) SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    // False when the renderer refuses the blend mode.
    bool apply(SDL_BlendMode mode, Color4B m, std::vector<SdlCall>* trace) {
        bool ok = true;
        if (mode != blend) {
            ok = SDL_SetTextureBlendMode(texture, mode) == 0;
            if (ok) blend = mode;
            if (ok && trace) trace->push_back({SdlCall::Kind::texture_blend, texture, mode});
        }
        if (m.r != mod.r || m.g != mod.g || m.b != mod.b) {
            SDL_SetTextureColorMod(texture, m.r, m.g, m.b);
            if (trace) trace->push_back({SdlCall::Kind::texture_color, texture, 0, m});
        }
        if (m.a != mod.a) {
            SDL_SetTextureAlphaMod(texture, m.a);
            if (trace) trace->push_back({SdlCall::Kind::texture_alpha, texture, 0, m});
        }
        mod = m;
        return ok;
    }
};

// A copy of part of a picture stretched to one pixel size (software renderers only: their
// stretched blits with blending are several times slower than plain ones).
struct SdlRenderer::Variant {
    SDL_Rect src;
    int w, h;
    bool turned;
    Slot slot;
    std::uint64_t last_used;
    // Turned by whole quarters (1 or 3, clockwise) after an optional mirror image along y.
    int quarters = 0;
    bool mirrored = false;
};

// A turned, mirrored or sheared quad's picture resampled once to the pixels it covers on the
// output (each pixel centre taken back to the nearest texel), drawn as a plain copy: a copy
// clipped to any part of the output gives the same pixels there as the whole copy.
struct SdlRenderer::Resampled {
    AffineTransform to_pixels;
    SDL_Rect src;
    Size dest;
    SDL_Rect box;  // output pixels covered, the texture's top left part
    int capacity_w = 0, capacity_h = 0;
    Slot slot;
    std::uint64_t last_used = 0;
};

struct SdlRenderer::Registry {
    std::unordered_set<SdlUpload*> live;
};

struct SdlRenderer::SdlUpload : Texture::Upload {
    Texture* owner = nullptr;
    Slot main;
    bool opaque = false;  // every pixel has alpha 255
    std::vector<Variant> variants;
    std::vector<Resampled> resampled;
    // The texture's RGBA pixels seen as a surface (not a copy: the texture outlives its uploads).
    SDL_Surface* rgba = nullptr;
    // The picture as ARGB words, made for the first sheared draw (what those copies sample).
    SDL_Surface* argb = nullptr;
    // The stretched size asked for last without a variant; a second ask in a row makes one.
    SDL_Rect miss_src{};
    int miss_w = -1, miss_h = -1;
    std::weak_ptr<SdlRenderer::Registry> registry;

    void destroy_all() {
        main.destroy();
        for (auto& v : variants) v.slot.destroy();
        variants.clear();
        for (auto& v : resampled) v.slot.destroy();
        resampled.clear();
        if (argb) SDL_FreeSurface(argb);
        argb = nullptr;
        if (rgba) SDL_FreeSurface(rgba);
        rgba = nullptr;
    }
    ~SdlUpload() override {
        if (auto reg = registry.lock()) {
            reg->live.erase(this);
            destroy_all();
        }
    }
};

namespace {

bool all_opaque(const SDL_Surface* s) {
    if (!s || s->format->BytesPerPixel != 4 || s->format->Amask == 0) return s && s->format->Amask == 0;
    const Uint32 amask = s->format->Amask;
    for (int y = 0; y < s->h; ++y) {
        const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) {
            if ((row[x] & amask) != amask) return false;
        }
    }
    return true;
}

// Stretched variants: large pictures keep a few, and only for sizes that stay put; small ones
// (particles, drawn at many sizes) keep many, made at first sight: SDL would otherwise stretch
// them into a fresh surface on every turned copy anyway.
constexpr std::size_t kMaxVariantsPerPicture = 4;
constexpr std::size_t kMaxVariantsPerSmallPicture = 48;
constexpr long kSmallPixels = 64L * 64L;
constexpr int kVariantBudgetPerFrame = 64;
constexpr long kMaxVariantPixels = 2048L * 2048L;
// Resampled copies kept per picture: one picture shows at a few places, or a swinging one comes
// back to the same angles; the oldest is reused for the next shape.
constexpr std::size_t kMaxResampledPerPicture = 4;

SDL_BlendMode sdl_blend(BlendMode b, int premultiplied) {
    switch (b) {
        case BlendMode::alpha: return SDL_BLENDMODE_BLEND;
        case BlendMode::additive: return SDL_BLENDMODE_ADD;
        case BlendMode::premultiplied: return static_cast<SDL_BlendMode>(premultiplied);
        case BlendMode::none: return SDL_BLENDMODE_NONE;
    }
    return SDL_BLENDMODE_BLEND;
}

// 1 for a quarter turn clockwise, 3 for three quarters, 0 for any other angle.
int quarter_turns(double degrees) {
    const double q = degrees / 90.0;
    const double whole = std::round(q);
    if (std::fabs(q - whole) > 1e-4) return 0;
    const int n = (static_cast<int>(whole) % 4 + 4) % 4;
    return n % 2 == 1 ? n : 0;
}

// Part `src` of an ARGB picture stretched over the quad (0, 0)-(dest) that `to_pixels` maps onto
// the pixels drawn into.
CompositeJob composite_job(const SDL_Surface* argb, const SDL_Rect& src, Size dest,
                           const AffineTransform& to_pixels) {
    CompositeJob job;
    job.source = static_cast<const std::uint8_t*>(argb->pixels);
    job.source_pitch = argb->pitch;
    job.src_x = src.x;
    job.src_y = src.y;
    job.src_w = src.w;
    job.src_h = src.h;
    job.dest = dest;
    job.to_pixels = to_pixels;
    return job;
}

// Local y-down quad space of a texture (as stored) to the node's y-up space.
AffineTransform flip_to_node(float height) { return {1, 0, 0, -1, 0, height}; }

}  // namespace

SdlRenderer::SdlRenderer(SDL_Renderer* renderer, Size design)
    : renderer_(renderer), design_(design), registry_(std::make_shared<Registry>()) {
    premultiplied_mode_ = SDL_ComposeCustomBlendMode(
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD,
        SDL_BLENDFACTOR_ONE, SDL_BLENDFACTOR_ONE_MINUS_SRC_ALPHA, SDL_BLENDOPERATION_ADD);
    int w = 0, h = 0;
    if (renderer_ && SDL_GetRendererOutputSize(renderer_, &w, &h) == 0) {
        output_ = {static_cast<float>(w), static_cast<float>(h)};
    }
    view_ = exact_fit_transform(design_, output_);
    SDL_RendererInfo info;
    software_ = renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 &&
                (info.flags & SDL_RENDERER_SOFTWARE) != 0;
}

SdlRenderer::~SdlRenderer() {
    drop_backdrop();
    // Textures outliving us must neither touch the SDL renderer again nor keep dead uploads.
    const void* key = registry_.get();
    auto live = std::exchange(registry_->live, {});
    for (SdlUpload* up : live) up->destroy_all();
    registry_.reset();
    for (SdlUpload* up : live) up->owner->set_upload(key, nullptr);
}

void SdlRenderer::begin_frame(Color4B clear) {
    prepare_frame();
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
    if (trace_) {
        trace_->push_back({SdlCall::Kind::draw_blend, nullptr, SDL_BLENDMODE_NONE});
        trace_->push_back({SdlCall::Kind::draw_color, nullptr, 0, clear});
        trace_->push_back({SdlCall::Kind::clear});
    }
}

void SdlRenderer::set_target_surface(SDL_Surface* surface) {
    drop_backdrop();
    target_ = nullptr;
    const SDL_PixelFormat* f = surface ? surface->format : nullptr;
    if (!software_ || !f || f->BytesPerPixel != 4 || f->Rmask != 0xff0000 ||
        f->Gmask != 0xff00 || f->Bmask != 0xff || SDL_MUSTLOCK(surface)) {
        return;
    }
    target_ = surface;
    // Composited pictures blend as SDL does with straight alpha, which is what a software
    // renderer falls back to for premultiplied pictures: ask once, before the first picture.
    if (SDL_Texture* probe = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                               SDL_TEXTUREACCESS_STATIC, 1, 1)) {
        premultiplied_supported_ =
            SDL_SetTextureBlendMode(probe, static_cast<SDL_BlendMode>(premultiplied_mode_)) == 0;
        SDL_DestroyTexture(probe);
    }
}

void SdlRenderer::prepare_frame() {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) == 0) {
        output_ = {static_cast<float>(w), static_cast<float>(h)};
    }
    view_ = exact_fit_transform(design_, output_);
    clip_ = {0, 0, static_cast<int>(output_.width), static_cast<int>(output_.height)};
    ++frame_;
    variant_budget_ = kVariantBudgetPerFrame;
}

void SdlRenderer::flush() { SDL_RenderFlush(renderer_); }

namespace {
// Frames the leading commands must stay the same before a backdrop of them is drawn, and the
// fewest frames between two backdrops that only grow.
constexpr int kSteadyFramesForBackdrop = 2;
constexpr std::uint64_t kFramesBetweenBackdrops = 30;
}  // namespace

void SdlRenderer::keep_backdrops(bool keep) {
    drop_backdrop();
    keep_backdrops_ = keep;
}

void SdlRenderer::drop_backdrop() {
    if (backdrop_) SDL_FreeSurface(backdrop_);
    backdrop_ = nullptr;
    backdrop_list_ = DrawList();
}

namespace {

// The pixels of `r` (clipped to both) from one surface of the same format to another.
void copy_pixels(const SDL_Surface* from, SDL_Surface* to, const PixelRect& r) {
    const int x0 = std::max(r.x0, 0), y0 = std::max(r.y0, 0);
    const int x1 = std::min({r.x1, from->w, to->w}), y1 = std::min({r.y1, from->h, to->h});
    if (x1 <= x0 || y1 <= y0) return;
    const auto bytes = static_cast<std::size_t>(x1 - x0) * 4;
    for (int y = y0; y < y1; ++y) {
        std::memcpy(static_cast<std::uint8_t*>(to->pixels) + y * to->pitch + x0 * 4,
                    static_cast<const std::uint8_t*>(from->pixels) + y * from->pitch + x0 * 4,
                    bytes);
    }
}

}  // namespace

bool SdlRenderer::redraw(const DrawList& list, const std::vector<PixelRect>& areas,
                         const DrawList* previous, Color4B clear) {
    prepare_frame();
    const std::size_t steady = previous ? DrawList::common_prefix(*previous, list) : 0;
    if (steady == steady_) {
        ++steady_frames_;
    } else {
        steady_ = steady;
        steady_frames_ = 0;
    }
    std::size_t below = backdrop_ ? backdrop_list_.size() : 0;
    if (backdrop_ && (!(backdrop_size_ == output_) ||
                      DrawList::common_prefix(backdrop_list_, list) < below)) {
        drop_backdrop();
        below = 0;
    }
    const bool grown = backdrop_ && steady_ > below && frame_ - backdrop_frame_ >= kFramesBetweenBackdrops;
    if (keep_backdrops_ && target_ && steady_ > 0 && steady_frames_ >= kSteadyFramesForBackdrop &&
        (!backdrop_ || grown)) {
        drop_backdrop();
        below = 0;  // with no backdrop made, every command is drawn again
        backdrop_ = SDL_CreateRGBSurfaceWithFormat(0, target_->w, target_->h, 32,
                                                   target_->format->format);
        if (backdrop_) {
            // This frame is drawn whole: its steady commands, kept as the backdrop, then the
            // rest over them.
            SDL_RenderSetClipRect(renderer_, nullptr);
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
            SDL_RenderClear(renderer_);
            backdrop_list_ = list.prefix(steady_);
            backdrop_list_.replay(*this);
            flush();
            copy_pixels(target_, backdrop_, list.bounds());
            list.replay(*this, list.bounds(), steady_);
            flush();
            backdrop_size_ = output_;
            backdrop_frame_ = frame_;
            ++stats_.backdrops;
            return true;
        }
    }
    for (const PixelRect& area : areas) {
        const SDL_Rect r{area.x0, area.y0, area.x1 - area.x0, area.y1 - area.y0};
        SDL_RenderSetClipRect(renderer_, &r);
        clip_ = area;
        if (backdrop_) {
            flush();
            copy_pixels(backdrop_, target_, area);
            ++stats_.backdrop_areas;
        } else {
            SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
            SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
            SDL_RenderFillRect(renderer_, &r);
        }
        list.replay(*this, area, below);
    }
    SDL_RenderSetClipRect(renderer_, nullptr);
    clip_ = {0, 0, static_cast<int>(output_.width), static_cast<int>(output_.height)};
    flush();
    return false;
}

SDL_Texture* SdlRenderer::upload(Texture& texture) {
    SdlUpload* up = upload_of(texture);
    return up ? up->main.texture : nullptr;
}

SdlRenderer::SdlUpload* SdlRenderer::upload_of(Texture& texture) {
    // The key is the registry, not `this`: a later renderer at the same address must not pick
    // up uploads of a dead one.
    auto* up = static_cast<SdlUpload*>(texture.upload(registry_.get()));
    if (up && up->registry.lock() == registry_) return up;
    const Image& image = texture.image();
    if (image.empty()) return nullptr;
    auto fresh = std::make_unique<SdlUpload>();
    fresh->owner = &texture;
    fresh->rgba = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint8_t*>(image.rgba.data()), image.width, image.height, 32,
        static_cast<int>(image.pitch()), SDL_PIXELFORMAT_RGBA32);
    if (!fresh->rgba) return nullptr;
    if (software_) {
        // SDL's software blits blend ARGB words onto the window's pixels on a fast path; the
        // decoded RGBA bytes would take its general one, several times slower per pixel.
        SDL_Surface* argb =
            SDL_ConvertSurfaceFormat(fresh->rgba, SDL_PIXELFORMAT_ARGB8888, 0);
        if (argb) {
            fresh->main.texture = SDL_CreateTextureFromSurface(renderer_, argb);
            SDL_FreeSurface(argb);
        }
    } else {
        fresh->main.texture = SDL_CreateTextureFromSurface(renderer_, fresh->rgba);
    }
    if (!fresh->main.texture) {
        log_line("render", "cannot upload picture \"%s\": %s", texture.name().c_str(),
                 SDL_GetError());
    } else {
        SDL_SetTextureBlendMode(fresh->main.texture, SDL_BLENDMODE_BLEND);
        ++stats_.uploads;
    }
    fresh->opaque = all_opaque(fresh->rgba);
    fresh->registry = registry_;
    registry_->live.insert(fresh.get());
    up = fresh.get();
    texture.set_upload(registry_.get(), std::move(fresh));
    return up;
}

SdlRenderer::Slot* SdlRenderer::stretched(SdlUpload& up, const SDL_Rect& src, int w, int h,
                                          bool turned) {
    for (auto& v : up.variants) {
        if (v.quarters == 0 && v.w == w && v.h == h && v.turned == turned &&
            SDL_RectEquals(&v.src, &src)) {
            v.last_used = frame_;
            return &v.slot;
        }
    }
    SDL_Surface* pixels = up.rgba;
    const bool small = static_cast<long>(w) * h <= kSmallPixels &&
                       static_cast<long>(pixels->w) * pixels->h <= kSmallPixels;
    // Only sizes that stay put earn a large variant; a sprite scaling every frame never does.
    const bool repeated = up.miss_w == w && up.miss_h == h && SDL_RectEquals(&up.miss_src, &src);
    up.miss_src = src;
    up.miss_w = w;
    up.miss_h = h;
    if ((!repeated && !small) || variant_budget_ <= 0 ||
        static_cast<long>(w) * h > kMaxVariantPixels) {
        return nullptr;
    }
    // ARGB words, as SDL stretches into for turned copies itself (the same pixels as drawing
    // without the variant) and blends onto the target on its fast path.
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!scaled) return nullptr;
    SDL_BlendMode before = SDL_BLENDMODE_BLEND;
    SDL_GetSurfaceBlendMode(pixels, &before);
    SDL_SetSurfaceBlendMode(pixels, SDL_BLENDMODE_NONE);
    SDL_Rect from = src;
    const bool ok = SDL_BlitScaled(pixels, &from, scaled, nullptr) == 0;
    SDL_SetSurfaceBlendMode(pixels, before);
    SDL_Texture* tex = ok ? SDL_CreateTextureFromSurface(renderer_, scaled) : nullptr;
    SDL_FreeSurface(scaled);
    if (!tex) return nullptr;
    --variant_budget_;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    keep_variant(up, small, {src, w, h, turned, Slot{tex}, frame_});
    return &up.variants.back().slot;
}

void SdlRenderer::keep_variant(SdlUpload& up, bool small, Variant v) {
    if (up.variants.size() >= (small ? kMaxVariantsPerSmallPicture : kMaxVariantsPerPicture)) {
        auto oldest = std::min_element(up.variants.begin(), up.variants.end(),
                                       [](const Variant& a, const Variant& b) {
                                           return a.last_used < b.last_used;
                                       });
        oldest->slot.destroy();
        up.variants.erase(oldest);
    }
    up.variants.push_back(v);
}

// SDL's software renderer places a picture turned by a quarter one pixel off along one axis, so
// parts of a picture turned into place show steps where they meet unturned ones. A copy turned
// here, pixel by pixel, is drawn unturned and lands exactly where its corners are. Made at
// first sight whatever the picture's size, since a turned copy by SDL would be off.
SdlRenderer::Slot* SdlRenderer::quarter_turned(SdlUpload& up, const SDL_Rect& src, int w, int h,
                                               int quarters, bool mirrored) {
    for (auto& v : up.variants) {
        if (v.quarters == quarters && v.mirrored == mirrored && v.w == w && v.h == h &&
            SDL_RectEquals(&v.src, &src)) {
            v.last_used = frame_;
            return &v.slot;
        }
    }
    if (variant_budget_ <= 0 || static_cast<long>(w) * h > kMaxVariantPixels) return nullptr;
    SDL_Surface* pixels = up.rgba;
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Surface* turned = SDL_CreateRGBSurfaceWithFormat(0, h, w, 32, SDL_PIXELFORMAT_ARGB8888);
    bool ok = scaled && turned;
    if (ok) {
        SDL_BlendMode before = SDL_BLENDMODE_BLEND;
        SDL_GetSurfaceBlendMode(pixels, &before);
        SDL_SetSurfaceBlendMode(pixels, SDL_BLENDMODE_NONE);
        SDL_Rect from = src;
        ok = SDL_BlitScaled(pixels, &from, scaled, nullptr) == 0;
        SDL_SetSurfaceBlendMode(pixels, before);
    }
    if (ok) {
        const auto* in = static_cast<const std::uint8_t*>(scaled->pixels);
        auto* out = static_cast<std::uint8_t*>(turned->pixels);
        for (int y = 0; y < h; ++y) {
            const auto* row =
                reinterpret_cast<const Uint32*>(in + (mirrored ? h - 1 - y : y) * scaled->pitch);
            for (int x = 0; x < w; ++x) {
                // A clockwise quarter takes (x, y) to (h - 1 - y, x); three quarters to
                // (y, w - 1 - x).
                const int tx = quarters == 1 ? h - 1 - y : y;
                const int ty = quarters == 1 ? x : w - 1 - x;
                reinterpret_cast<Uint32*>(out + ty * turned->pitch)[tx] = row[x];
            }
        }
    }
    SDL_Texture* tex = ok ? SDL_CreateTextureFromSurface(renderer_, turned) : nullptr;
    if (scaled) SDL_FreeSurface(scaled);
    if (turned) SDL_FreeSurface(turned);
    if (!tex) return nullptr;
    --variant_budget_;
    SDL_SetTextureBlendMode(tex, SDL_BLENDMODE_BLEND);
    Variant v{src, w, h, false, Slot{tex}, frame_};
    v.quarters = quarters;
    v.mirrored = mirrored;
    keep_variant(up, false, v);
    return &up.variants.back().slot;
}

SdlRenderer::Resampled* SdlRenderer::resampled(SdlUpload& up, const SDL_Rect& src, Size dest,
                                           const AffineTransform& m) {
    for (auto& v : up.resampled) {
        if (v.slot.texture && SDL_RectEquals(&v.src, &src) && v.dest == dest &&
            v.to_pixels.a == m.a && v.to_pixels.b == m.b && v.to_pixels.c == m.c &&
            v.to_pixels.d == m.d && v.to_pixels.tx == m.tx && v.to_pixels.ty == m.ty) {
            v.last_used = frame_;
            return &v;
        }
    }
    // The output pixels whose centres may lie inside the quad.
    const PixelRect quad = quad_pixels(m, dest, static_cast<int>(output_.width),
                                       static_cast<int>(output_.height));
    const int bx0 = quad.x0, by0 = quad.y0, bx1 = quad.x1, by1 = quad.y1;
    const int w = bx1 - bx0, h = by1 - by0;
    if (w <= 0 || h <= 0 || static_cast<long>(w) * h > kMaxVariantPixels) return nullptr;
    if (!up.argb) {
        up.argb = SDL_ConvertSurfaceFormat(up.rgba, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!up.argb) return nullptr;
    }

    Resampled* entry = nullptr;
    if (up.resampled.size() < kMaxResampledPerPicture) {
        entry = &up.resampled.emplace_back();
    } else {
        entry = &*std::min_element(up.resampled.begin(), up.resampled.end(),
                                   [](const Resampled& a, const Resampled& b) {
                                       return a.last_used < b.last_used;
                                   });
    }
    if (!entry->slot.texture || entry->capacity_w < w || entry->capacity_h < h) {
        entry->slot.destroy();
        // Some room to grow: a turning picture's box changes size from frame to frame.
        const int cw = (w + 15) / 16 * 16, ch = (h + 15) / 16 * 16;
        entry->slot = Slot{SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, cw, ch)};
        if (!entry->slot.texture) {
            up.resampled.erase(up.resampled.begin() + (entry - up.resampled.data()));
            return nullptr;
        }
        SDL_SetTextureBlendMode(entry->slot.texture, SDL_BLENDMODE_BLEND);
        entry->capacity_w = cw;
        entry->capacity_h = ch;
    }
    void* out = nullptr;
    int pitch = 0;
    const SDL_Rect box{bx0, by0, w, h};
    const SDL_Rect part{0, 0, w, h};
    if (SDL_LockTexture(entry->slot.texture, &part, &out, &pitch) != 0) {
        entry->slot.destroy();
        up.resampled.erase(up.resampled.begin() + (entry - up.resampled.data()));
        return nullptr;
    }
    // The copy: clear, then each pixel whose centre lies on the quad takes its texel as it is.
    for (int y = 0; y < h; ++y) {
        std::memset(static_cast<std::uint8_t*>(out) + y * pitch, 0, static_cast<std::size_t>(w) * 4);
    }
    CompositeJob job = composite_job(up.argb, src, dest, m);
    job.to_pixels.tx -= static_cast<float>(bx0);
    job.to_pixels.ty -= static_cast<float>(by0);
    job.mode = CompositeJob::Mode::copy;
    job.clip = {0, 0, w, h};
    composite(PixelWords{static_cast<std::uint8_t*>(out), pitch, w, h}, job);
    SDL_UnlockTexture(entry->slot.texture);
    entry->to_pixels = m;
    entry->src = src;
    entry->dest = dest;
    entry->box = box;
    entry->last_used = frame_;
    ++stats_.resamplings;
    return entry;
}

bool SdlRenderer::composite_into_target(SdlUpload& up, const SDL_Rect& src, Size dest,
                                        const AffineTransform& m, Color4B tint,
                                        CompositeJob::Mode how) {
    if (!up.argb) {
        up.argb = SDL_ConvertSurfaceFormat(up.rgba, SDL_PIXELFORMAT_ARGB8888, 0);
        if (!up.argb) return false;
    }
    CompositeJob job = composite_job(up.argb, src, dest, m);
    job.tint = tint;
    job.mode = how;
    job.clip = clip_;
    const PixelWords words{static_cast<std::uint8_t*>(target_->pixels), target_->pitch,
                           target_->w, target_->h};
    flush();  // what SDL was asked to draw before lies under this
    composite(words, job);
    ++stats_.composites;
    if (trace_) {
        SdlCall call{SdlCall::Kind::composite};
        call.target = words;
        call.job = job;
        trace_->push_back(std::move(call));
    }
    return true;
}

// --- Drawing ----------------------------------------------------------------------------------

void SdlRenderer::draw_texture(Texture& texture, const Rect& src, const Size& dest,
                               const AffineTransform& world, Color4B tint, BlendMode blend) {
    if (tint.a == 0 && blend != BlendMode::none) return;
    if (src.size.width <= 0 || src.size.height <= 0) return;
    const AffineTransform m = view_ * world * flip_to_node(dest.height);
    const QuadPlan plan = plan_quad(m, dest);
    if (plan.call == QuadCall::none) return;
    SdlUpload* up = upload_of(texture);
    if (!up || !up->main.texture) return;

    SDL_BlendMode mode = sdl_blend(blend, premultiplied_mode_);
    if (blend == BlendMode::premultiplied && !premultiplied_supported_) mode = SDL_BLENDMODE_BLEND;
    // Blending an opaque picture at full opacity changes nothing: copy it instead (much cheaper
    // on software renderers). Only for axis-aligned copies, which cover exactly their rectangle.
    if (plan.call == QuadCall::copy && up->opaque && tint.a == 255 &&
        (blend == BlendMode::alpha || blend == BlendMode::premultiplied)) {
        mode = SDL_BLENDMODE_NONE;
    }

    SDL_Rect s{static_cast<int>(src.origin.x), static_cast<int>(src.origin.y),
               static_cast<int>(src.size.width), static_cast<int>(src.size.height)};
    const SDL_FRect d{plan.dst.origin.x, plan.dst.origin.y, plan.dst.size.width,
                      plan.dst.size.height};
    Slot* slot = &up->main;
    // A picture turned by a whole quarter is drawn from a copy turned beforehand, into the
    // rectangle it covers on the screen.
    const int quarters =
        software_ && plan.call == QuadCall::copy_ex ? quarter_turns(plan.angle) : 0;
    // Straight into the target's pixels, blended or added: turned and sheared pictures, each
    // pixel sampled there with no copy in between, and small tinted ones (SDL's modulating
    // blits are its slowest).
    if (target_ && quarters == 0 && (mode == SDL_BLENDMODE_BLEND || mode == SDL_BLENDMODE_ADD) &&
        (plan.call == QuadCall::geometry || plan.call == QuadCall::copy_ex ||
         (plan.call == QuadCall::copy && !(tint == Color4B{255, 255, 255, 255}) &&
          static_cast<long>(texture.width()) * texture.height() <= kSmallPixels))) {
        if (composite_into_target(*up, s, dest, m, tint,
                                  mode == SDL_BLENDMODE_ADD ? CompositeJob::Mode::add
                                                            : CompositeJob::Mode::blend)) {
            return;
        }
    }
    // The software renderer turns or mirrors a whole picture into a fresh surface on every
    // turned copy, clipped or not, and fills sheared quads triangle by triangle: either way a
    // copy resampled once to its exact pixels is far cheaper, and is drawn plainly.
    if (software_ && quarters == 0 && blend != BlendMode::none &&
        (plan.call == QuadCall::geometry || plan.call == QuadCall::copy_ex)) {
        // Outside its quad the resampled copy is clear, which only a blending copy leaves alone.
        if (Resampled* sh = resampled(*up, s, dest, m)) {
            if (!sh->slot.apply(mode, tint, trace_) && blend == BlendMode::premultiplied) {
                premultiplied_supported_ = false;
                sh->slot.apply(SDL_BLENDMODE_BLEND, tint, trace_);
            }
            const SDL_Rect part{0, 0, sh->box.w, sh->box.h};
            const SDL_FRect at{static_cast<float>(sh->box.x), static_cast<float>(sh->box.y),
                               static_cast<float>(sh->box.w), static_cast<float>(sh->box.h)};
            SDL_RenderCopyF(renderer_, sh->slot.texture, &part, &at);
            if (trace_) trace_->push_back({SdlCall::Kind::copy, sh->slot.texture, 0, {}, part, at});
            ++stats_.resampled_copies;
            return;
        }
    }
    SDL_FRect turned_rect{};
    if (quarters != 0) {
        const int w = static_cast<int>(std::lround(d.w)), h = static_cast<int>(std::lround(d.h));
        if (w > 0 && h > 0) {
            if (Slot* v = quarter_turned(*up, s, w, h, quarters, plan.flip_y)) {
                slot = v;
                s = {0, 0, h, w};
                turned_rect = {d.x + d.w * 0.5f - h * 0.5f, d.y + d.h * 0.5f - w * 0.5f,
                               static_cast<float>(h), static_cast<float>(w)};
            }
        }
    }
    if (slot == &up->main && software_ &&
        (plan.call == QuadCall::copy || plan.call == QuadCall::copy_ex)) {
        // The software renderer truncates the destination size to whole pixels.
        const int w = static_cast<int>(d.w), h = static_cast<int>(d.h);
        if ((w != s.w || h != s.h) && w > 0 && h > 0) {
            // The destination stays as it is: truncated, it is exactly the variant's size.
            if (Slot* v = stretched(*up, s, w, h, plan.call == QuadCall::copy_ex)) {
                slot = v;
                s = {0, 0, w, h};
            }
        }
    }
    SDL_Texture* tex = slot->texture;

    // Geometry carries the tint in its vertex colours; copies use the texture's modulation.
    const Color4B mod = plan.call == QuadCall::geometry ? Color4B{255, 255, 255, 255} : tint;
    if (!slot->apply(mode, mod, trace_) && blend == BlendMode::premultiplied) {
        // The software renderer knows no custom blending; straight alpha is the closest.
        premultiplied_supported_ = false;
        slot->apply(SDL_BLENDMODE_BLEND, mod, trace_);
    }

    switch (plan.call) {
        case QuadCall::copy:
            SDL_RenderCopyF(renderer_, tex, &s, &d);
            if (trace_) trace_->push_back({SdlCall::Kind::copy, tex, 0, {}, s, d});
            ++stats_.copy;
            break;
        case QuadCall::copy_ex: {
            if (turned_rect.w > 0) {
                SDL_RenderCopyF(renderer_, tex, &s, &turned_rect);
                if (trace_) trace_->push_back({SdlCall::Kind::copy, tex, 0, {}, s, turned_rect});
                ++stats_.copy_ex;
                break;
            }
            int flip = SDL_FLIP_NONE;
            if (plan.flip_x) flip |= SDL_FLIP_HORIZONTAL;
            if (plan.flip_y) flip |= SDL_FLIP_VERTICAL;
            SDL_RenderCopyExF(renderer_, tex, &s, &d, plan.angle, nullptr,
                              static_cast<SDL_RendererFlip>(flip));
            if (trace_) {
                trace_->push_back({SdlCall::Kind::copy_ex, tex, 0, {}, s, d, plan.angle, flip});
            }
            ++stats_.copy_ex;
            break;
        }
        case QuadCall::geometry: {
            const float tw = static_cast<float>(texture.width());
            const float th = static_cast<float>(texture.height());
            const float u0 = src.min_x() / tw, u1 = src.max_x() / tw;
            const float v0 = src.min_y() / th, v1 = src.max_y() / th;
            const SDL_Color c{tint.r, tint.g, tint.b, tint.a};
            auto vertex = [&](float x, float y, float u, float v) {
                const Vec2 p = m.apply(Vec2{x, y});
                return SDL_Vertex{{p.x, p.y}, c, {u, v}};
            };
            const SDL_Vertex verts[4] = {vertex(0, 0, u0, v0), vertex(dest.width, 0, u1, v0),
                                         vertex(dest.width, dest.height, u1, v1),
                                         vertex(0, dest.height, u0, v1)};
            static const int indices[6] = {0, 1, 2, 0, 2, 3};
            SDL_RenderGeometry(renderer_, tex, verts, 4, indices, 6);
            if (trace_) {
                SdlCall call{SdlCall::Kind::geometry, tex};
                call.vertices.assign(verts, verts + 4);
                call.indices.assign(indices, indices + 6);
                trace_->push_back(std::move(call));
            }
            ++stats_.geometry;
            break;
        }
        case QuadCall::none: break;
    }
}

void SdlRenderer::fill_quad(const Vec2 (&p)[4], Color4B color) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    if (trace_) trace_->push_back({SdlCall::Kind::draw_blend, nullptr, SDL_BLENDMODE_BLEND});
    // An axis-aligned quad (edges along the pixel axes) is a plain rectangle fill.
    const bool aligned = (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y &&
                          p[3].x == p[0].x) ||
                         (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x &&
                          p[3].y == p[0].y);
    if (aligned) {
        const float x0 = std::min({p[0].x, p[1].x, p[2].x, p[3].x});
        const float x1 = std::max({p[0].x, p[1].x, p[2].x, p[3].x});
        const float y0 = std::min({p[0].y, p[1].y, p[2].y, p[3].y});
        const float y1 = std::max({p[0].y, p[1].y, p[2].y, p[3].y});
        if (x1 <= x0 || y1 <= y0) return;
        SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, color.a);
        const SDL_FRect r{x0, y0, x1 - x0, y1 - y0};
        SDL_RenderFillRectF(renderer_, &r);
        if (trace_) {
            trace_->push_back({SdlCall::Kind::draw_color, nullptr, 0, color});
            trace_->push_back({SdlCall::Kind::fill_rect, nullptr, 0, {}, {}, r});
        }
        ++stats_.fill;
        return;
    }
    const SDL_Color c{color.r, color.g, color.b, color.a};
    const SDL_Vertex verts[4] = {{{p[0].x, p[0].y}, c, {0, 0}},
                                 {{p[1].x, p[1].y}, c, {0, 0}},
                                 {{p[2].x, p[2].y}, c, {0, 0}},
                                 {{p[3].x, p[3].y}, c, {0, 0}}};
    static const int indices[6] = {0, 1, 2, 0, 2, 3};
    SDL_RenderGeometry(renderer_, nullptr, verts, 4, indices, 6);
    if (trace_) {
        SdlCall call{SdlCall::Kind::geometry};
        call.vertices.assign(verts, verts + 4);
        call.indices.assign(indices, indices + 6);
        trace_->push_back(std::move(call));
    }
    ++stats_.geometry;
}

namespace {

// Snaps rounding noise (a rotation by exactly 90° leaves 1e-8 terms) so aligned quads stay aligned.
AffineTransform snapped(AffineTransform m) {
    const float scale = std::max({std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d)});
    const float eps = 1e-5f * scale;
    for (float* v : {&m.a, &m.b, &m.c, &m.d}) {
        if (std::fabs(*v) <= eps) *v = 0;
    }
    return m;
}

}  // namespace

void SdlRenderer::fill_rect(const Size& size, const AffineTransform& world, Color4B color) {
    if (color.a == 0 || size.width <= 0 || size.height <= 0) return;
    const AffineTransform m = snapped(view_ * world);
    const Vec2 p[4] = {m.apply(Vec2{0, 0}), m.apply(Vec2{size.width, 0}),
                       m.apply(Vec2{size.width, size.height}), m.apply(Vec2{0, size.height})};
    fill_quad(p, color);
}

void SdlRenderer::draw_segment(Vec2 from, Vec2 to, float width, const AffineTransform& world,
                               Color4B color) {
    if (color.a == 0 || width <= 0) return;
    const Vec2 d = to - from;
    const float len = d.length();
    if (len == 0) return;
    const Vec2 n{-d.y / len * width * 0.5f, d.x / len * width * 0.5f};
    const AffineTransform m = snapped(view_ * world);
    // Exactly horizontal or vertical segments give exact zeros here, so they stay rect fills.
    const Vec2 p[4] = {m.apply(from + n), m.apply(to + n), m.apply(to - n), m.apply(from - n)};
    fill_quad(p, color);
}

void SdlRenderer::fill_convex_polygon(const Vec2* points, std::size_t count,
                                      const AffineTransform& world, Color4B color) {
    if (color.a == 0 || count < 3) return;
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
    const AffineTransform m = view_ * world;
    const SDL_Color c{color.r, color.g, color.b, color.a};
    std::vector<SDL_Vertex> verts;
    verts.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Vec2 p = m.apply(points[i]);
        verts.push_back({{p.x, p.y}, c, {0, 0}});
    }
    // A fan from the first corner covers a convex polygon exactly once.
    std::vector<int> indices;
    indices.reserve((count - 2) * 3);
    for (std::size_t i = 1; i + 1 < count; ++i) {
        indices.insert(indices.end(), {0, static_cast<int>(i), static_cast<int>(i + 1)});
    }
    SDL_RenderGeometry(renderer_, nullptr, verts.data(), static_cast<int>(verts.size()),
                       indices.data(), static_cast<int>(indices.size()));
    if (trace_) {
        trace_->push_back({SdlCall::Kind::draw_blend, nullptr, SDL_BLENDMODE_BLEND});
        SdlCall call{SdlCall::Kind::geometry};
        call.vertices = verts;
        call.indices = indices;
        trace_->push_back(std::move(call));
    }
    ++stats_.geometry;
}

}  // namespace engine
