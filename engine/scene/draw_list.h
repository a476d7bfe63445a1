#pragma once
// A frame's drawing recorded as a list of commands, so that the window can tell whether the
// picture changed since the last frame, and where, before it spends time rasterising it.

#include <cstdint>
#include <vector>

#include "engine/base/geometry.h"
#include "engine/base/ref.h"
#include "engine/scene/renderer.h"
#include "engine/services/texture_cache.h"

namespace engine {

/// A pixel rectangle of the output (y down), half-open: [x0, x1) × [y0, y1).
struct PixelRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool intersects(const PixelRect& o) const {
        return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1;
    }
    PixelRect united(const PixelRect& o) const;
    long area() const { return empty() ? 0 : static_cast<long>(x1 - x0) * (y1 - y0); }
    constexpr bool operator==(const PixelRect&) const = default;
};

/// Records every draw call of a frame with the pixel box it touches; replays them later.
class DrawList : public Renderer {
public:
    /// Starts an empty frame whose design units map to pixels through `view` (see
    /// exact_fit_transform), over an output of `output` pixels.
    void begin(const AffineTransform& view, Size output);

    void draw_texture(Texture& texture, const Rect& src, const Size& dest,
                      const AffineTransform& world, Color4B tint, BlendMode blend) override;
    void fill_rect(const Size& size, const AffineTransform& world, Color4B color) override;
    void draw_segment(Vec2 from, Vec2 to, float width, const AffineTransform& world,
                      Color4B color) override;
    void fill_convex_polygon(const Vec2* points, std::size_t count, const AffineTransform& world,
                             Color4B color) override;

    /// Draws every command, in order, into `target`.
    void replay(Renderer& target) const;
    /// Draws, in order, only the commands from the `first` on whose box meets `area` (the
    /// caller clips to it).
    void replay(Renderer& target, const PixelRect& area, std::size_t first = 0) const;
    /// The first `count` commands alone, as a list of their own.
    DrawList prefix(std::size_t count) const;
    /// How many leading commands the two lists have in common (drawing the same pixels).
    static std::size_t common_prefix(const DrawList& a, const DrawList& b);

    std::size_t size() const { return commands_.size(); }
    Size output() const { return output_; }
    /// The whole output as a pixel rectangle.
    PixelRect bounds() const;

    /// Where `next` differs from `previous`: the boxes of the commands that changed, appeared or
    /// went away, merged into at most `max_rects` rectangles clipped to the output (many small
    /// boxes: the runs of a grid of tiles they touch, in as many rectangles as that takes). Empty
    /// when the two frames draw the same pixels; the whole output when their output sizes differ.
    static std::vector<PixelRect> changed_areas(const DrawList& previous, const DrawList& next,
                                                std::size_t max_rects = 8);

private:
    enum class Kind : std::uint8_t { texture, rect, segment, polygon };
    struct Command {
        Kind kind;
        BlendMode blend = BlendMode::alpha;
        Color4B color;
        // Held so that a texture cannot die and another take its address while it is listed.
        Ptr<Texture> texture;
        Rect src;
        Size size;  // texture: destination size; rect: its size
        Vec2 from, to;
        float width = 0;
        std::uint32_t first = 0, count = 0;  // polygon points in points_
        AffineTransform world;
        PixelRect box;
    };
    static std::vector<PixelRect> tile_runs(const std::vector<PixelRect>& boxes,
                                            const PixelRect& screen);
    static bool same(const Command& a, const Command& b, const DrawList& la, const DrawList& lb);
    PixelRect box_of(const Vec2* corners, std::size_t n) const;
    void add(Command c);

    AffineTransform view_;
    Size output_;
    std::vector<Command> commands_;
    std::vector<Vec2> points_;
};

}  // namespace engine
