#pragma once
// Pictures drawn straight into 32-bit pixels: a part of a picture under any affine transform,
// each pixel centre taking the texel under it (nearest), optionally tinted, blended over what is
// there by its alpha. The software renderer uses it where SDL's own blits are slow: turned and
// sheared pictures (no intermediate copy at all) and tinted ones.

#include <cstddef>
#include <cstdint>

#include "engine/base/geometry.h"
#include "engine/scene/draw_list.h"

namespace engine {

/// 32-bit pixels, rows top down, each word 0xAARRGGBB (the alpha byte may be unused).
struct PixelWords {
    std::uint8_t* pixels = nullptr;
    std::ptrdiff_t pitch = 0;  // bytes from one row to the next
    int width = 0, height = 0;
};

/// One picture drawn into a target: the texels `src_x, src_y, src_w, src_h` of `source`
/// stretched over the quad (0, 0)-(dest) of a space that `to_pixels` maps onto the target's
/// pixel grid (y down, pixel (x, y) spanning [x, x + 1) × [y, y + 1)).
struct CompositeJob {
    const std::uint8_t* source = nullptr;  // 0xAARRGGBB words
    std::ptrdiff_t source_pitch = 0;
    int src_x = 0, src_y = 0, src_w = 0, src_h = 0;
    Size dest;
    AffineTransform to_pixels;
    Color4B tint{255, 255, 255, 255};
    /// How a texel meets the pixel under it.
    enum class Mode : std::uint8_t {
        blend,  // mixed over it by its alpha (SDL's BLEND)
        add,    // added to it, times its alpha, each channel at most 255 (SDL's ADD)
        copy,   // taken as it is, clear texels too
    };
    Mode mode = Mode::blend;
    /// Only pixels inside this rectangle of the target change.
    PixelRect clip;
};

/// The pixels of a `width` x `height` grid whose centres may lie on the quad (0, 0)-(dest) that
/// `to_pixels` maps onto it.
PixelRect quad_pixels(const AffineTransform& to_pixels, Size dest, int width, int height);

/// Draws `job` into `target`. Which texel a pixel shows depends only on the job's picture and
/// transform, never on its clip: a picture drawn in parts gives the pixels of one whole draw.
/// The blend is SDL's own for ARGB words: an opaque texel replaces the pixel, a clear one leaves
/// it, others mix by (alpha / 256), and the target's alpha becomes a + d (255 - a) / 256. The
/// addition is SDL's too: each channel times alpha over 255, added, at most 255; alpha stays.
/// Returns how many pixels of the target were looked at.
std::size_t composite(const PixelWords& target, const CompositeJob& job);

}  // namespace engine
