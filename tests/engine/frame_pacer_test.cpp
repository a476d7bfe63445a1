// The window's frame pacing: logic steps against real time, a present only when the picture
// changed and never two in one display refresh; and the redraw of only the changed parts.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/director/frame_pacer.h"
#include "engine/scene/draw_list.h"
#include "engine/scene/sprite.h"
#include "support/harness.h"
#include "tests/engine/render_support.h"

namespace {

// Time that moves only when told to: by sleep_until, by the cost of a present, or by a test
// writing t. The loops below end only because the pacer sleeps or presents.
class FakeClock : public engine::PacerClock {
public:
    double now() override { return t; }
    // The max keeps time from running backwards when the deadline has already passed.
    void sleep_until(double deadline) override { t = std::max(t, deadline); }
    double t = 10.0;
};

// Counts what the pacer asks of it; its present can take time or return at once.
class FakePresenter : public engine::FramePresenter {
public:
    // The clock is shared with the pacer and held by reference, so a test declares it before the
    // presenter.
    explicit FakePresenter(FakeClock& clock) : clock_(clock) {}
    // The result tells the pacer whether the picture differs from the one on screen, and so
    // whether a present is due.
    bool compose() override {
        ++composes;
        return changes;
    }
    void present() override {
        // The time is taken before the cost is added, so it marks the start of the present.
        present_times.push_back(clock_.t);
        clock_.t += cost;
    }
    bool changes = true;
    double cost = 0;
    int composes = 0;
    std::vector<double> present_times;

private:
    FakeClock& clock_;
};

struct PacingCase {
    const char* what;
    double refresh;      // display refresh period
    double cost;         // time one present takes
    // Two seconds of a 60 Hz display hold 120 periods, plus one for a present at either end: 121.
    // At 30 Hz it is 61. At 144 Hz it stays 121, because the picture changes only with the 60
    // logic steps a second.
    int most_presents;   // over two seconds
};

TEST(FramePacer, NeverPresentsTwiceInOneRefreshWhateverThePresenterDoes) {
    const PacingCase cases[] = {
        {"present returns at once, 60 Hz display", 1.0 / 60, 0, 121},
        {"present returns at once, 30 Hz display", 1.0 / 30, 0, 61},
        {"present returns at once, 144 Hz display", 1.0 / 144, 0, 121},
        {"present waits 5 ms, 60 Hz display", 1.0 / 60, 0.005, 121},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeClock clock;
        FakePresenter presenter(clock);
        presenter.cost = c.cost;
        engine::FramePacer pacer(clock, presenter, c.refresh);
        int steps = 0;
        const double end = clock.t + 2.0;
        while (clock.t < end) pacer.turn(false, [&] { ++steps; });
        // Logic keeps real time whatever the display does.
        EXPECT_NEAR(steps, 120, 1);
        EXPECT_LE(static_cast<int>(presenter.present_times.size()), c.most_presents);
        // A lower bound as well, 60 or 30 presents, so that a pacer that hardly shows anything
        // does not pass.
        EXPECT_GE(static_cast<int>(presenter.present_times.size()), c.most_presents / 2);
        std::set<long> periods;
        for (double t : presenter.present_times) {
            // The time divided by the refresh period, rounded down, numbers the period: at 60 Hz,
            // 10.02 s falls in period 601. Inserting a number that is already in the set returns
            // false, which exposes a second present in that period.
            EXPECT_TRUE(periods.insert(std::lround(std::floor(t / c.refresh))).second)
                << "two presents in the refresh period of " << t;
        }
    }
}

TEST(FramePacer, AStillPictureIsShownOnceAndNotDrawnAgain) {
    FakeClock clock;
    FakePresenter presenter(clock);
    presenter.changes = false;
    engine::FramePacer pacer(clock, presenter, 1.0 / 60);
    int steps = 0;
    const double end = clock.t + 1.0;
    while (clock.t < end) pacer.turn(false, [&] { ++steps; });
    EXPECT_NEAR(steps, 60, 1);
    // The first frame has nothing on screen to compare with; after that nothing is drawn.
    EXPECT_EQ(presenter.present_times.size(), 1u);
    // Composing goes on at about the step rate, since that is how the pacer learns that nothing
    // changed; only the present is left out.
    EXPECT_GT(presenter.composes, 50);

    // An uncovered window is shown again once, then rests again.
    pacer.invalidate();
    const double later = clock.t + 0.5;
    while (clock.t < later) pacer.turn(false, [&] { ++steps; });
    EXPECT_EQ(presenter.present_times.size(), 2u);

    // A change is shown at the next step.
    presenter.changes = true;
    // A single turn is enough: it waits for the next step, composes and presents.
    pacer.turn(false, [&] { ++steps; });
    EXPECT_EQ(presenter.present_times.size(), 3u);
}

TEST(FramePacer, PausedRunsNoStepsAndDrawsNothing) {
    FakeClock clock;
    FakePresenter presenter(clock);
    engine::FramePacer pacer(clock, presenter, 1.0 / 60);
    int steps = 0;
    pacer.turn(false, [&] { ++steps; });
    // Whatever the first turn showed is the baseline. It ran no step, as no time had passed, which
    // is why steps is still 0 further down.
    const auto shown = presenter.present_times.size();
    for (int i = 0; i < 100; ++i) {
        // Ten seconds go by in all, worth 600 steps if the pacer were to catch up afterwards.
        clock.t += 0.1;
        EXPECT_EQ(pacer.turn(true, [&] { ++steps; }), 0);
    }
    EXPECT_EQ(steps, 0);
    EXPECT_EQ(presenter.present_times.size(), shown);
    EXPECT_EQ(presenter.composes, static_cast<int>(shown));
    // Back from the pause the game goes on where it was, not ten seconds later.
    clock.t += 1.0 / 60;
    // turn returns the number of steps it ran: one for the 1/60 s since the last paused turn.
    EXPECT_EQ(pacer.turn(false, [&] { ++steps; }), 1);
}

TEST(FramePacer, TurnRecordsTimeTheWorkNotTheSleepAfterIt) {
    FakeClock clock;
    FakePresenter presenter(clock);
    presenter.cost = 0.004;
    engine::FramePacer pacer(clock, presenter, 1.0 / 60);
    std::vector<engine::TurnRecord> turns;
    pacer.set_turn_observer([&](const engine::TurnRecord& t) { turns.push_back(t); });
    double step_cost = 0.002;
    auto step = [&] { clock.t += step_cost; };
    pacer.turn(false, step);  // the first turn starts the clock: no step is due, the frame shows
    for (int i = 0; i < 3; ++i) pacer.turn(false, step);
    step_cost = 0.030;  // a stalled step: the next turn catches up with two
    pacer.turn(false, step);
    pacer.turn(false, step);
    presenter.changes = false;
    step_cost = 0;
    pacer.turn(false, step);

    ASSERT_EQ(turns.size(), 7u);
    EXPECT_EQ(turns[0].steps, 0);
    EXPECT_TRUE(turns[0].presented);
    EXPECT_NEAR(turns[0].work_seconds, 0.004, 1e-9);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(turns[i].steps, 1) << i;
        EXPECT_NEAR(turns[i].step_seconds, 0.002, 1e-9) << i;
        EXPECT_NEAR(turns[i].work_seconds, 0.006, 1e-9) << i;  // no sleep counted
        EXPECT_NEAR(turns[i].start - turns[i - 1].start, 1.0 / 60, 1e-6) << i;
    }
    EXPECT_NEAR(turns[4].work_seconds, 0.034, 1e-9);
    EXPECT_EQ(turns[5].steps, 2);
    EXPECT_NEAR(turns[5].step_seconds, 0.060, 1e-9);
    // Still catching up (64 ms of work behind), with nothing new to show.
    EXPECT_EQ(turns[6].steps, 3);
    EXPECT_FALSE(turns[6].presented);
}

