/*
 * Receives Box2D's debug callbacks and passes them on as line segments and filled polygons. The
 * owner calls begin, lets the world issue its callbacks, then calls end; the renderer pointer set
 * in between is what the callbacks test before drawing. Shapes arrive in metres, are scaled to
 * points by the ratio, and are then mapped by the transform given to begin. Circles are
 * approximated by polygons so that they can share the outline and fill code.
 */
#include "game/physics/physics_debug_draw.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/scene/renderer.h"

namespace {

constexpr float kLineWidth = 1.0f;
constexpr int kCircleSegments = 16;
// Solid shapes are filled at half the strength of their outline.
constexpr float kFillAlpha = 0.5f;

engine::Color4B to_color(const b2Color& c, float alpha) {
    auto channel = [](float v) {
        // Clamped first, because converting a float outside the byte's range is undefined; adding
        // 0.5 rounds to nearest. A channel of 0.5 gives 127.5 + 0.5 = 128.
        return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
    };
    return {channel(c.r), channel(c.g), channel(c.b), channel(c.a * alpha)};
}

}  // namespace

PhysicsDebugDraw::PhysicsDebugDraw(float ratio) : ratio_(ratio) {}

// Keeps only the renderer's address, so the renderer must stay alive until end; the transform is
// copied.
void PhysicsDebugDraw::begin(engine::Renderer& renderer, const engine::AffineTransform& world) {
    renderer_ = &renderer;
    world_ = world;
}

void PhysicsDebugDraw::end() {
    renderer_ = nullptr;
}

engine::Vec2 PhysicsDebugDraw::points(const b2Vec2& metres) const {
    return {metres.x * ratio_, metres.y * ratio_};
}

void PhysicsDebugDraw::outline(const engine::Vec2* corners, int count, engine::Color4B color) {
    for (int i = 0; i < count; ++i) {
        // The modulo joins the last corner back to the first: with 4 corners, i = 3 draws from
        // corner 3 to corner 0.
        renderer_->draw_segment(corners[i], corners[(i + 1) % count], kLineWidth, world_, color);
    }
}

void PhysicsDebugDraw::DrawPolygon(const b2Vec2* vertices, int32 vertexCount,
                                   const b2Color& color) {
    // Box2D may call this outside a begin/end pair, when there is no renderer to draw on; fewer
    // than two corners make no line.
    if (!renderer_ || vertexCount < 2) return;
    std::vector<engine::Vec2> corners;
    for (int32 i = 0; i < vertexCount; ++i) corners.push_back(points(vertices[i]));
    outline(corners.data(), vertexCount, to_color(color, 1.0f));
}

void PhysicsDebugDraw::DrawSolidPolygon(const b2Vec2* vertices, int32 vertexCount,
                                        const b2Color& color) {
    if (!renderer_ || vertexCount < 2) return;
    std::vector<engine::Vec2> corners;
    for (int32 i = 0; i < vertexCount; ++i) corners.push_back(points(vertices[i]));
    // The fill goes first so that the full-strength outline lies on top of it.
    renderer_->fill_convex_polygon(corners.data(), corners.size(), world_,
                                   to_color(color, kFillAlpha));
    outline(corners.data(), vertexCount, to_color(color, 1.0f));
}

void PhysicsDebugDraw::DrawCircle(const b2Vec2& center, float radius, const b2Color& color) {
    if (!renderer_) return;
    engine::Vec2 corners[kCircleSegments];
    for (int i = 0; i < kCircleSegments; ++i) {
        // Sixteen equal steps of 22.5 degrees; i = 4 gives a quarter turn. The full turn is left
        // out because outline closes the ring itself.
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / kCircleSegments;
        corners[i] = points(center + radius * b2Vec2(std::cos(a), std::sin(a)));
    }
    outline(corners, kCircleSegments, to_color(color, 1.0f));
}

void PhysicsDebugDraw::DrawSolidCircle(const b2Vec2& center, float radius, const b2Vec2& axis,
                                       const b2Color& color) {
    if (!renderer_) return;
    engine::Vec2 corners[kCircleSegments];
    for (int i = 0; i < kCircleSegments; ++i) {
        const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(i) / kCircleSegments;
        // The corner is worked out in metres and scaled afterwards, so centre and radius get the
        // same ratio.
        corners[i] = points(center + radius * b2Vec2(std::cos(a), std::sin(a)));
    }
    renderer_->fill_convex_polygon(corners, kCircleSegments, world_, to_color(color, kFillAlpha));
    outline(corners, kCircleSegments, to_color(color, 1.0f));
    // The axis shows how the body has turned.
    renderer_->draw_segment(points(center), points(center + radius * axis), kLineWidth, world_,
                            to_color(color, 1.0f));
}

void PhysicsDebugDraw::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& color) {
    if (!renderer_) return;
    renderer_->draw_segment(points(p1), points(p2), kLineWidth, world_, to_color(color, 1.0f));
}

void PhysicsDebugDraw::DrawTransform(const b2Transform& xf) {
    if (!renderer_) return;
    // In metres, so the drawn axes grow with the ratio: at 32 points per metre they are 12.8
    // points long.
    constexpr float kAxisLength = 0.4f;
    const b2Vec2 x_end = xf.p + kAxisLength * xf.q.GetXAxis();
    const b2Vec2 y_end = xf.p + kAxisLength * xf.q.GetYAxis();
    renderer_->draw_segment(points(xf.p), points(x_end), kLineWidth, world_, {255, 0, 0, 255});
    renderer_->draw_segment(points(xf.p), points(y_end), kLineWidth, world_, {0, 255, 0, 255});
}

void PhysicsDebugDraw::DrawPoint(const b2Vec2& p, float size, const b2Color& color) {
    if (!renderer_) return;
    const engine::Vec2 c = points(p);
    // Unlike the other lengths here, size is not multiplied by the ratio: a size of 10 reaches 5
    // points either side of the centre at any scale.
    const float h = size * 0.5f;
    const engine::Vec2 square[4] = {
        {c.x - h, c.y - h}, {c.x + h, c.y - h}, {c.x + h, c.y + h}, {c.x - h, c.y + h}};
    renderer_->fill_convex_polygon(square, 4, world_, to_color(color, 1.0f));
}
