#pragma once
// Straight segments drawn in the node's space (the one-stroke drawing levels use it).

#include <vector>

#include "engine/scene/node.h"

namespace engine {

class LineNode : public Node {
public:
    static Ptr<LineNode> create() { return make<LineNode>(); }
    void add_segment(Vec2 from, Vec2 to, float width, Color4B color);
    void clear() { segments_.clear(); }
    std::size_t segment_count() const { return segments_.size(); }
    void draw(Renderer& renderer, const AffineTransform& world, std::uint8_t opacity) override;

private:
    struct Segment {
        Vec2 from, to;
        float width;
        Color4B color;
    };
    std::vector<Segment> segments_;
};

}  // namespace engine
