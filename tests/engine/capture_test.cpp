// Screen capture: the PNG shows the scene as the requesting step left it, and the completion
// comes later, on the main thread.

#include <gtest/gtest.h>

#include <SDL_image.h>
#ifdef __linux__
#include <sched.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/base/log.h"
#include "engine/scene/sprite.h"
#include "engine/services/device.h"
#include "support/harness.h"
#include "tests/engine/render_support.h"

namespace {

// Tests frame capture, the writing of shots and the headless loop on offscreen views. The Capture
// fixture requests a picture inside a logic step, changes the scene in the next one and keeps what
// the callback received, with its step and thread, in a Completion that the test reads after
// stepping the harness. Written files are then compared with a fresh drawing of the same state or
// with a copy saved at once. The current view and the view factory are shared by the whole
// process, so they are cleared after use.
struct Completion {
    bool called = false, ok = false;
    std::string path;
    std::uint64_t step = 0;
    std::thread::id thread;
};

class Capture : public ::testing::Test {
protected:
    void SetUp() override {
        pictures_.write_solid("blue.png", 200, 100, {0, 0, 255, 255});
        pictures_.write_solid("yellow.png", 100, 100, {255, 255, 0, 255});
        // The view is smaller than the 1024 x 768 space the sprites are placed in, so positions
        // shrink by 0.625 on their way to pixels.
        engine::set_current_view(std::make_unique<engine::OffscreenView>("capture", engine::Size{640, 480}));
        auto layer = engine::Layer::create();
        blue_ = engine::Sprite::create("blue.png");
        blue_->set_position(300, 200);
        layer->add_child(blue_);
        yellow_ = engine::Sprite::create("yellow.png");
        yellow_->set_position(800, 600);
        layer->add_child(yellow_);
        layer_ = layer.get();
        harness_.run_layer(layer);
    }
    void TearDown() override { engine::set_current_view(nullptr); }

    // The callback writes to out some steps after this returns, so the caller's Completion must
    // outlive those steps.
    void capture_at_step(int delay_steps, const std::string& file, Completion& out) {
        layer_->schedule_once(
            [this, file, &out] {
                // As the settings panel does: hide something, then capture in the same step.
                yellow_->set_visible(false);
                engine::capture_screen(file, [this, &out](bool ok, const std::string& path) {
                    out = {true, ok, path, harness_.step_count(), std::this_thread::get_id()};
                });
                requested_at_ = harness_.step_count();
                // The next step changes the scene again; the picture must not show it.
                layer_->schedule_once([this] { blue_->set_position(600, 400); }, 0, "move");
            },
            delay_steps / 60.0f, "capture");
    }

