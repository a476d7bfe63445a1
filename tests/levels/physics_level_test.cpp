// The physics level base: sprites follow their bodies, destruction waits for the step's end,
// and the layer's draw pass draws the world's shapes in points.

#include "game/levels/physics_level.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/renderer.h"
#include "engine/scene/sprite.h"
#include "game/state/globals.h"
#include "support/game_harness.h"

namespace {

// A ball over a floor; the test asks for destructions from inside the per-frame checks.
class FallingBall : public PhysicsLevel {
  public:
    // Passes the same 3 that SetUp stores in Current_Level, with a downward pull of 10.
    FallingBall() : PhysicsLevel(3, b2Vec2(0, -10)) {}

    b2Body* ball = nullptr;
    b2Body* floor = nullptr;
    b2Joint* rope = nullptr;
    engine::Ptr<engine::Sprite> sprite;
    std::vector<b2Joint*> gone;
    // Runs inside after_step, once per step until it is cleared; when empty, the step goes on
    // without it.
    std::function<void()> check;
    int bodies_seen_in_check = 0;

    int bodies() const { return world().GetBodyCount(); }

  protected:
    bool build_puzzle() override {
        floor = add_edges({{b2Vec2(0, 1), b2Vec2(32, 1)}});
        sprite = engine::Sprite::create("Phase_3_ball_main.png");
        add_child(sprite, 10);
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // At 32 points to the metre this is (5, 10) m.
        def.position = to_metres({160, 320});
        def.angularVelocity = 1.0f;
        ball = world().CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = 0.5f;
        ball->CreateFixture(&circle, 1.0f);
        attach_sprite(ball, sprite.get());
        // The anchors are (9, 10) on the floor body and the ball's centre at (5, 10), so the rope
        // is 4 m long. The ball swings under the anchor, with its centre no lower than about 6 m,
        // and stays clear of the floor at 1 m.
        b2DistanceJointDef rope_def;
        rope_def.Initialize(floor, ball, b2Vec2(9, 10), ball->GetPosition());
        rope = world().CreateJoint(&rope_def);
        attach_debug_draw();
        return true;
    }
    void after_step(float) override {
        // Counted before check runs, and overwritten at each step, so a test has to read it right
        // after the step it cares about.
        bodies_seen_in_check = bodies();
        if (check) check();
    }
    // Box2D reports a joint here only when it dies along with one of its bodies; a joint destroyed
    // by an explicit call is not reported.
    void joint_destroyed(b2Joint* joint) override { gone.push_back(joint); }
};

// Keeps the geometry exactly as passed and ignores the transforms, so tests compare coordinates in
// the layer's own points. Textures and rectangles are dropped.
class RecordingRenderer : public engine::Renderer {
  public:
    void draw_texture(engine::Texture&, const engine::Rect&, const engine::Size&,
                      const engine::AffineTransform&, engine::Color4B, engine::BlendMode) override {
    }
    void fill_rect(const engine::Size&, const engine::AffineTransform&, engine::Color4B) override {}
    void draw_segment(engine::Vec2 from, engine::Vec2 to, float, const engine::AffineTransform&,
                      engine::Color4B) override {
        segments.push_back({from, to});
    }
    void fill_convex_polygon(const engine::Vec2* points, std::size_t count,
                             const engine::AffineTransform&, engine::Color4B color) override {
        fills.emplace_back(points, points + count);
        fill_alpha.push_back(color.a);
    }
    std::vector<std::pair<engine::Vec2, engine::Vec2>> segments;
    std::vector<std::vector<engine::Vec2>> fills;
    // Runs parallel to fills: entry i is the alpha of polygon i.
    std::vector<int> fill_alpha;
};

class PhysicsLevelTest : public test::GameTest {
  protected:
    void SetUp() override {
        game.launch();
        Current_Level = 3;
        game.director().replace_scene(LevelFrame::create_scene<FallingBall>());
        // The step comes between replacing the scene and looking it up; the cast below expects the
        // level to be the scene's first child.
        game.steps(1);
        level = dynamic_cast<FallingBall*>(game.scene()->children().front().get());
        ASSERT_NE(level, nullptr);
    }
    FallingBall* level = nullptr;
};

TEST_F(PhysicsLevelTest, SpritesFollowTheirBodiesInPoints) {
    game.steps(30);
    const b2Vec2 p = level->ball->GetPosition();
    EXPECT_LT(p.y, 10.0f) << "the ball falls";
    // Exact comparison works because multiplying a float by 32, a power of two, loses no
    // precision.
    EXPECT_EQ(level->sprite->position(), engine::Vec2(p.x * 32, p.y * 32));
    // Box2D angles are anticlockwise radians, sprite rotation is clockwise degrees: 0.5 rad
    // becomes about -28.6.
    EXPECT_FLOAT_EQ(level->sprite->rotation(), -level->ball->GetAngle() * 57.29578f);
    EXPECT_LT(level->sprite->rotation(), 0.0f) << "a body turning anticlockwise turns the sprite";
}

TEST_F(PhysicsLevelTest, DestructionWaitsForTheEndOfTheUpdate) {
    level->check = [this] {
        // Twice on purpose: the second request is dropped.
        level->destroy_joint_later(level->rope);
        level->destroy_body_later(level->ball);
        level->destroy_body_later(level->ball);
        // Clearing makes the requests happen in one step only, so the later steps do not pass
        // stale pointers again. It stays last because the assignment destroys the running lambda
        // and its captured this.
        level->check = nullptr;
    };
    game.steps(1);
    EXPECT_EQ(level->bodies_seen_in_check, 2) << "nothing is destroyed while the level checks";
    EXPECT_EQ(level->bodies(), 1);
    EXPECT_EQ(level->world().GetJointCount(), 0);
    EXPECT_TRUE(level->gone.empty()) << "the joint went by request, not with its body";
    game.steps(5);  // later steps must not touch the destroyed body
    EXPECT_EQ(level->bodies(), 1);
}

TEST_F(PhysicsLevelTest, AJointGoesWithItsBodyAndTheLevelHearsOfIt) {
    level->check = [this] {
        // Only the ball is named; the rope goes because Box2D destroys the joints attached to a
        // body.
        level->destroy_body_later(level->ball);
        level->check = nullptr;
    };
    game.steps(1);
    EXPECT_EQ(level->bodies(), 1);
    EXPECT_EQ(level->world().GetJointCount(), 0);
    // Compares pointer values only; the joint itself no longer exists and must not be
    // dereferenced.
    EXPECT_EQ(level->gone, std::vector<b2Joint*>{level->rope});
}

TEST_F(PhysicsLevelTest, TheDrawPassDrawsShapesInPoints) {
    RecordingRenderer renderer;
    level->draw(renderer, engine::AffineTransform::identity(), 255);
    // The ball is a solid circle: a translucent fill around its centre in points (the joint's
    // end points are small fills too).
    const b2Vec2 c = level->ball->GetPosition();
    int circles = 0;
    for (std::size_t i = 0; i < renderer.fills.size(); ++i) {
        if (renderer.fills[i].size() < 8) continue;
        ++circles;
        float max_x = -1e9f;
        for (const engine::Vec2& p : renderer.fills[i]) max_x = std::max(max_x, p.x);
        // With the centre at x = 5 m the right edge is 5.5 * 32 = 176 points. The tolerance holds
        // only if the polygon has a vertex at angle zero; a flat side there would fall short.
        EXPECT_NEAR(max_x, (c.x + 0.5f) * 32, 0.01);
        EXPECT_LT(renderer.fill_alpha[i], 255);
    }
    EXPECT_EQ(circles, 1);
    // The floor edge from (0, 1) to (32, 1) m is a line from (0, 32) to (1024, 32).
    bool floor = false;
    for (const auto& [from, to] : renderer.segments) {
        // The ends must come in this order; a segment drawn from right to left would not match.
        floor |= from == engine::Vec2(0, 32) && to == engine::Vec2(1024, 32);
    }
    EXPECT_TRUE(floor);
}

}  // namespace
