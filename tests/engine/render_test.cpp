// The SDL renderer: which SDL call each transform gets, and where pixels land.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/base/log.h"
#include "engine/scene/line_node.h"
#include "engine/scene/sprite.h"
#include "engine/services/texture_cache.h"
#include "support/harness.h"
#include "tests/engine/render_support.h"

namespace {

using engine::AffineTransform;
using engine::Color4B;
using engine::QuadCall;

// At 90 degrees the float cosine comes out as a tiny non-zero number, so quarter turns built here
// also test that the planner tolerates such noise.
AffineTransform rotation(float degrees) {
    const float r = degrees * std::numbers::pi_v<float> / 180.0f;
    // Clockwise on a y-down pixel grid.
    return {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0};
}
// In a product the right-hand factor acts first: translate(110, 20) * scale(-1, 1) mirrors x
// 0..100 to -100..0 and then moves it to 10..110.
AffineTransform scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
AffineTransform translate(float x, float y) { return {1, 0, 0, 1, x, y}; }

// One row of the planning table. The fields after call matter for copy and copy_ex alone, so
// geometry and none rows leave them at their defaults.
struct PlanCase {
    const char* what;
    AffineTransform m;
    QuadCall call;
    bool flip_x = false, flip_y = false;
    double angle = 0;
    float width = 0, height = 0;  // expected dst size for copy calls
};

TEST(RenderPlan, PicksTheCheapestExactCall) {
    // The sides differ so that a plan which swaps width and height cannot pass.
    const engine::Size quad{100, 50};
    // Mirroring both axes equals a half turn, yet the table wants two flips and angle 0. A turn
    // stays copy_ex as long as the picture's sides remain at right angles; uneven scaling applied
    // after a turn of 30 degrees shears it and needs geometry, whereas after a quarter turn it
    // merely changes the side lengths.
    const PlanCase cases[] = {
        {"translation", translate(10, 20), QuadCall::copy, false, false, 0, 100, 50},
        {"axis scale", translate(10, 20) * scale(2, 0.5f), QuadCall::copy, false, false, 0, 200, 25},
        {"mirror x", translate(110, 20) * scale(-1, 1), QuadCall::copy_ex, true, false, 0, 100, 50},
        {"mirror both", translate(110, 70) * scale(-1, -1), QuadCall::copy_ex, true, true, 0, 100, 50},
        {"rotation 30", translate(300, 300) * rotation(30), QuadCall::copy_ex, false, false, 30, 100, 50},
        {"rotation 90 (float noise)", translate(300, 300) * rotation(90), QuadCall::copy_ex, false,
         false, 90, 100, 50},
        {"rotation -135", translate(300, 300) * rotation(-135), QuadCall::copy_ex, false, false,
         -135, 100, 50},
        {"rotation after non-uniform scale", rotation(30) * scale(2, 1), QuadCall::copy_ex, false,
         false, 30, 200, 50},
        {"rotation of a mirror image", rotation(40) * scale(1, -1), QuadCall::copy_ex, false, true,
         40, 100, 50},
        {"rotated inside a layer scaled in x", scale(0.85f, 1) * rotation(30), QuadCall::geometry},
        {"rotated on a stretched frame", scale(800.0f / 1024, 400.0f / 768) * rotation(10),
         QuadCall::geometry},
        {"quarter turn on a stretched frame", scale(800.0f / 1024, 400.0f / 768) * rotation(90),
         QuadCall::copy_ex, false, false, 90, 100 * 400.0f / 768, 50 * 800.0f / 1024},
        {"explicit shear", {1, 0, 0.3f, 1, 0, 0}, QuadCall::geometry},
        {"zero scale", scale(0, 0), QuadCall::none},
        {"zero width", scale(0, 1), QuadCall::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto plan = engine::plan_quad(c.m, quad);
        EXPECT_EQ(plan.call, c.call);
        // Geometry and none have no expected rectangle, flips or angle, so the choice of call is
        // all that is checked.
        if (c.call != QuadCall::copy && c.call != QuadCall::copy_ex) continue;
        EXPECT_EQ(plan.flip_x, c.flip_x);
        EXPECT_EQ(plan.flip_y, c.flip_y);
        EXPECT_NEAR(plan.angle, c.angle, 1e-3);
        // The size is that of the rectangle before it is turned. For the quarter turn on the
        // stretched frame the picture's width ends up running down the screen, so it takes the
        // vertical factor: 100 * 400 / 768 = 52.08, and the height becomes 50 * 800 / 1024 =
        // 39.06.
        EXPECT_NEAR(plan.dst.size.width, c.width, 1e-3);
        EXPECT_NEAR(plan.dst.size.height, c.height, 1e-3);
        // The rectangle, turned about its centre, covers the same place as the transform.
        const engine::Vec2 centre = c.m.apply(engine::Vec2{50, 25});
        // The quad's middle is (50, 25). For the 30 degree row it lands at about (330.8, 346.7),
        // and dst must be centred there although its own sides are not turned.
        EXPECT_NEAR(plan.dst.mid_x(), centre.x, 1e-3);
        EXPECT_NEAR(plan.dst.mid_y(), centre.y, 1e-3);
    }
}

// Design y counts up from the bottom and surface y down from the top, so y becomes (768 - y) * 400
// / 768: 0 goes to 400 and 768 to 0.
TEST(RenderPlan, ExactFitStretchesAxesIndependentlyWithYUp) {
    const auto v = engine::exact_fit_transform({1024, 768}, {800, 400});
    const auto bottom_left = v.apply(engine::Vec2{0, 0});
    const auto top_right = v.apply(engine::Vec2{1024, 768});
    EXPECT_FLOAT_EQ(bottom_left.x, 0);
    EXPECT_FLOAT_EQ(bottom_left.y, 400);
    EXPECT_FLOAT_EQ(top_right.x, 800);
    EXPECT_FLOAT_EQ(top_right.y, 0);
}

// Gives each test its own picture folder and harness. Members are destroyed in reverse order, so
// the harness goes first, while the folder and its search path are still in place; keep pictures_
// declared before harness_.
class RenderPixels : public ::testing::Test {
protected:
    void SetUp() override {
        pictures_.write_solid("white.png", 100, 100, {255, 255, 255, 255});
        pictures_.write_solid("red.png", 100, 50, {255, 0, 0, 255});
        // Top half red, bottom half green (as stored, y down).
        pictures_.write("top_red.png", 100, 100, [](int, int y) {
            return y < 50 ? Color4B{255, 0, 0, 255} : Color4B{0, 255, 0, 255};
        });
    }
    // The returned pointer does not own the layer; it is good only as long as the harness keeps
    // the layer running.
    engine::Layer* run_layer() {
        auto layer = engine::Layer::create();
        harness_.run_layer(layer);
        return layer.get();
    }
    // The position is where the sprite's centre goes, not its corner. The parent holds the sprite
    // afterwards, so the returned pointer must not outlive it.
    engine::Sprite* add(engine::Node* parent, const std::string& picture, float x, float y) {
        auto s = engine::Sprite::create(picture);
        s->set_position(x, y);
        parent->add_child(s);
        return s.get();
    }

    test::PictureFolder pictures_;
    test::Harness harness_;
};

TEST_F(RenderPixels, SpriteLandsWhereExactFitPutsItOnAWideFrame) {
    auto* layer = run_layer();
    add(layer, "red.png", 200, 100);  // spans x 150..250, y 75..125 in design units
    engine::SurfaceTarget target({800, 400});
    target.draw_running_scene();
    // x: 800/1024 px per unit; y: 400/768 px per unit, counted from the bottom.
    const float sx = 800.0f / 1024, sy = 400.0f / 768;
    // Takes design units and truncates to a surface pixel: (200, 100) becomes x = 156.25, so 156,
    // and y = 668 * 400 / 768 = 347.9, so 347.
    auto px = [&](float x, float y) {
        return target.pixel(static_cast<int>(x * sx), static_cast<int>((768 - y) * sy));
    };
    EXPECT_TRUE(test::near(px(200, 100), {255, 0, 0, 255}));
    // This and the next sample lie 2 units inside opposite corners. The black samples lie 5 units
    // outside each edge, about 4 pixels across and 2.6 up or down, which leaves room for rounding
    // at the border.
    EXPECT_TRUE(test::near(px(152, 77), {255, 0, 0, 255}));
    EXPECT_TRUE(test::near(px(248, 123), {255, 0, 0, 255}));
    EXPECT_TRUE(test::near(px(145, 100), {0, 0, 0, 255}));
    EXPECT_TRUE(test::near(px(255, 100), {0, 0, 0, 255}));
    EXPECT_TRUE(test::near(px(200, 70), {0, 0, 0, 255}));
    EXPECT_TRUE(test::near(px(200, 130), {0, 0, 0, 255}));
    // An uneven frame scale keeps an unturned sprite axis-aligned, so the plain copy must be
    // enough.
    EXPECT_EQ(target.renderer().stats().copy, 1u);
}

TEST_F(RenderPixels, RotationIsClockwiseOnEveryPath) {
    struct Case {
        const char* what;
        float rotation, layer_scale_x;
        QuadCall expected;
    };
    // On the software renderer a quarter turn is a copy turned beforehand; other turns and
    // sheared quads are composited straight into the target's pixels.
    for (const Case c : {Case{"plain", 90, 1.0f, QuadCall::copy_ex},
                         Case{"in a layer scaled 0.85 in x", 80, 0.85f, QuadCall::geometry}}) {
        SCOPED_TRACE(c.what);
        auto* layer = run_layer();
        layer->set_scale_x(c.layer_scale_x);
        add(layer, "top_red.png", 512, 384)->set_rotation(c.rotation);
        engine::SurfaceTarget target({1024, 768});
        target.draw_running_scene();
        // (Nearly) a quarter turn clockwise takes the top half to the right.
        EXPECT_TRUE(test::near(target.pixel(512 + 25, 384), {255, 0, 0, 255}));
        EXPECT_TRUE(test::near(target.pixel(512 - 25, 384), {0, 255, 0, 255}));
        const auto& st = target.renderer().stats();
        EXPECT_EQ(c.expected == QuadCall::copy_ex ? st.copy_ex : st.composites, 1u);
        EXPECT_EQ(st.copy_ex + st.geometry + st.copy + st.resampled_copies + st.composites, 1u);
    }
}

// A picture turned by whole quarters, with its corners on whole pixels, shows each of its pixels
// exactly where the turn puts it: parts of one picture, some turned into place, meet without a
// step. In a layer squeezed in x only the unsqueezed axis is exact.
TEST_F(RenderPixels, QuarterTurnsLandOnTheirOwnPixels) {
    // Each pixel its own colour: red tells the column, green the row (as stored, y down).
    pictures_.write("grid.png", 24, 16, [](int x, int y) {
        // The largest values are 23 * 8 + 4 = 188 and 15 * 8 + 4 = 124, so both fit a byte.
        // Neighbours differ by 8, and (value - 4) / 8 gives the index back for the failure
        // message.
        return Color4B{static_cast<std::uint8_t>(x * 8 + 4), static_cast<std::uint8_t>(y * 8 + 4),
                       0, 255};
    });
    struct Case {
        float rotation, layer_scale_x, scale_y;
    };
    const Case cases[] = {{90, 1, 1},      {-90, 1, 1},      {270, 1, 1},
                          {-270, 1, 1},    {180, 1, 1},      {90, 1, -1},
                          {-90, 0.85f, 1}, {-270, 0.85f, 1}, {90, 0.85f, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("rotation " + std::to_string(c.rotation) + ", layer x scale " +
                     std::to_string(c.layer_scale_x) + ", y scale " + std::to_string(c.scale_y));
        auto* layer = run_layer();
        layer->set_scale_x(c.layer_scale_x);
        // The layer squeezes towards x = 512, so the picture stays there.
        auto* s = add(layer, "grid.png", 512, 200);
        s->set_rotation(c.rotation);
        s->set_scale_y(c.scale_y);
        engine::SurfaceTarget target({1024, 768});
        target.draw_running_scene();
        // The check runs backwards: each screen pixel's centre is taken into picture space to find
        // which picture pixel ought to show there. This covers all turns and mirrorings without a
        // formula for each.
        const auto to_picture = s->node_to_world_transform().inverse();
        const bool squeezed = c.layer_scale_x != 1;
        int checked = 0, wrong = 0;
        // The window spans design y 185..215 and x 482..542, more than the picture covers at any
        // of these turns; pixels that map outside the picture are skipped below.
        for (int y = 768 - 215; y < 768 - 185; ++y) {
            for (int x = 482; x < 542; ++x) {
                const engine::Vec2 p = to_picture.apply(engine::Vec2{x + 0.5f, 768 - (y + 0.5f)});
                if (p.x < 0 || p.y < 0 || p.x >= 24 || p.y >= 16) continue;
                // Squeezed, the screen columns at the picture's turned edges are partly covered.
                if (squeezed && (p.y < 1 || p.y >= 15)) continue;
                // Picture space has y up but rows are stored y down, so p.y = 0.5 belongs to row
                // 15.
                const int column = static_cast<int>(p.x), row = 15 - static_cast<int>(p.y);
                const Color4B got = target.pixel(x, y);
                // Squeezed, a quarter turn puts the picture's columns along the screen's y.
                const bool ok = got.r == column * 8 + 4 && (squeezed || got.g == row * 8 + 4);
                ++checked;
                wrong += !ok;
                // Just the first three bad pixels are described, so a shifted picture does not
                // flood the log; the total is still checked after the loops.
                if (!ok && wrong <= 3) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " shows column "
                                  << (got.r - 4) / 8 << " row " << (got.g - 4) / 8 << ", not "
                                  << column << " " << row;
                }
            }
        }
        // Every pixel of the picture was looked at (squeezed: the inner 11 or 12 columns).
        if (squeezed) {
            // Leaving out the two edge rows keeps 14 of 16, which squeezed are 11.9 screen pixels
            // wide, by 24 high.
            EXPECT_GE(checked, 11 * 24);
        } else {
            EXPECT_EQ(checked, 24 * 16);
        }
        EXPECT_EQ(wrong, 0);
    }
}

// Turned, mirrored and sheared pictures are composited straight into the target's pixels (or,
// with no target surface to write to, drawn from a copy resampled to the screen): each pixel
// whose centre falls on the picture shows the texel under that centre, the others stay as they
// were. Drawn again unchanged, a resampled copy is reused.
TEST_F(RenderPixels, TurnedPicturesShowTheTexelUnderEachPixelCentre) {
    pictures_.write("grid.png", 24, 16, [](int x, int y) {
        return Color4B{static_cast<std::uint8_t>(x * 8 + 4), static_cast<std::uint8_t>(y * 8 + 4),
                       200, 255};
    });
    struct Case {
        float rotation, layer_scale_x, scale_x, scale_y;
    };
    const Case cases[] = {{30, 1, 2, 2},   {-135, 1, 3, 1.5f}, {40, 1, 2, -2},
                          {30, 0.85f, 2, 2}, {80, 0.85f, 2.5f, 2}, {0, 0.85f, -2, 2}};
    for (const bool into_target : {true, false})
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(into_target ? "composited" : "resampled") + ", rotation " +
                     std::to_string(c.rotation) + ", layer x scale " +
                     std::to_string(c.layer_scale_x) + ", scale " + std::to_string(c.scale_x) +
                     " x " + std::to_string(c.scale_y));
        auto* layer = run_layer();
        layer->set_scale_x(c.layer_scale_x);
        auto* s = add(layer, "grid.png", 512, 300);
        s->set_rotation(c.rotation);
        s->set_scale_x(c.scale_x);
        s->set_scale_y(c.scale_y);
        engine::SurfaceTarget target({1024, 768});
        if (!into_target) target.renderer().set_target_surface(nullptr);
        target.draw_running_scene();
        const auto to_picture = s->node_to_world_transform().inverse();
        int inside = 0, wrong = 0;
        for (int y = 768 - 400; y < 768 - 200; ++y) {
            for (int x = 412; x < 612; ++x) {
                const engine::Vec2 p = to_picture.apply(engine::Vec2{x + 0.5f, 768 - (y + 0.5f)});
                // Centres within rounding of a texel's edge may go either way.
                const float fx = p.x - std::floor(p.x), fy = p.y - std::floor(p.y);
                if (fx < 0.01f || fx > 0.99f || fy < 0.01f || fy > 0.99f) continue;
                const bool on = p.x >= 0 && p.y >= 0 && p.x < 24 && p.y < 16;
                const Color4B got = target.pixel(x, y);
                bool ok = false;
                if (on) {
                    ++inside;
                    const int column = static_cast<int>(p.x), row = 15 - static_cast<int>(p.y);
                    ok = got.r == column * 8 + 4 && got.g == row * 8 + 4 && got.b == 200;
                } else {
                    ok = got == Color4B{0, 0, 0, 255};
                }
                wrong += !ok;
                if (!ok && wrong <= 3) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " at " << p.x << "," << p.y
                                  << " shows " << int(got.r) << "," << int(got.g) << ","
                                  << int(got.b);
                }
            }
        }
        EXPECT_GT(inside, 24 * 16 * 2);
        EXPECT_EQ(wrong, 0);
        const auto& st = target.renderer().stats();
        target.draw_running_scene();
        if (into_target) {
            EXPECT_EQ(st.composites, 2u);
            EXPECT_EQ(st.resampled_copies, 0u);
        } else {
            EXPECT_EQ(st.resampled_copies, 2u);
            EXPECT_EQ(st.resamplings, 1u);
        }
    }
}

