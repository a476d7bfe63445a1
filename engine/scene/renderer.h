#pragma once
// What a node needs to draw itself. The backends implement it for windows and offscreen pictures.

#include <cstddef>

#include "engine/base/geometry.h"

namespace engine {

class Texture;

enum class BlendMode { alpha, additive, premultiplied, none };

class Renderer {
public:
    virtual ~Renderer() = default;
    /// Draws the `src` rectangle of a texture (pixels, y down as stored) onto the node-space rect
    /// (0, 0, dest.width, dest.height) placed in the design area by `world` (y up), tinted by
    /// `tint` (alpha = displayed opacity).
    virtual void draw_texture(Texture& texture, const Rect& src, const Size& dest,
                              const AffineTransform& world, Color4B tint, BlendMode blend) = 0;
    /// Fills the node-space rect (0, 0, size) placed by `world` with a colour.
    virtual void fill_rect(const Size& size, const AffineTransform& world, Color4B color) = 0;
    /// A straight segment of the given width between two node-space points placed by `world`.
    virtual void draw_segment(Vec2 from, Vec2 to, float width, const AffineTransform& world,
                              Color4B color) = 0;
    /// Fills the convex polygon of `count` node-space points placed by `world` with a colour.
    /// Renderers without a triangle fill draw its outline one unit wide instead.
    virtual void fill_convex_polygon(const Vec2* points, std::size_t count,
                                     const AffineTransform& world, Color4B color) {
        for (std::size_t i = 0; i < count; ++i) {
            draw_segment(points[i], points[(i + 1) % count], 1.0f, world, color);
        }
    }
};

}  // namespace engine