    test::PictureFolder pictures_;
    test::Harness harness_;
    engine::Layer* layer_ = nullptr;
    engine::Ptr<engine::Sprite> blue_, yellow_;
    std::uint64_t requested_at_ = 0;
};

TEST_F(Capture, WritesWhatTheStepLeftAndCompletesLaterOnTheMainThread) {
    Completion done;
    capture_at_step(3, "Saved_Image.png", done);
    harness_.steps(4);
    EXPECT_FALSE(done.called);  // never inside the requesting step
    harness_.steps(3);
    ASSERT_TRUE(done.called);
    EXPECT_TRUE(done.ok);
    EXPECT_GT(done.step, requested_at_);
    EXPECT_EQ(done.thread, std::this_thread::get_id());
    EXPECT_EQ(done.path, engine::FileUtils::instance().writable_path() + "Saved_Image.png");

    SDL_Surface* raw = IMG_Load(done.path.c_str());
    ASSERT_NE(raw, nullptr);
    // RGBA32 fixes the bytes in memory as red, green, blue, alpha on any byte order, which the
    // reads by x * 4 below depend on.
    SDL_Surface* png = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    ASSERT_EQ(png->w, 640);
    ASSERT_EQ(png->h, 480);

    // Redraw the state of the capture step and compare every pixel.
    yellow_->set_visible(false);
    // The "move" timer has run by now and left the blue sprite at (600, 400), so it has to go back
    // before the comparison.
    blue_->set_position(300, 200);
    engine::SurfaceTarget expected({640, 480});
    expected.draw_running_scene();
    int differing = 0;
    for (int y = 0; y < 480; ++y) {
        // Rows are stepped by pitch, since a surface may pad them beyond 640 * 4 bytes.
        const auto* row = static_cast<const std::uint8_t*>(png->pixels) + y * png->pitch;
        for (int x = 0; x < 640; ++x) {
            const engine::Color4B p{row[x * 4], row[x * 4 + 1], row[x * 4 + 2], row[x * 4 + 3]};
            if (!(p == expected.pixel(x, y))) ++differing;
        }
    }
    EXPECT_EQ(differing, 0);
    // The blue picture stands where it was when asked for (not where the next step moved it).
    const auto at = [&](int x, int y) {
        const auto* p = static_cast<const std::uint8_t*>(png->pixels) + y * png->pitch + x * 4;
        return engine::Color4B{p[0], p[1], p[2], p[3]};
    };
    // Scene y runs up and picture y runs down, hence the 480 minus. (300, 200) lands on pixel
    // (187, 355), inside the blue picture. The next two, (375, 230) and (500, 105), must be black:
    // the blue sprite's later place and the hidden yellow one.
    EXPECT_TRUE(test::near(at(300 * 640 / 1024, 480 - 200 * 480 / 768), {0, 0, 255, 255}));
    EXPECT_TRUE(test::near(at(600 * 640 / 1024, 480 - 400 * 480 / 768), {0, 0, 0, 255}));
    EXPECT_TRUE(test::near(at(800 * 640 / 1024, 480 - 600 * 480 / 768), {0, 0, 0, 255}));
    SDL_FreeSurface(png);
}

TEST_F(Capture, AnUnwritablePlaceReportsFailure) {
    Completion done;
    capture_at_step(1, "no_such_folder/Saved_Image.png", done);
    engine::set_log_enabled(false);
    harness_.steps(5);
    // Logging comes back on before the ASSERT, which would leave the test at once and keep the log
    // off for the tests after it.
    engine::set_log_enabled(true);
    ASSERT_TRUE(done.called);
    EXPECT_FALSE(done.ok);
    EXPECT_EQ(done.path,
              engine::FileUtils::instance().writable_path() + "no_such_folder/Saved_Image.png");
}

// Shots written apart: each file holds the frame as it was when it was given (the same bytes
// as writing it at once), and the outcomes come back in the order given, a failure among them.
TEST_F(Capture, TheShotWriterWritesEachFrameAsGivenAndAnswersInOrder) {
    namespace fs = std::filesystem;
    auto* view = dynamic_cast<engine::OffscreenView*>(engine::current_view());
    ASSERT_NE(view, nullptr);
    const fs::path dir = pictures_.dir();
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::vector<std::pair<std::string, bool>> answers;
    auto note = [&answers](const char* which) {
        return [&answers, which](bool written) { answers.emplace_back(which, written); };
    };
    engine::ShotWriter writer(2);
    view->draw_frame();
    ASSERT_TRUE(view->save_png((dir / "first-at-once.png").string()));
    // The target is drawn over twice after this call, so the file can match only if the writer
    // keeps the pixels as they are now.
    writer.write(view->target(), (dir / "first.png").string(), note("first"));
    blue_->set_position(100, 100);
    view->draw_frame();
    ASSERT_TRUE(view->save_png((dir / "second-at-once.png").string()));
    // The folder "missing" is never made, so this write fails. It stands between two good ones to
    // show that a failure neither stops the next shot nor changes the order of answers.
    writer.write(view->target(), (dir / "missing" / "second.png").string(), note("second"));
    writer.write(view->target(), (dir / "third.png").string(), note("third"));
    blue_->set_position(500, 300);
    view->draw_frame();  // drawn over while the shots are written
    testing::internal::CaptureStderr();
    // The answers are compared right after this, so all three callbacks must have run by the time
    // it returns.
    writer.finish();
    const std::string log = testing::internal::GetCapturedStderr();
    const std::vector<std::pair<std::string, bool>> expected = {
        {"first", true}, {"second", false}, {"third", true}};
    EXPECT_EQ(answers, expected);
    EXPECT_NE(log.find("second.png"), std::string::npos) << log;
    EXPECT_EQ(bytes(dir / "first.png"), bytes(dir / "first-at-once.png"));
    // The third shot was given before the scene was drawn again, so it holds the same frame as
    // second-at-once.png.
    EXPECT_EQ(bytes(dir / "third.png"), bytes(dir / "second-at-once.png"));
    // The two frames must differ, otherwise the matches above could not tell an early frame from a
    // late one.
    EXPECT_NE(bytes(dir / "first.png"), bytes(dir / "third.png"));
}

#ifdef __linux__
// One writer on one or two cores the process may use (the game needs one), two past that,
// whatever the machine has.
TEST(ShotWriterWorkers, CountTheCoresTheProcessMayRunOn) {
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    // The allowed cores need not start at 0 or be consecutive, so their real numbers are collected
    // and the smaller sets are built from them.
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &before)) cores.push_back(c);
    }
    // Stops at the cores available: a process held to one core checks only n = 1, and the answer
    // of two workers is checked only with three or more.
    for (std::size_t n = 1; n <= std::min<std::size_t>(3, cores.size()); ++n) {
        SCOPED_TRACE(std::to_string(n) + " cores");
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t i = 0; i < n; ++i) CPU_SET(cores[i], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(engine::ShotWriter::default_workers(), n < 3 ? 1u : 2u);
    }
    // Gives back the full set of cores, or the rest of the run would stay on the last small one.
    sched_setaffinity(0, sizeof before, &before);
}
#endif

}  // namespace