TEST_F(RenderPixels, TintAndOpacityApplyOnEveryPath) {
    struct Case {
        const char* what;
        float rotation, layer_scale_x;
    };
    // Each row forces one path: no turn gives a copy, a turn alone copy_ex, and a turn inside an
    // unevenly scaled layer geometry.
    for (const Case c : {Case{"copy", 0, 1}, Case{"copy ex", 30, 1}, Case{"geometry", 30, 0.85f}}) {
        SCOPED_TRACE(c.what);
        auto* layer = run_layer();
        layer->set_scale_x(c.layer_scale_x);
        auto* s = add(layer, "white.png", 300, 300);
        s->set_rotation(c.rotation);
        s->set_color({0, 0, 255});
        auto* half = add(layer, "white.png", 700, 300);
        half->set_rotation(c.rotation);
        half->set_opacity(128);
        engine::SurfaceTarget target({1024, 768});
        target.draw_running_scene();
        // (50, 50) is the middle of the 100 x 100 picture. Going through world space matters in
        // the squeezed case, where the layer moves x = 300 to 512 - 212 * 0.85 = 331.8.
        const auto centre = [&](engine::Node* n) {
            const auto p = n->convert_to_world_space({50, 50});
            return target.pixel(static_cast<int>(p.x), static_cast<int>(768 - p.y));
        };
        EXPECT_TRUE(test::near(centre(s), {0, 0, 255, 255}));
        // White at opacity 128 over the black background gives 128 in each channel; the tighter
        // tolerance leaves room for rounding alone.
        EXPECT_TRUE(test::near(centre(half), {128, 128, 128, 255}, 4));
    }
}

