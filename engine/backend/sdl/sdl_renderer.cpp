#include "engine/backend/sdl/sdl_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>
#include <utility>

#include "engine/base/log.h"
#include "engine/services/texture_cache.h"

namespace engine {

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

namespace {

struct SdlUpload;

}  // namespace

struct SdlRenderer::Registry {
    std::unordered_set<SdlUpload*> live;
};

namespace {

struct SdlUpload : Texture::Upload {
    Texture* owner = nullptr;
    SDL_Texture* texture = nullptr;
    std::weak_ptr<SdlRenderer::Registry> registry;
    // Last modulation and blend applied, so unchanged state costs no SDL call.
    Color4B mod{255, 255, 255, 255};
    SDL_BlendMode blend = SDL_BLENDMODE_BLEND;

    ~SdlUpload() override {
        if (auto reg = registry.lock()) {
            reg->live.erase(this);
            if (texture) SDL_DestroyTexture(texture);
        }
    }
};

SDL_BlendMode sdl_blend(BlendMode b, int premultiplied) {
    switch (b) {
        case BlendMode::alpha: return SDL_BLENDMODE_BLEND;
        case BlendMode::additive: return SDL_BLENDMODE_ADD;
        case BlendMode::premultiplied: return static_cast<SDL_BlendMode>(premultiplied);
        case BlendMode::none: return SDL_BLENDMODE_NONE;
    }
    return SDL_BLENDMODE_BLEND;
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
}

SdlRenderer::~SdlRenderer() {
    // Textures outliving us must neither touch the SDL renderer again nor keep dead uploads.
    const void* key = registry_.get();
    auto live = std::exchange(registry_->live, {});
    for (SdlUpload* up : live) {
        if (up->texture) SDL_DestroyTexture(up->texture);
        up->texture = nullptr;
    }
    registry_.reset();
    for (SdlUpload* up : live) up->owner->set_upload(key, nullptr);
}

void SdlRenderer::begin_frame(Color4B clear) {
    int w = 0, h = 0;
    if (SDL_GetRendererOutputSize(renderer_, &w, &h) == 0) {
        output_ = {static_cast<float>(w), static_cast<float>(h)};
    }
    view_ = exact_fit_transform(design_, output_);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, clear.r, clear.g, clear.b, clear.a);
    SDL_RenderClear(renderer_);
}

void SdlRenderer::flush() { SDL_RenderFlush(renderer_); }

SDL_Texture* SdlRenderer::upload(Texture& texture) {
    // The key is the registry, not `this`: a later renderer at the same address must not pick
    // up uploads of a dead one.
    auto* up = static_cast<SdlUpload*>(texture.upload(registry_.get()));
    if (up && up->registry.lock() == registry_) return up->texture;
    if (!texture.surface()) return nullptr;
    auto fresh = std::make_unique<SdlUpload>();
    fresh->owner = &texture;
    fresh->texture = SDL_CreateTextureFromSurface(renderer_, texture.surface());
    if (!fresh->texture) {
        log_line("render", "cannot upload picture \"%s\": %s", texture.name().c_str(),
                 SDL_GetError());
    } else {
        SDL_SetTextureBlendMode(fresh->texture, SDL_BLENDMODE_BLEND);
        ++stats_.uploads;
    }
    fresh->registry = registry_;
    registry_->live.insert(fresh.get());
    SDL_Texture* result = fresh->texture;
    texture.set_upload(registry_.get(), std::move(fresh));
    return result;
}

// --- Drawing ----------------------------------------------------------------------------------

void SdlRenderer::draw_texture(Texture& texture, const Rect& src, const Size& dest,
                               const AffineTransform& world, Color4B tint, BlendMode blend) {
    if (tint.a == 0 && blend != BlendMode::none) return;
    if (src.size.width <= 0 || src.size.height <= 0) return;
    const AffineTransform m = view_ * world * flip_to_node(dest.height);
    const QuadPlan plan = plan_quad(m, dest);
    if (plan.call == QuadCall::none) return;
    SDL_Texture* tex = upload(texture);
    if (!tex) return;
    auto* up = static_cast<SdlUpload*>(texture.upload(registry_.get()));

    SDL_BlendMode mode = sdl_blend(blend, premultiplied_mode_);
    if (blend == BlendMode::premultiplied && !premultiplied_supported_) mode = SDL_BLENDMODE_BLEND;
    if (mode != up->blend) {
        if (SDL_SetTextureBlendMode(tex, mode) != 0 && blend == BlendMode::premultiplied) {
            // The software renderer knows no custom blending; straight alpha is the closest.
            premultiplied_supported_ = false;
            mode = SDL_BLENDMODE_BLEND;
            SDL_SetTextureBlendMode(tex, mode);
        }
        up->blend = mode;
    }

    // Geometry carries the tint in its vertex colours; copies use the texture's modulation.
    const Color4B mod = plan.call == QuadCall::geometry ? Color4B{255, 255, 255, 255} : tint;
    if (mod.r != up->mod.r || mod.g != up->mod.g || mod.b != up->mod.b) {
        SDL_SetTextureColorMod(tex, mod.r, mod.g, mod.b);
    }
    if (mod.a != up->mod.a) SDL_SetTextureAlphaMod(tex, mod.a);
    up->mod = mod;

    const SDL_Rect s{static_cast<int>(src.origin.x), static_cast<int>(src.origin.y),
                     static_cast<int>(src.size.width), static_cast<int>(src.size.height)};
    const SDL_FRect d{plan.dst.origin.x, plan.dst.origin.y, plan.dst.size.width,
                      plan.dst.size.height};
    switch (plan.call) {
        case QuadCall::copy:
            SDL_RenderCopyF(renderer_, tex, &s, &d);
            ++stats_.copy;
            break;
        case QuadCall::copy_ex: {
            int flip = SDL_FLIP_NONE;
            if (plan.flip_x) flip |= SDL_FLIP_HORIZONTAL;
            if (plan.flip_y) flip |= SDL_FLIP_VERTICAL;
            SDL_RenderCopyExF(renderer_, tex, &s, &d, plan.angle, nullptr,
                              static_cast<SDL_RendererFlip>(flip));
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
            ++stats_.geometry;
            break;
        }
        case QuadCall::none: break;
    }
}

void SdlRenderer::fill_quad(const Vec2 (&p)[4], Color4B color) {
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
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

}  // namespace engine