namespace {

class HeadlessApp : public engine::Application {
public:
    bool on_launch() override {
        ++launches;
        engine::create_view("Headless test");
        auto scene = engine::Scene::create();
        scene->schedule(
            [this](float) {
                // Counts first and compares after, so steps reads exactly 30 when the pause comes.
                if (++steps == 30) engine::Director::instance().pause();
            },
            0, "count");
        engine::Director::instance().run_with_scene(scene);
        return true;
    }
    void on_background() override {}
    void on_foreground() override {}
    int launches = 0, steps = 0;
};

TEST(HeadlessLoop, LaunchesOnceStepsAndDrawsOnlyTheFramesAskedFor) {
    test::Harness harness;
    // Must be set before the loop runs, because on_launch creates its view and the test expects
    // that view to be 320 x 240.
    engine::set_view_factory(engine::offscreen_view_factory({320, 240}));
    HeadlessApp app;
    std::vector<std::uint64_t> drawn;
    engine::HeadlessLoopOptions options;
    options.steps = 50;
    // A budget of 50 would allow frames 10 to 50, but the pause leaves 10, 20 and 30. Step 30 must
    // not be drawn again while paused.
    options.wants_frame = [](std::uint64_t step) { return step % 10 == 0; };
    options.on_frame = [&](engine::OffscreenView& view, std::uint64_t step) {
        EXPECT_EQ(view.frame_size(), engine::Size(320, 240));
        drawn.push_back(step);
    };
    // The game pauses itself after 30 steps: the rest of the budget passes without steps.
    EXPECT_EQ(engine::run_headless_loop(app, options), 30u);
    EXPECT_EQ(app.launches, 1);
    EXPECT_EQ(app.steps, 30);
    EXPECT_EQ(drawn, (std::vector<std::uint64_t>{10, 20, 30}));
    EXPECT_EQ(engine::Director::instance().frame_size(), engine::Size(320, 240));
    engine::set_current_view(nullptr);
    engine::set_view_factory({});
}

}  // namespace