TEST_F(RenderPixels, MissingPictureIsDrawnAsAVisiblePlaceholder) {
    auto* layer = run_layer();
    // The missing file is intended here, so logging is off just while the sprite is created.
    engine::set_log_enabled(false);
    auto* s = add(layer, "no_such_picture.png", 100, 100);
    engine::set_log_enabled(true);
    // The window below is worked out from this size, 100 - 32 = 68 to 100 + 32 = 132, so a
    // different size must stop the test.
    ASSERT_EQ(s->content_size(), engine::Size(64, 64));
    engine::SurfaceTarget target({1024, 768});
    target.draw_running_scene();
    int magenta = 0, other = 0;
    // Two pixels are trimmed from each side to keep clear of the edges, leaving 60 x 60 = 3600.
    // More than 900 must be magenta, and the rest may be black or white.
    for (int y = 768 - 132 + 2; y < 768 - 68 - 2; ++y) {
        for (int x = 68 + 2; x < 132 - 2; ++x) {
            const auto p = target.pixel(x, y);
            if (test::near(p, {255, 0, 255, 255})) {
                ++magenta;
            } else if (!test::near(p, {0, 0, 0, 255}) && !test::near(p, {255, 255, 255, 255})) {
                ++other;
            }
        }
    }
    EXPECT_GT(magenta, 60 * 60 / 4);
    EXPECT_EQ(other, 0);
}

