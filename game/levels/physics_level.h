#pragma once
// The frame of a level whose puzzle is a Box2D world (the tilt maze, the ball sorter, the box
// stacking). The level owns its world; its per-frame update steps the world at the fixed logic
// step, destroys what the puzzle asked to destroy once the step is over, moves every sprite
// that belongs to a body onto that body, and then runs the puzzle's own per-frame checks. The
// layer's own draw pass draws the world's debug picture (shapes and joints).

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/geometry.h"
#include "game/levels/level_frame.h"
#include "game/physics/physics_debug_draw.h"

class PhysicsLevel : public LevelFrame {
  public:
    /// Points per metre in every physics level.
    static constexpr float kPtmRatio = 32.0f;
    static constexpr int32 kVelocityIterations = 8;
    static constexpr int32 kPositionIterations = 3;
    /// Shapes (0x1), joints (0x2) and 0x20, which Box2D leaves without meaning.
    static constexpr uint32 kDebugDrawFlags = 35;
    /// Body angles in radians become sprite rotations in degrees (clockwise).
    static constexpr float kDegreesPerRadian = 57.29578f;

    static engine::Vec2 to_points(b2Vec2 metres) {
        return {metres.x * kPtmRatio, metres.y * kPtmRatio};
    }
    /// A static body at the origin with one edge fixture per pair of end points, in a world
    /// of the caller's (a level's look-ahead copy of its machine).
    static b2Body* add_edges(b2World& world, const std::vector<std::pair<b2Vec2, b2Vec2>>& edges);
    static b2Vec2 to_metres(engine::Vec2 points) {
        return {points.x / kPtmRatio, points.y / kPtmRatio};
    }
    /// The sprite a body carries in its user data (null for none).
    static engine::Node* sprite_of(b2Body* body);
    /// Makes `sprite` follow `body` (not owned: the sprite is a child of the level).
    static void attach_sprite(b2Body* body, engine::Node* sprite);

    b2World& world() { return *world_; }
    const b2World& world() const { return *world_; }
    /// A hash of the position and angle of every body, in the world's body order: FNV-1a over
    /// the bits of each body's x, y and angle. The same input gives the same value to the last
    /// bit on every machine.
    std::uint64_t fingerprint() const;
    PhysicsDebugDraw& debug_draw() { return debug_draw_; }

    /// Destroys a body (and its fixtures and joints) after the running step, or at the next
    /// update's end when called between steps. Asking twice is harmless.
    void destroy_body_later(b2Body* body);
    /// Destroys a joint after the running step, like destroy_body_later.
    void destroy_joint_later(b2Joint* joint);

    /// Steps the world, carries out the deferred destructions, syncs the sprites, then runs
    /// after_step.
    void update(float dt) override;
    /// The layer's own drawing: the world's debug picture in the layer's space.
    void draw(engine::Renderer& renderer, const engine::AffineTransform& world,
              std::uint8_t opacity) override;

  protected:
    PhysicsLevel(int level, b2Vec2 gravity);
    ~PhysicsLevel() override;

    /// The puzzle's per-frame checks, after the sprites have followed their bodies.
    virtual void after_step(float) {}
    /// A joint Box2D destroyed because one of its bodies was destroyed; clear pointers to it.
    virtual void joint_destroyed(b2Joint*) {}

    /// A static body at the origin with one edge fixture (default fixture values) per pair of
    /// end points in metres.
    b2Body* add_edges(const std::vector<std::pair<b2Vec2, b2Vec2>>& edges);
    /// What a body's one fixture is made of.
    struct Material {
        float density, friction, restitution;
    };
    /// A dynamic body at `at` (points) with one circle fixture of `radius` metres (category 1,
    /// colliding with everything), carrying `sprite`.
    b2Body* add_ball(engine::Node* sprite, engine::Vec2 at, float radius, Material material);
    /// The same with one box fixture of `half_width` x `half_height` metres, upright.
    b2Body* add_box(engine::Node* sprite, engine::Vec2 at, float half_width, float half_height,
                    Material material);
    /// One fixed step of the world followed by the deferred destructions and the sprite sync.
    void step_world();
    /// Every body with a sprite: sprite at 32 × the body's position, rotation −angle in degrees.
    void sync_sprites();
    /// Sets the debug flags and attaches the debug renderer to the world.
    void attach_debug_draw(uint32 flags = kDebugDrawFlags);

  private:
    /// A dynamic body at `at` with one fixture of `shape` (category 1, colliding with
    /// everything), carrying `sprite`.
    b2Body* add_dynamic(engine::Node* sprite, engine::Vec2 at, const b2Shape& shape,
                        Material material);

    class Goodbyes : public b2DestructionListener {
      public:
        explicit Goodbyes(PhysicsLevel& level) : level_(level) {}
        void SayGoodbye(b2Joint* joint) override;
        void SayGoodbye(b2Fixture*) override {}

      private:
        PhysicsLevel& level_;
    };

    void destroy_pending();

    // The listener and the debug renderer outlive the world that points to them.
    Goodbyes goodbyes_;
    PhysicsDebugDraw debug_draw_;
    std::unique_ptr<b2World> world_;
    std::vector<b2Body*> doomed_bodies_;
    std::vector<b2Joint*> doomed_joints_;
    bool debug_attached_ = false;
};
