// The per-step cost of the physics levels (3, 8 and 10: whichever are built), a few seconds
// into play with the built-in player moving: one logic step of the level (its actions, timers,
// update, the world's step and the sprites following their bodies) against a bare Box2D world
// holding copies of the same bodies, fixtures and joints, stepped the same way. The two are
// stepped in turn so that both see the same machine.
//
//     physics_bench [--steps N]

#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "bench/game_boot.h"
#include "game/autoplay/driver.h"
#include "game/levels/physics_level.h"

namespace {

using Clock = std::chrono::steady_clock;

double us_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

PhysicsLevel* find_physics_level(engine::Node* node) {
    if (!node) return nullptr;
    if (auto* level = dynamic_cast<PhysicsLevel*>(node)) return level;
    for (const auto& child : node->children()) {
        if (auto* level = find_physics_level(child.get())) return level;
    }
    return nullptr;
}

// A world of its own with the same settings, bodies, fixtures and joints, in their state now.
std::unique_ptr<b2World> copy_world(b2World& from) {
    auto world = std::make_unique<b2World>(from.GetGravity());
    world->SetAllowSleeping(from.GetAllowSleeping());
    world->SetWarmStarting(from.GetWarmStarting());
    world->SetContinuousPhysics(from.GetContinuousPhysics());
    world->SetSubStepping(from.GetSubStepping());
    std::map<const b2Body*, b2Body*> bodies;
    // Box2D lists bodies newest first; copies are made oldest first so the order matches.
    std::vector<const b2Body*> order;
    for (const b2Body* b = from.GetBodyList(); b; b = b->GetNext()) order.push_back(b);
    std::reverse(order.begin(), order.end());
    for (const b2Body* b : order) {
        b2BodyDef def;
        def.type = b->GetType();
        def.position = b->GetPosition();
        def.angle = b->GetAngle();
        def.linearVelocity = b->GetLinearVelocity();
        def.angularVelocity = b->GetAngularVelocity();
        def.linearDamping = b->GetLinearDamping();
        def.angularDamping = b->GetAngularDamping();
        def.allowSleep = b->IsSleepingAllowed();
        def.awake = b->IsAwake();
        def.fixedRotation = b->IsFixedRotation();
        def.bullet = b->IsBullet();
        def.enabled = b->IsEnabled();
        def.gravityScale = b->GetGravityScale();
        b2Body* copy = world->CreateBody(&def);
        std::vector<const b2Fixture*> fixtures;
        for (const b2Fixture* f = b->GetFixtureList(); f; f = f->GetNext()) fixtures.push_back(f);
        std::reverse(fixtures.begin(), fixtures.end());
        for (const b2Fixture* f : fixtures) {
            b2FixtureDef fd;
            fd.shape = f->GetShape();
            fd.friction = f->GetFriction();
            fd.restitution = f->GetRestitution();
            fd.restitutionThreshold = f->GetRestitutionThreshold();
            fd.density = f->GetDensity();
            fd.isSensor = f->IsSensor();
            fd.filter = f->GetFilterData();
            copy->CreateFixture(&fd);
        }
        // A mass set by hand rather than from the densities comes along too.
        b2MassData mass;
        b->GetMassData(&mass);
        copy->SetMassData(&mass);
        bodies[b] = copy;
    }
    for (b2Joint* j = from.GetJointList(); j; j = j->GetNext()) {
        if (j->GetType() != e_mouseJoint) continue;
        const auto* mouse = static_cast<const b2MouseJoint*>(j);
        b2MouseJointDef def;
        def.bodyA = bodies[j->GetBodyA()];
        def.bodyB = bodies[j->GetBodyB()];
        def.target = mouse->GetTarget();
        def.maxForce = mouse->GetMaxForce();
        def.stiffness = mouse->GetStiffness();
        def.damping = mouse->GetDamping();
        def.collideConnected = j->GetCollideConnected();
        world->CreateJoint(&def);
    }
    return world;
}

}  // namespace

int main(int argc, char** argv) {
    int steps = 600;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--steps") == 0 && i + 1 < argc) {
            steps = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: physics_bench [--steps N]\n");
            return 2;
        }
    }
    std::printf("%-6s %8s %10s %10s %7s\n", "level", "bodies", "level us", "Box2D us", "ratio");
    double worst = 0;
    int measured = 0;
    for (int n : built_levels()) {
        if (n != 3 && n != 8 && n != 10) continue;
        bench::HeadlessGame game;
        if (!game.open_level(n)) continue;
        auto& director = engine::Director::instance();
        autoplay::AutoplayDriver driver(n);
        auto play = [&] {
            for (const auto& e : driver.next(director.running_scene(), director.step_count(),
                                             director.in_transition())) {
                director.dispatcher().queue(e);
            }
        };
        for (int i = 0; i < 180; ++i) {
            play();
            director.step();
        }
        PhysicsLevel* level = find_physics_level(director.running_scene());
        if (!level) {
            std::printf("%-6d is not a physics level\n", n);
            continue;
        }
        auto raw = copy_world(level->world());
        std::vector<double> engine_us, raw_us;
        for (int i = 0; i < steps; ++i) {
            play();  // the player's own thinking is not the level's cost
            auto t0 = Clock::now();
            director.step();
            engine_us.push_back(us_since(t0));
            t0 = Clock::now();
            raw->Step(static_cast<float>(engine::Director::kStep), PhysicsLevel::kVelocityIterations,
                      PhysicsLevel::kPositionIterations);
            raw_us.push_back(us_since(t0));
        }
        const double e = median(engine_us), r = median(raw_us);
        const double ratio = r > 0 ? e / r : 0;
        std::printf("%-6d %8d %10.2f %10.2f %7.3f\n", n, raw->GetBodyCount(), e, r, ratio);
        std::printf("figure physics_level_%d_ratio %.4f\n", n, ratio);
        worst = std::max(worst, ratio);
        ++measured;
    }
    std::printf("figure physics_levels_measured %d\n", measured);
    std::printf("figure worst_physics_ratio %.4f\n", worst);
    return 0;
}