TEST_F(RenderPixels, SegmentsAreFilledQuadsOfTheirWidth) {
    auto* layer = run_layer();
    auto lines = engine::LineNode::create();
    lines->add_segment({100, 100}, {300, 100}, 10, {255, 255, 0, 255});
    lines->add_segment({500, 100}, {700, 300}, 10, {0, 255, 255, 255});
    layer->add_child(lines);
    engine::SurfaceTarget target({1024, 768});
    target.draw_running_scene();
    EXPECT_TRUE(test::near(target.pixel(200, 768 - 100), {255, 255, 0, 255}));
    // Width 10 reaches 5 to each side of the line, so 4 above it is still yellow and 8 above is
    // background.
    EXPECT_TRUE(test::near(target.pixel(200, 768 - 104), {255, 255, 0, 255}));
    EXPECT_TRUE(test::near(target.pixel(200, 768 - 108), {0, 0, 0, 255}));
    EXPECT_TRUE(test::near(target.pixel(310, 768 - 100), {0, 0, 0, 255}));
    EXPECT_TRUE(test::near(target.pixel(600, 768 - 200), {0, 255, 255, 255}));
    // A point 15 above the diagonal is 15 / sqrt(2) = 10.6 away from it, well outside the half
    // width of 5.
    EXPECT_TRUE(test::near(target.pixel(600, 768 - 215), {0, 0, 0, 255}));
    const auto& st = target.renderer().stats();
    EXPECT_EQ(st.fill, 1u);      // the horizontal one
    EXPECT_EQ(st.geometry, 1u);  // the diagonal one

    // Clearing the node must empty the next frame, which also shows that pixels of the previous
    // frame do not linger on the target.
    lines->clear();
    target.draw_running_scene();
    EXPECT_TRUE(test::near(target.pixel(200, 768 - 100), {0, 0, 0, 255}));
    EXPECT_TRUE(test::near(target.pixel(600, 768 - 200), {0, 0, 0, 255}));
}