// --- Redrawing only what changed ---------------------------------------------------------------

class ChangedAreas : public ::testing::Test {
protected:
    void SetUp() override {
        engine::prepare_headless_sdl();
        // The colour depends on the place, so a part redrawn at the wrong offset shows up as
        // differing pixels. Scaled by 4, the picture covers the 1024 x 768 design space exactly.
        pictures.write("backdrop.png", 256, 192, [](int x, int y) {
            return engine::Color4B{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                   120, 255};
        });
        // The left half is opaque and the right half see-through, so blending over leftovers of
        // the earlier frame would give a wrong colour. The factors keep the channels within a
        // byte: 39 * 6 = 234 and 29 * 8 = 232.
        pictures.write("ball.png", 40, 30, [](int x, int y) {
            return engine::Color4B{255, static_cast<std::uint8_t>(x * 6),
                                   static_cast<std::uint8_t>(y * 8),
                                   static_cast<std::uint8_t>(x < 20 ? 255 : 120)};
        });
        auto scene = engine::Scene::create();
        auto backdrop = engine::Sprite::create("backdrop.png");
        backdrop->set_position(512, 384);
        backdrop->set_scale(4.0f);
        scene->add_child(backdrop);
        for (int i = 0; i < 3; ++i) {
            auto ball = engine::Sprite::create("ball.png");
            // The balls stand at x = 200, 450 and 700, turned by 0, 30 and 60 degrees, far enough
            // apart not to overlap.
            ball->set_position(200.0f + 250 * i, 300);
            ball->set_rotation(i * 30.0f);
            scene->add_child(ball);
            balls.push_back(ball.get());
        }
        harness.run(scene);
    }

