// Pictures composited straight into pixels: drawn in any parts they give the pixels of one
// whole draw, they touch nothing off their quad, and they blend, add and tint as SDL does.

#include "engine/backend/sdl/pixel_compositor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using engine::AffineTransform;
using engine::CompositeJob;
using engine::PixelRect;
using engine::PixelWords;

struct Pixels {
    int width, height;
    std::vector<std::uint32_t> words;
    Pixels(int w, int h, std::uint32_t fill) : width(w), height(h), words(w * h, fill) {}
    PixelWords view() {
        return {reinterpret_cast<std::uint8_t*>(words.data()),
                static_cast<std::ptrdiff_t>(width) * 4, width, height};
    }
};

// A picture whose every texel differs, with clear, half and opaque texels.
Pixels picture(int w, int h) {
    Pixels p(w, h, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t a = (x + y) % 3 == 0 ? 0 : ((x * y) % 2 ? 255 : 128);
            p.words[y * w + x] = a << 24 | (x * 9 & 0xff) << 16 | (y * 13 & 0xff) << 8 | 77;
        }
    }
    return p;
}

CompositeJob job_for(const Pixels& src, const AffineTransform& m, engine::Color4B tint,
                     PixelRect clip, CompositeJob::Mode mode = CompositeJob::Mode::blend) {
    CompositeJob job;
    job.source = reinterpret_cast<const std::uint8_t*>(src.words.data());
    job.source_pitch = static_cast<std::ptrdiff_t>(src.width) * 4;
    job.src_w = src.width;
    job.src_h = src.height;
    job.dest = {static_cast<float>(src.width) * 1.7f, static_cast<float>(src.height) * 1.3f};
    job.to_pixels = m;
    job.tint = tint;
    job.clip = clip;
    job.mode = mode;
    return job;
}

// Turned, sheared, mirrored and plain transforms, some partly off the target, blended or added;
// each drawn whole and again as the four quarters of a random split (and as thin strips, as
// tile runs are).
TEST(PixelCompositor, DrawnInPartsItGivesThePixelsOfOneWholeDraw) {
    const Pixels src = picture(37, 23);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> angle(-3.2f, 3.2f), shift(-40, 200), shear(-0.4f, 0.4f);
    std::uniform_int_distribution<int> cut(1, 159);
    const engine::Color4B tints[] = {{255, 255, 255, 255}, {200, 90, 255, 140}};
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const float a = trial == 0 ? 0.0f : angle(rng);
        const float c = std::cos(a), s = std::sin(a), k = trial % 4 == 1 ? shear(rng) : 0.0f;
        const float flip = trial % 5 == 2 ? -1.0f : 1.0f;
        const AffineTransform m{flip * c, s, -s + k, c, shift(rng), shift(rng) * 0.6f};
        const engine::Color4B tint = tints[trial % 2];
        const auto mode = trial % 3 == 2 ? CompositeJob::Mode::add : CompositeJob::Mode::blend;
        Pixels whole(160, 120, 0xff203040), parts = whole, strips = whole;
        engine::composite(whole.view(), job_for(src, m, tint, {0, 0, 160, 120}, mode));
        const int cx = cut(rng), cy = cut(rng) % 119 + 1;
        for (const PixelRect& r : {PixelRect{0, 0, cx, cy}, PixelRect{cx, 0, 160, cy},
                                   PixelRect{0, cy, cx, 120}, PixelRect{cx, cy, 160, 120}}) {
            engine::composite(parts.view(), job_for(src, m, tint, r, mode));
        }
        for (int y = 0; y < 120; y += 16) {
            engine::composite(strips.view(), job_for(src, m, tint, {0, y, 160, y + 16}, mode));
        }
        EXPECT_EQ(parts.words, whole.words);
        EXPECT_EQ(strips.words, whole.words);
    }
}