TEST_F(RenderPixels, ConvexPolygonsAreFilledAndBlended) {
    // A half-transparent white triangle with its right angle at (100, 100).
    struct Triangle : engine::Node {
        // The node sits unmoved in an unscaled layer and the target has the design size, so the
        // corners below are also pixel positions, counted from the bottom left.
        void draw(engine::Renderer& r, const engine::AffineTransform& world,
                  std::uint8_t) override {
            const engine::Vec2 corners[3] = {{100, 100}, {300, 100}, {100, 300}};
            r.fill_convex_polygon(corners, 3, world, {255, 255, 255, 128});
        }
    };
    auto* layer = run_layer();
    layer->add_child(engine::make<Triangle>());
    engine::SurfaceTarget target({1024, 768});
    target.draw_running_scene();
    // The slope is the line x + y = 400. (150, 150) sums to 300 and lies inside, where white at
    // alpha 128 over black gives 128; (250, 250) sums to 500 and lies outside.
    EXPECT_TRUE(test::near(target.pixel(150, 768 - 150), {128, 128, 128, 255}));
    EXPECT_TRUE(test::near(target.pixel(250, 768 - 250), {0, 0, 0, 255}));  // beyond the slope
    EXPECT_TRUE(test::near(target.pixel(150, 768 - 90), {0, 0, 0, 255}));
}

