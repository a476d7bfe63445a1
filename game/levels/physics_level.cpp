/*
 * Runs a level's puzzle as a Box2D world and keeps the sprites on their bodies. Each update steps
 * the world, carries out queued destructions, copies body positions and angles to the sprites,
 * calls the puzzle's after_step and empties the queues again. Bodies carry their sprite as a raw
 * pointer in their user data, which is the only link between the two sides.
 */
#include "game/levels/physics_level.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "engine/director/director.h"

engine::Node* PhysicsLevel::sprite_of(b2Body* body) {
    return body ? reinterpret_cast<engine::Node*>(body->GetUserData().pointer) : nullptr;
}

// The pointer is not owned, so a sprite that goes before its body must first be detached by
// passing a null `sprite`.
void PhysicsLevel::attach_sprite(b2Body* body, engine::Node* sprite) {
    if (body) body->GetUserData().pointer = reinterpret_cast<std::uintptr_t>(sprite);
}

PhysicsLevel::PhysicsLevel(int level, b2Vec2 gravity)
    : LevelFrame(level),
      goodbyes_(*this),
      debug_draw_(kPtmRatio),
      world_(std::make_unique<b2World>(gravity)) {
    world_->SetAllowSleeping(true);
    // Continuous collision keeps fast dynamic bodies from tunnelling through the thin static edges
    // within one step.
    world_->SetContinuousPhysics(true);
    world_->SetDestructionListener(&goodbyes_);
}

PhysicsLevel::~PhysicsLevel() = default;

void PhysicsLevel::attach_debug_draw(uint32 flags) {
    debug_draw_.SetFlags(flags);
    world_->SetDebugDraw(&debug_draw_);
    debug_attached_ = true;
}

b2Body* PhysicsLevel::add_edges(const std::vector<std::pair<b2Vec2, b2Vec2>>& edges) {
    return add_edges(*world_, edges);
}

b2Body* PhysicsLevel::add_edges(b2World& world,
                                const std::vector<std::pair<b2Vec2, b2Vec2>>& edges) {
    b2BodyDef def;
    def.position.Set(0, 0);
    b2Body* body = world.CreateBody(&def);
    for (const auto& [from, to] : edges) {
        b2EdgeShape edge;
        // A two-sided edge collides from either side, so the order of the end points does not
        // matter.
        edge.SetTwoSided(from, to);
        b2FixtureDef fixture;
        // CreateFixture clones the shape, which is why a shape local to this loop or to add_ball
        // and add_box is enough.
        fixture.shape = &edge;
        body->CreateFixture(&fixture);
    }
    return body;
}

b2Body* PhysicsLevel::add_dynamic(engine::Node* sprite, engine::Vec2 at, const b2Shape& shape,
                                  Material material) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    // Only the position is converted: `at` (64, 96) becomes (2, 3) metres, while the shape is
    // already in metres, so a radius of 0.5 covers 16 points.
    def.position = to_metres(at);
    def.angle = 0;
    b2Body* body = world_->CreateBody(&def);
    attach_sprite(body, sprite);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = material.density;
    fixture.friction = material.friction;
    fixture.restitution = material.restitution;
    fixture.isSensor = false;
    fixture.filter.categoryBits = 1;
    fixture.filter.maskBits = 0xFFFF;
    fixture.filter.groupIndex = 0;
    body->CreateFixture(&fixture);
    return body;
}

b2Body* PhysicsLevel::add_ball(engine::Node* sprite, engine::Vec2 at, float radius,
                               Material material) {
    b2CircleShape circle;
    circle.m_radius = radius;
    return add_dynamic(sprite, at, circle, material);
}

b2Body* PhysicsLevel::add_box(engine::Node* sprite, engine::Vec2 at, float half_width,
                              float half_height, Material material) {
    b2PolygonShape box;
    box.SetAsBox(half_width, half_height);
    return add_dynamic(sprite, at, box, material);
}