    // The draw list stands in for a renderer, so the director's drawing is recorded rather than
    // painted. Two recordings can then be compared without touching pixels.
    engine::DrawList record(engine::Size frame) {
        engine::DrawList list;
        list.begin(engine::exact_fit_transform({1024, 768}, frame), frame);
        harness.director().draw(list);
        return list;
    }

    test::PictureFolder pictures;
    test::Harness harness;
    std::vector<engine::Sprite*> balls;
};

TEST_F(ChangedAreas, AStillSceneHasNoneAndAMovedSpriteOnlyItsOldAndNewPlace) {
    const engine::Size frame{1024, 768};
    const engine::DrawList before = record(frame);
    EXPECT_TRUE(engine::DrawList::changed_areas(before, record(frame)).empty());

    balls[0]->set_position(220, 310);
    const auto areas = engine::DrawList::changed_areas(before, record(frame));
    ASSERT_FALSE(areas.empty());
    long area = 0;
    for (const auto& r : areas) {
        area += r.area();
        // With y turned to run down, the ball's centre goes from (200, 468) to (220, 458). At 40 x
        // 30 pixels its two places lie within x 180 to 240 and y 443 to 483, well inside this box.
        EXPECT_TRUE(r.intersects({150, 400, 260, 520})) << r.x0 << "," << r.y0;
    }
    // Two places of 40 x 30 come to 2400 pixels, which leaves room for margins but not for
    // redrawing the whole frame of 786432.
    EXPECT_LT(area, 100L * 100L);

    // Another output size changes every pixel.
    const auto resized = engine::DrawList::changed_areas(before, record({800, 600}));
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0], (engine::PixelRect{0, 0, 800, 600}));
}

