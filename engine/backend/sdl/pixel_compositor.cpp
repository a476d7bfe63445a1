#include "engine/backend/sdl/pixel_compositor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine {

namespace {

// SDL's blend of one ARGB word over another (its plain C blitter's arithmetic), for texels that
// are neither clear nor opaque.
inline std::uint32_t blend_over(std::uint32_t s, std::uint32_t d, std::uint32_t alpha) {
    std::uint32_t s1 = s & 0xff00ff, d1 = d & 0xff00ff;
    d1 = (d1 + ((s1 - d1) * alpha >> 8)) & 0xff00ff;
    const std::uint32_t s2 = s & 0xff00, d2 = d & 0xff00;
    const std::uint32_t g = (d2 + ((s2 - d2) * alpha >> 8)) & 0xff00;
    const std::uint32_t dalpha = alpha + ((d >> 24) * (alpha ^ 0xff) >> 8);
    return d1 | g | (dalpha << 24);
}

// SDL's addition of a texel to a pixel: each channel times the texel's alpha over 255, added,
// at most 255; the pixel keeps its alpha.
inline std::uint32_t add_onto(std::uint32_t s, std::uint32_t d, std::uint32_t alpha) {
    std::uint32_t out = d & 0xff000000;
    for (int shift = 0; shift <= 16; shift += 8) {
        std::uint32_t c = (s >> shift) & 0xff;
        if (alpha < 255) c = c * alpha / 255;
        out |= std::min<std::uint32_t>(255, c + ((d >> shift) & 0xff)) << shift;
    }
    return out;
}

// A texel tinted as SDL modulates: each channel times the tint's, over 255.
inline std::uint32_t tinted(std::uint32_t t, Color4B tint) {
    const std::uint32_t a = (t >> 24) * tint.a / 255;
    const std::uint32_t r = ((t >> 16) & 0xff) * tint.r / 255;
    const std::uint32_t g = ((t >> 8) & 0xff) * tint.g / 255;
    const std::uint32_t b = (t & 0xff) * tint.b / 255;
    return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

PixelRect quad_pixels(const AffineTransform& to_pixels, Size dest, int width, int height) {
    const AffineTransform& m = to_pixels;
    const Vec2 corners[4] = {m.apply(Vec2{0, 0}), m.apply(Vec2{dest.width, 0}),
                             m.apply(Vec2{dest.width, dest.height}), m.apply(Vec2{0, dest.height})};
    float x0 = corners[0].x, x1 = x0, y0 = corners[0].y, y1 = y0;
    for (const Vec2& c : corners) {
        x0 = std::min(x0, c.x), x1 = std::max(x1, c.x);
        y0 = std::min(y0, c.y), y1 = std::max(y1, c.y);
    }
    return {std::max(0, static_cast<int>(std::floor(x0))),
            std::max(0, static_cast<int>(std::floor(y0))),
            std::min(width, static_cast<int>(std::ceil(x1))),
            std::min(height, static_cast<int>(std::ceil(y1)))};
}

std::size_t composite(const PixelWords& target, const CompositeJob& job) {
    if (!target.pixels || !job.source || job.src_w <= 0 || job.src_h <= 0 || job.dest.width <= 0 ||
        job.dest.height <= 0 || (job.mode != CompositeJob::Mode::copy && job.tint.a == 0)) {
        return 0;
    }
    const AffineTransform& m = job.to_pixels;
    // The target pixels whose centres may lie on the quad: the row walks start at this box's
    // left edge whatever the clip, so each pixel's texel is the same in any part drawn.
    const PixelRect box = quad_pixels(m, job.dest, target.width, target.height);
    const int bx0 = box.x0, by0 = box.y0, bx1 = box.x1, by1 = box.y1;
    const int w = bx1 - bx0;
    if (w <= 0 || by1 <= by0) return 0;
    const int row_lo = std::max(by0, job.clip.y0), row_hi = std::min(by1, job.clip.y1);
    const int col_lo = std::max(0, job.clip.x0 - bx0), col_hi = std::min(w, job.clip.x1 - bx0);
    if (row_lo >= row_hi || col_lo >= col_hi) return 0;

    // Each pixel centre taken back into the picture: texel coordinates (u, v) in fixed point
    // with 32 bits of fraction, so a row's steps add up exactly.
    const AffineTransform back = m.inverse();
    constexpr double kOne = 4294967296.0;
    const double ku = job.src_w / static_cast<double>(job.dest.width) * kOne;
    const double kv = job.src_h / static_cast<double>(job.dest.height) * kOne;
    const auto du = static_cast<std::int64_t>(std::llround(back.a * ku));
    const auto dv = static_cast<std::int64_t>(std::llround(back.b * kv));
    const std::int64_t su = std::int64_t{job.src_w} << 32, sv = std::int64_t{job.src_h} << 32;
    const std::ptrdiff_t in_pitch = job.source_pitch;
    const std::uint8_t* in = job.source + job.src_y * in_pitch + std::ptrdiff_t{job.src_x} * 4;
    const bool plain = job.tint == Color4B{255, 255, 255, 255};
    const Color4B tint = job.tint;
    // A turned walk through the picture meets a new cache line every few pixels, and waiting
    // for each is most of the cost: the lines a row a little further down will need are asked
    // for ahead, at steps short enough to meet every one.
    const double texels_per_px_u = std::fabs(static_cast<double>(du)) / kOne;
    const double texels_per_px_v = std::fabs(static_cast<double>(dv)) / kOne;
    const int fetch_step =
        static_cast<int>(std::clamp(std::min(texels_per_px_v > 0 ? 1.0 / texels_per_px_v : 16.0,
                                             texels_per_px_u > 0 ? 16.0 / texels_per_px_u : 16.0),
                                    1.0, 16.0));
    constexpr int kRowsAhead = 3;
    const auto fetch_ahead = [&](int py) {
        const Vec2 start = back.apply(Vec2{bx0 + 0.5f, py + 0.5f});
        std::int64_t u = static_cast<std::int64_t>(std::llround(start.x * ku));
        std::int64_t v = static_cast<std::int64_t>(std::llround(start.y * kv));
        const std::int64_t su_step = du * fetch_step, sv_step = dv * fetch_step;
        for (int x = 0; x < w; x += fetch_step, u += su_step, v += sv_step) {
            if (u >= 0 && v >= 0 && u < su && v < sv) {
                __builtin_prefetch(in + (v >> 32) * in_pitch + (u >> 32) * 4);
            }
        }
    };
    const bool turned = dv != 0 || du < 0;
    std::size_t looked = 0;
    for (int py = row_lo; py < row_hi; ++py) {
        if (turned) {
            if (py == row_lo) {
                for (int k = 1; k < kRowsAhead && py + k < row_hi; ++k) fetch_ahead(py + k);
            }
            if (py + kRowsAhead < row_hi) fetch_ahead(py + kRowsAhead);
        }
        const Vec2 start = back.apply(Vec2{bx0 + 0.5f, py + 0.5f});
        const auto u0 = static_cast<std::int64_t>(std::llround(start.x * ku));
        const auto v0 = static_cast<std::int64_t>(std::llround(start.y * kv));
        const auto inside = [&](int x) {
            const std::int64_t u = u0 + x * du, v = v0 + x * dv;
            return u >= 0 && v >= 0 && u < su && v < sv;
        };
        // The run of the row inside the picture, worked out from the edges and then checked
        // pixel by pixel at its ends.
        double first = 0, last = w;
        const auto bound = [&](std::int64_t p0, std::int64_t dp, std::int64_t limit) {
            if (dp == 0) {
                if (p0 < 0 || p0 >= limit) last = -1;
                return;
            }
            double a = -static_cast<double>(p0) / static_cast<double>(dp);
            double b = static_cast<double>(limit - p0) / static_cast<double>(dp);
            if (a > b) std::swap(a, b);
            first = std::max(first, a);
            last = std::min(last, b);
        };
        bound(u0, du, su);
        bound(v0, dv, sv);
        if (last < first) continue;
        int lo = std::clamp(static_cast<int>(std::ceil(first)), 0, w);
        int hi = std::clamp(static_cast<int>(std::floor(last)) + 1, lo, w);
        while (lo > 0 && inside(lo - 1)) --lo;
        while (lo < hi && !inside(lo)) ++lo;
        while (hi < w && inside(hi)) ++hi;
        while (hi > lo && !inside(hi - 1)) --hi;
        lo = std::max(lo, col_lo);
        hi = std::min(hi, col_hi);
        if (lo >= hi) continue;
        looked += static_cast<std::size_t>(hi - lo);
        auto* row = reinterpret_cast<std::uint32_t*>(target.pixels + py * target.pitch) + bx0;
        std::int64_t u = u0 + lo * du, v = v0 + lo * dv;
        if (job.mode == CompositeJob::Mode::add) {
            for (int x = lo; x < hi; ++x, u += du, v += dv) {
                std::uint32_t t;
                std::memcpy(&t, in + (v >> 32) * in_pitch + (u >> 32) * 4, sizeof t);
                if (!plain) t = tinted(t, tint);
                if (const std::uint32_t a = t >> 24; a != 0) row[x] = add_onto(t, row[x], a);
            }
        } else if (job.mode == CompositeJob::Mode::copy) {
            for (int x = lo; x < hi; ++x, u += du, v += dv) {
                std::uint32_t t;
                std::memcpy(&t, in + (v >> 32) * in_pitch + (u >> 32) * 4, sizeof t);
                row[x] = plain ? t : tinted(t, tint);
            }
        } else if (plain) {
            for (int x = lo; x < hi; ++x, u += du, v += dv) {
                std::uint32_t t;
                std::memcpy(&t, in + (v >> 32) * in_pitch + (u >> 32) * 4, sizeof t);
                const std::uint32_t a = t >> 24;
                if (a == 255) {
                    row[x] = t;
                } else if (a != 0) {
                    row[x] = blend_over(t, row[x], a);
                }
            }
        } else {
            for (int x = lo; x < hi; ++x, u += du, v += dv) {
                std::uint32_t t;
                std::memcpy(&t, in + (v >> 32) * in_pitch + (u >> 32) * 4, sizeof t);
                t = tinted(t, tint);
                const std::uint32_t a = t >> 24;
                if (a == 255) {
                    row[x] = t;
                } else if (a != 0) {
                    row[x] = blend_over(t, row[x], a);
                }
            }
        }
    }
    return looked;
}

}  // namespace engine
