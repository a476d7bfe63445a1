/*
 * Keeps a list of segments and submits them in the order added, each with its alpha scaled by the
 * node's opacity.
 */
#include "engine/scene/line_node.h"

#include "engine/scene/renderer.h"

namespace engine {

void LineNode::add_segment(Vec2 from, Vec2 to, float width, Color4B color) {
    segments_.push_back({from, to, width, color});
}

void LineNode::draw(Renderer& renderer, const AffineTransform& world, std::uint8_t opacity) {
    for (const auto& s : segments_) {
        Color4B c = s.color;
        // Alpha 128 at opacity 128 gives 64, rounded down.
        c.a = static_cast<std::uint8_t>(unsigned(c.a) * opacity / 255u);
        renderer.draw_segment(s.from, s.to, s.width, world, c);
    }
}

}  // namespace engine