TEST_F(ChangedAreas, RedrawingThemGivesThePixelsOfAWholeFrame) {
    struct Case {
        const char* what;
        engine::Size frame;
    };
    // The stretched frame scales x by about 0.68 and y by about 0.65, so sprite edges fall between
    // pixels, where a changed area rounded too tightly would leave traces.
    for (const Case& c : {Case{"design size", {1024, 768}}, Case{"stretched", {700, 500}}}) {
        SCOPED_TRACE(c.what);
        engine::SurfaceTarget partial(c.frame), whole(c.frame);
        ASSERT_TRUE(partial.ok() && whole.ok());
        // The sprites are shared by both cases, so the changes made further down by the first have
        // to be undone for the second.
        balls[0]->set_position(200, 300);
        balls[1]->set_opacity(255);
        balls[2]->set_visible(true);
        const engine::DrawList first = record(c.frame);
        // The whole first frame goes into the partial target, so that the second redraw has old
        // pixels to get right.
        partial.renderer().redraw(first, {first.bounds()});

        balls[0]->set_position(236, 281);   // moved
        balls[1]->set_opacity(90);          // faded
        balls[2]->set_visible(false);       // gone
        const engine::DrawList second = record(c.frame);
        const auto areas = engine::DrawList::changed_areas(first, second);
        ASSERT_FALSE(areas.empty());
        // Only the changed areas are painted over the first frame, while the other target draws
        // the new scene from scratch. Equal pixels mean that no change was missed and that nothing
        // was blended twice.
        partial.renderer().redraw(second, areas);
        whole.draw_running_scene();

        int differing = 0;
        for (int y = 0; y < static_cast<int>(c.frame.height); ++y) {
            for (int x = 0; x < static_cast<int>(c.frame.width); ++x) {
                if (!(partial.pixel(x, y) == whole.pixel(x, y))) ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// Many small sprites moving at once (snow) are redrawn as runs of tiles round them, over a
// backdrop of what stayed the same; frame after frame the pixels are those of a whole frame.
TEST_F(ChangedAreas, ManySmallChangesRedrawTilesRoundThemOverABackdropWithTheSamePixels) {
    pictures.write("flake.png", 8, 8, [](int x, int y) {
        return engine::Color4B{255, 255, 255, static_cast<std::uint8_t>((x + y) * 16)};
    });
    auto* scene = harness.director().running_scene();
    std::vector<engine::Sprite*> flakes;
    for (int i = 0; i < 120; ++i) {
        auto flake = engine::Sprite::create("flake.png");
        flake->set_position(40.0f + (i % 12) * 80 + (i % 5), 60.0f + (i / 12) * 70);
        scene->add_child(flake);
        flakes.push_back(flake.get());
    }
    const engine::Size frame{1024, 768};
    engine::SurfaceTarget partial(frame), whole(frame);
    ASSERT_TRUE(partial.ok() && whole.ok());
    engine::DrawList shown = record(frame);
    partial.renderer().redraw(shown, {shown.bounds()});
    for (int step = 1; step <= 5; ++step) {
        SCOPED_TRACE("frame " + std::to_string(step));
        for (std::size_t i = 0; i < flakes.size(); ++i) {
            const auto at = flakes[i]->position();
            flakes[i]->set_position(at.x + (i % 3 == 0 ? 0.6f : 0), at.y - 1.3f);
        }
        balls[1]->set_rotation(30.0f + step * 7);
        const engine::DrawList next = record(frame);
        const auto areas = engine::DrawList::changed_areas(shown, next);
        long area = 0;
        for (const auto& r : areas) area += r.area();
        EXPECT_GT(areas.size(), 8u);
        EXPECT_LT(area, 1024L * 768 / 2);
        partial.renderer().redraw(next, areas, &shown);
        whole.draw_running_scene();
        int differing = 0;
        for (int y = 0; y < 768; ++y) {
            for (int x = 0; x < 1024; ++x) {
                if (!(partial.pixel(x, y) == whole.pixel(x, y))) ++differing;
            }
        }
        EXPECT_EQ(differing, 0);
        shown = next;
    }
    // The backdrop (the picture under everything) was drawn once and the later areas copied.
    EXPECT_EQ(partial.renderer().stats().backdrops, 1u);
    EXPECT_GT(partial.renderer().stats().backdrop_areas, 0u);
}

}  // namespace