// Each float is mixed in as one 32-bit word, copied bit for bit, so even 0.0 and -0.0 give
// different hashes. Body order counts too, and a world without bodies returns the starting
// constant.
std::uint64_t PhysicsLevel::fingerprint() const {
    std::uint64_t hash = 1469598103934665603ULL;
    for (const b2Body* b = world_->GetBodyList(); b; b = b->GetNext()) {
        for (const float v : {b->GetPosition().x, b->GetPosition().y, b->GetAngle()}) {
            std::uint32_t bits = 0;
            std::memcpy(&bits, &v, sizeof bits);
            hash = (hash ^ bits) * 1099511628211ULL;
        }
    }
    return hash;
}

// Box2D locks its world during a step, so contact callbacks cannot destroy anything directly and
// queue it here. The search keeps a body from being queued twice, since a second DestroyBody would
// work on freed memory.
void PhysicsLevel::destroy_body_later(b2Body* body) {
    if (body &&
        std::find(doomed_bodies_.begin(), doomed_bodies_.end(), body) == doomed_bodies_.end()) {
        doomed_bodies_.push_back(body);
    }
}

void PhysicsLevel::destroy_joint_later(b2Joint* joint) {
    if (joint &&
        std::find(doomed_joints_.begin(), doomed_joints_.end(), joint) == doomed_joints_.end()) {
        doomed_joints_.push_back(joint);
    }
}

void PhysicsLevel::Goodbyes::SayGoodbye(b2Joint* joint) {
    // A joint that goes with its body must not be destroyed a second time.
    auto& doomed = level_.doomed_joints_;
    doomed.erase(std::remove(doomed.begin(), doomed.end(), joint), doomed.end());
    // Box2D calls this just before it frees the joint, so the hook can still read it but must not
    // keep the pointer.
    level_.joint_destroyed(joint);
}

void PhysicsLevel::destroy_pending() {
    // Joints first: destroying a body destroys its joints, which must then not be touched.
    while (!doomed_joints_.empty()) {
        b2Joint* joint = doomed_joints_.back();
        doomed_joints_.pop_back();
        // The listener hears only of joints that go with a body, so joint_destroyed does not run
        // for a joint destroyed here.
        world_->DestroyJoint(joint);
    }
    while (!doomed_bodies_.empty()) {
        b2Body* body = doomed_bodies_.back();
        doomed_bodies_.pop_back();
        world_->DestroyBody(body);
    }
}

void PhysicsLevel::sync_sprites() {
    for (b2Body* body = world_->GetBodyList(); body; body = body->GetNext()) {
        engine::Node* sprite = sprite_of(body);
        // Bodies made by add_edges carry no sprite and are passed over.
        if (!sprite) continue;
        sprite->set_position(to_points(body->GetPosition()));
        // Box2D angles grow counter-clockwise and sprite rotations clockwise, hence the minus:
        // 1.5708 rad becomes about -90 degrees.
        sprite->set_rotation(-(body->GetAngle() * kDegreesPerRadian));
    }
}

void PhysicsLevel::step_world() {
    // Always the fixed logic step, so a run replays to the same positions.
    world_->Step(static_cast<float>(engine::Director::kStep), kVelocityIterations,
                 kPositionIterations);
    destroy_pending();
    sync_sprites();
}

void PhysicsLevel::update(float dt) {
    step_world();
    // Bodies queued during the step are already gone here, so after_step must not use pointers to
    // them. `dt` reaches only this hook; the step ignores it.
    after_step(dt);
    // What the puzzle's checks asked to destroy goes before the next step.
    destroy_pending();
}

void PhysicsLevel::draw(engine::Renderer& renderer, const engine::AffineTransform& world,
                        std::uint8_t) {
    if (!debug_attached_) return;
    debug_draw_.begin(renderer, world);
    world_->DebugDraw();
    debug_draw_.end();
}
