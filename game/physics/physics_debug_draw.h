#pragma once
// Draws a Box2D world's shapes and joints on our renderer: outlines as lines, solid shapes as
// translucent fills with their outline, world metres times the ratio giving points.

#include <box2d/box2d.h>

#include "engine/base/geometry.h"

namespace engine {
class Renderer;
}

class PhysicsDebugDraw : public b2Draw {
  public:
    /// Points per metre.
    explicit PhysicsDebugDraw(float ratio);

    /// Draws through `renderer`, mapping points with `world`, until end(); outside a begin/end
    /// pair the world's debug calls draw nothing.
    void begin(engine::Renderer& renderer, const engine::AffineTransform& world);
    void end();

    float ratio() const { return ratio_; }

    void DrawPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount, const b2Color& color) override;
    void DrawCircle(const b2Vec2& center, float radius, const b2Color& color) override;
    void DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                         const b2Color& color) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) override;
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& color) override;

  private:
    engine::Vec2 points(const b2Vec2& metres) const;
    void outline(const engine::Vec2* corners, int count, engine::Color4B color);

    float ratio_;
    engine::Renderer* renderer_ = nullptr;
    engine::AffineTransform world_;
};