TEST_F(RenderPixels, RepeatedFramesDrawTheSamePixels) {
    // The software renderer keeps stretched copies of pictures drawn at a steady size and copies
    // opaque pictures without blending; neither may change a single pixel.
    pictures_.write("disc.png", 32, 32, [](int x, int y) {
        const int dx = x - 16, dy = y - 16;
        // Both branches share one colour and differ in alpha alone, so smoothing at the rim can
        // change coverage but not bring in another hue.
        return dx * dx + dy * dy < 200 ? Color4B{250, 200, 40, 255} : Color4B{250, 200, 40, 0};
    });
    pictures_.write("stripes.png", 64, 64, [](int x, int) {
        return x % 8 < 4 ? Color4B{20, 120, 220, 255} : Color4B{220, 220, 220, 255};
    });
    auto* layer = run_layer();
    // 64 * 16 = 1024 and 64 * 12 = 768, so this opaque picture covers the whole target and the
    // others are drawn over it.
    add(layer, "stripes.png", 512, 384)->set_scale(16, 12);  // opaque, stretched full screen
    auto board = engine::Layer::create();
    board->set_scale_x(0.85f);
    layer->add_child(board);
    add(board.get(), "top_red.png", 300, 300);                        // stretched copy
    add(board.get(), "disc.png", 600, 300)->set_scale(0.7f);          // small stretched copy
    add(layer, "disc.png", 700, 500)->set_scale(1.3f);                // small, grown
    auto* turned = add(layer, "disc.png", 800, 500);
    turned->set_scale(0.6f);
    turned->set_rotation(33);                                         // stretched and turned
    engine::SurfaceTarget target({1024, 768});
    std::vector<Color4B> first;
    // The first frame is the reference and later ones are compared with it exactly, without
    // tolerance, so a switch to a kept copy part way through would show as differing pixels.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        target.draw_running_scene();
        int differing = 0;
        for (int y = 0; y < 768; ++y) {
            for (int x = 0; x < 1024; ++x) {
                const Color4B p = target.pixel(x, y);
                if (frame == 0) {
                    first.push_back(p);
                } else if (!(p == first[static_cast<std::size_t>(y) * 1024 + x])) {
                    ++differing;
                }
            }
        }
        EXPECT_EQ(differing, 0);
    }
    // Also guards against frames that agree but are all wrong: x = 2 falls in texel 0, a blue one,
    // and x = 70 in texel 4, the first grey one.
    EXPECT_TRUE(test::near(target.pixel(2, 384), {20, 120, 220, 255}));
    EXPECT_TRUE(test::near(target.pixel(70, 384), {220, 220, 220, 255}));  // 16 px per texel
}