// Each pixel whose centre lies on the quad shows the texel under that centre; the others, and
// every pixel outside the clip, stay as they were.
TEST(PixelCompositor, EachPixelShowsTheTexelUnderItsCentreAndNothingElseChanges) {
    Pixels src(8, 6, 0);
    for (int i = 0; i < 48; ++i) src.words[i] = 0xff000000u | static_cast<std::uint32_t>(i + 1);
    const float a = 0.5f;  // radians
    const float c = std::cos(a), s = std::sin(a);
    const AffineTransform m{c * 3, s * 3, -s * 2, c * 2, 40, 10};  // 3 x 2 px per texel, turned
    CompositeJob job = job_for(src, m, {255, 255, 255, 255}, {0, 0, 60, 45});
    job.dest = {8, 6};
    Pixels out(80, 60, 0xffabcdef);
    engine::composite(out.view(), job);
    const AffineTransform back = m.inverse();
    int inside = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 80; ++x) {
            const engine::Vec2 p = back.apply(engine::Vec2{x + 0.5f, y + 0.5f});
            const float fx = p.x - std::floor(p.x), fy = p.y - std::floor(p.y);
            if (fx < 0.01f || fx > 0.99f || fy < 0.01f || fy > 0.99f) continue;  // on an edge
            const bool on = p.x >= 0 && p.y >= 0 && p.x < 8 && p.y < 6 && x < 60 && y < 45;
            const std::uint32_t want =
                on ? src.words[static_cast<int>(p.y) * 8 + static_cast<int>(p.x)] : 0xffabcdef;
            inside += on;
            EXPECT_EQ(out.words[y * 80 + x], want) << x << "," << y;
        }
    }
    EXPECT_GT(inside, 48 * 6 / 2);
}

TEST(PixelCompositor, BlendsAddsAndTintsAsSdlDoes) {
    struct Case {
        const char* what;
        std::uint32_t texel, under;
        engine::Color4B tint;
        std::uint32_t want;
        CompositeJob::Mode mode = CompositeJob::Mode::blend;
    };
    constexpr auto kAdd = CompositeJob::Mode::add, kCopy = CompositeJob::Mode::copy;
    const Case cases[] = {
        {"opaque replaces", 0xff102030, 0xff405060, {255, 255, 255, 255}, 0xff102030},
        {"clear leaves", 0x00102030, 0xff405060, {255, 255, 255, 255}, 0xff405060},
        // d + (s - d) * a / 256 per channel: 0x40 + (0xc0 - 0x40) * 128 / 256 = 0x80; alpha
        // 128 + 255 * 127 / 256 = 254, as SDL has it.
        {"half mixes", 0x80c0c0c0, 0xff404040, {255, 255, 255, 255}, 0xfe808080},
        // A clear target takes the texel's alpha: 128 + 0 * 127 / 256.
        {"onto clear", 0x80c0c0c0, 0x00000000, {255, 255, 255, 255}, 0x80606060},
        // Tinted: each channel times the tint's over 255, so white tinted blue at half alpha.
        {"tinted", 0xffffffff, 0xff000000, {0, 0, 255, 128}, 0xfe00007f},
        {"tinted clear", 0xffffffff, 0xff123456, {255, 255, 255, 0}, 0xff123456},
        // Added: each channel times alpha over 255 (0xff * 128 / 255 = 128, 0x40 -> 32, 0x20 ->
        // 16), added and held at 255; the pixel keeps its alpha.
        {"added", 0x80ff4020, 0x7f10f0f0, {255, 255, 255, 255}, 0x7f90ffff, kAdd},
        {"added tinted", 0xffffffff, 0xff101010, {255, 0, 0, 51}, 0xff431010, kAdd},
        {"copied clear", 0x00102030, 0xff405060, {255, 255, 255, 255}, 0x00102030, kCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pixels src(1, 1, c.texel), out(4, 4, c.under);
        CompositeJob job = job_for(src, {4, 0, 0, 4, 0, 0}, c.tint, {0, 0, 4, 4});
        job.dest = {1, 1};
        job.mode = c.mode;
        engine::composite(out.view(), job);
        for (std::uint32_t w : out.words) EXPECT_EQ(w, c.want) << std::hex << w;
    }
}

}  // namespace