TEST_F(RenderPixels, UploadsAreMadeOncePerRendererAndDroppedWithIt) {
    auto* layer = run_layer();
    auto* s = add(layer, "white.png", 300, 300);
    // Holding the texture keeps it alive past the first renderer, so the second one meets the same
    // texture object and must not rely on an upload that died with its predecessor.
    engine::Ptr<engine::Texture> tex(s->texture());
    {
        engine::SurfaceTarget target({1024, 768});
        target.draw_running_scene();
        target.draw_running_scene();
        // The count covers both frames, so 1 means that the second frame reused the first one's
        // upload.
        EXPECT_EQ(target.renderer().stats().uploads, 1u);
    }
    // A second renderer after the first died uploads afresh and draws correctly.
    engine::SurfaceTarget again({1024, 768});
    again.draw_running_scene();
    EXPECT_EQ(again.renderer().stats().uploads, 1u);
    EXPECT_TRUE(test::near(again.pixel(300, 768 - 300), {255, 255, 255, 255}));
}

// A picture no scene shows any more is kept for its pixels only: the renderer's copy goes at the
// purge, and the same picture, not decoded again, is uploaded afresh when drawn again.
TEST_F(RenderPixels, APictureKeptUnusedLetsItsUploadGoAndIsUploadedAgainWhenDrawn) {
    auto* layer = run_layer();
    auto* s = add(layer, "white.png", 300, 300);
    const engine::Texture* picture = s->texture();
    engine::SurfaceTarget target({1024, 768});
    target.draw_running_scene();
    EXPECT_EQ(target.renderer().stats().uploads, 1u);
    layer->remove_child(s);
    engine::TextureCache::instance().purge_unused();
    auto* again = add(layer, "white.png", 600, 300);
    EXPECT_EQ(again->texture(), picture);
    target.draw_running_scene();
    EXPECT_EQ(target.renderer().stats().uploads, 2u);
    EXPECT_TRUE(test::near(target.pixel(600, 768 - 300), {255, 255, 255, 255}));
    target.draw_running_scene();
    EXPECT_EQ(target.renderer().stats().uploads, 2u);
}

}  // namespace
