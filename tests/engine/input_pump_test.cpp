// The window backend: SDL input turned into touches, the back key and tilt readings, and the
// frame loop on SDL's dummy video driver.

#include <gtest/gtest.h>

#include <SDL.h>

#include <thread>

#include "engine/backend/sdl/input_pump.h"
#include "engine/backend/sdl/sdl_window.h"
#include "engine/director/application.h"
#include "support/harness.h"

namespace {

using engine::InputEvent;
using engine::TouchPhase;

// which names the mouse the event comes from; SDL sets it to SDL_TOUCH_MOUSEID on mouse events it
// makes up from touches.
SDL_Event mouse_button(Uint32 type, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.which = which;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event mouse_motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// SDL gives finger positions as fractions of the window from 0 to 1, with y running down, so the
// pump needs no window size for them.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event key(Uint32 type, SDL_Keycode k, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = k;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

TEST(InputPump, MouseIsTouchZeroInDesignUnitsWithYUp) {
    engine::InputPump pump({1024, 768});
    pump.set_window_size({2048, 600});  // stretched both ways, not 4:3
    std::vector<InputEvent> out;
    pump.handle(mouse_motion(10, 10), out);  // not pressed: nothing
    pump.handle(mouse_button(SDL_MOUSEBUTTONDOWN, 1024, 150), out);
    pump.handle(mouse_motion(0, 600), out);
    pump.handle(mouse_button(SDL_MOUSEBUTTONUP, 2048, 0), out);
    pump.handle(mouse_motion(10, 10), out);
    // Synthetic mouse events of a touch screen are left to the finger events.
    pump.handle(mouse_button(SDL_MOUSEBUTTONDOWN, 5, 5, SDL_TOUCH_MOUSEID), out);
    // Six events go in and three come out: motion counts only between press and release, and the
    // synthetic press is dropped.
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].type, InputEvent::Type::touch);
    EXPECT_EQ(out[0].phase, TouchPhase::began);
    EXPECT_EQ(out[0].id, 0);
    // Each axis scales on its own: x is 1024 * 1024 / 2048 = 512, and y is 768 - 150 * 768 / 600 =
    // 576.
    EXPECT_EQ(out[0].location, engine::Vec2(512, 576));
    EXPECT_EQ(out[1].phase, TouchPhase::moved);
    EXPECT_EQ(out[1].location, engine::Vec2(0, 0));
    EXPECT_EQ(out[2].phase, TouchPhase::ended);
    EXPECT_EQ(out[2].location, engine::Vec2(1024, 768));
}

TEST(InputPump, FingersGetSmallIdsThatAreReusedAfterRelease) {
    engine::InputPump pump({1024, 768});
    std::vector<InputEvent> out;
    pump.handle(finger(SDL_FINGERDOWN, 9001, 0.25f, 0.75f), out);
    pump.handle(finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f), out);
    pump.handle(finger(SDL_FINGERMOTION, 9001, 0.5f, 1.0f), out);
    pump.handle(finger(SDL_FINGERUP, 9001, 0.5f, 1.0f), out);
    // The finger with id 1 is still down here, so the new one must get the freed 0 and not a 2.
    pump.handle(finger(SDL_FINGERDOWN, 5, 0.0f, 0.0f), out);
    pump.handle(finger(SDL_FINGERMOTION, 12345, 0.1f, 0.1f), out);  // never went down
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].id, 0);
    // 0.25 * 1024 = 256 and (1 - 0.75) * 768 = 192.
    EXPECT_EQ(out[0].location, engine::Vec2(256, 192));
    EXPECT_EQ(out[1].id, 1);
    EXPECT_EQ(out[2].id, 0);
    EXPECT_EQ(out[2].phase, TouchPhase::moved);
    EXPECT_EQ(out[3].phase, TouchPhase::ended);
    EXPECT_EQ(out[4].id, 0);  // free again
    EXPECT_EQ(out[4].location, engine::Vec2(0, 768));
}

TEST(InputPump, EscapeBackspaceAndAndroidBackAreTheBackKey) {
    engine::InputPump pump;
    std::vector<InputEvent> out;
    for (SDL_Keycode k : {SDLK_ESCAPE, SDLK_BACKSPACE, SDLK_AC_BACK}) {
        pump.handle(key(SDL_KEYDOWN, k), out);
        pump.handle(key(SDL_KEYDOWN, k, true), out);  // auto-repeat: ignored
        pump.handle(key(SDL_KEYUP, k), out);
    }
    pump.handle(key(SDL_KEYDOWN, SDLK_RETURN), out);
    // Three keys with one press and one release each; the repeats and the Return key add nothing.
    ASSERT_EQ(out.size(), 6u);
    for (std::size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i].type, InputEvent::Type::key);
        EXPECT_EQ(out[i].key, engine::kKeyBack);
        // Press and release alternate, so the even entries are the presses.
        EXPECT_EQ(out[i].pressed, i % 2 == 0);
    }
}

TEST(InputPump, HeldTiltKeysEaseToFullTiltAndBackThenFallQuiet) {
    engine::InputPump pump;
    std::vector<InputEvent> out;
    const double frame = engine::TiltMixer::kInterval;
    pump.tick(frame, out);
    EXPECT_TRUE(out.empty());  // no source active: no readings

    pump.handle(key(SDL_KEYDOWN, SDLK_RIGHT), out);
    // W tilts along +y as the up arrow does, so both axes are driven at once.
    pump.handle(key(SDL_KEYDOWN, SDLK_w), out);
    for (int i = 0; i < 30; ++i) pump.tick(frame, out);
    ASSERT_EQ(out.size(), 30u);  // one reading per 1/60 s
    // The bounds and the growth from the first reading to the second show the easing; after 30
    // readings, half a second, the value must be exactly 1, not merely close to it.
    EXPECT_GT(out[0].acceleration.x, 0.2);
    EXPECT_LT(out[0].acceleration.x, 0.5);  // eased, not a jump
    EXPECT_LT(out[0].acceleration.x, out[1].acceleration.x);
    EXPECT_DOUBLE_EQ(out.back().acceleration.x, 1.0);
    EXPECT_DOUBLE_EQ(out.back().acceleration.y, 1.0);
    // Keys have no z of their own; the reading carries -1, as for a device lying flat.
    EXPECT_DOUBLE_EQ(out.back().acceleration.z, -1.0);

    out.clear();
    pump.handle(key(SDL_KEYUP, SDLK_RIGHT), out);
    pump.handle(key(SDL_KEYUP, SDLK_w), out);
    pump.handle(key(SDL_KEYDOWN, SDLK_a), out);  // left alone now
    // The x axis has to cross from +1 to -1 in these 30 ticks and land exactly, while y falls back
    // to 0.
    for (int i = 0; i < 30; ++i) pump.tick(frame, out);
    EXPECT_DOUBLE_EQ(out.back().acceleration.x, -1.0);
    EXPECT_DOUBLE_EQ(out.back().acceleration.y, 0.0);

    out.clear();
    pump.handle(key(SDL_KEYUP, SDLK_a), out);
    for (int i = 0; i < 60; ++i) pump.tick(frame, out);
    ASSERT_FALSE(out.empty());
    // The last reading sent is the level one, so a listener is not left with a stale tilt when the
    // readings stop.
    ASSERT_LT(out.size(), 60u);  // readings stop once level
    EXPECT_DOUBLE_EQ(out.back().acceleration.x, 0.0);
    EXPECT_DOUBLE_EQ(out.back().acceleration.y, 0.0);

    // Half-rate frames still give one reading each; a long stall gives one, not a burst.
    out.clear();
    pump.handle(key(SDL_KEYDOWN, SDLK_UP), out);
    // Four half intervals add up to two whole ones, so time is carried over from tick to tick.
    for (int i = 0; i < 4; ++i) pump.tick(frame / 2, out);
    EXPECT_EQ(out.size(), 2u);
    // A whole second spans 60 intervals, but only one more reading may come out.
    pump.tick(1.0, out);
    EXPECT_EQ(out.size(), 3u);
}

TEST(TiltMixer, SourcesAddUpWithinRangeAndTheSensorGivesZ) {
    engine::TiltMixer tilt;
    engine::Acceleration a;
    tilt.set_stick(true, 0.5, -0.25);
    tilt.set_sensor(true, 0.75, 0.1, -0.98);
    ASSERT_TRUE(tilt.tick(engine::TiltMixer::kInterval, a));
    EXPECT_DOUBLE_EQ(a.x, 1.0);  // 1.25 clamped
    // The sources are summed before clamping: -0.25 + 0.1 = -0.15 is within range and stays as it
    // is.
    EXPECT_DOUBLE_EQ(a.y, -0.15);
    EXPECT_DOUBLE_EQ(a.z, -0.98);
    tilt.set_sensor(false, 0, 0, 0);
    tilt.set_stick(true, 0, 0);  // pad connected but centred
    ASSERT_TRUE(tilt.tick(engine::TiltMixer::kInterval, a));  // the level reading
    EXPECT_DOUBLE_EQ(a.x, 0.0);
    // The level reading is sent once; a pad that is connected but centred does not keep readings
    // coming.
    EXPECT_FALSE(tilt.tick(engine::TiltMixer::kInterval, a));
}

// --- The frame loop on SDL's dummy video driver -----------------------------------------------

class CountingApp : public engine::Application {
public:
    bool on_launch() override {
        ++launches;
        engine::create_view("Loop test");
        auto scene = engine::Scene::create();
        auto listener = engine::TouchAllAtOnceListener::create();
        listener->on_touches_began = [this](const std::vector<engine::Touch*>& t) {
            // The location is already in design units, not window pixels.
            touched_at = t[0]->location();
        };
        scene->add_listener(listener);
        scene->schedule(
            [this](float) {
                ++steps;
                if (steps == 3) {
                    // A click arriving through SDL's own queue, as a real one would.
                    SDL_Event e = mouse_button(SDL_MOUSEBUTTONDOWN, 100, 450);
                    // SDL copies the event into its queue, so the local may go out of scope. The
                    // loop picks it up later, through the same path as real input.
                    SDL_PushEvent(&e);
                }
                if (steps == 12) {
                    // Paused, the loop must run no more steps until the window closes.
                    engine::Director::instance().pause();
                    // The scheduled callback does not run again once paused, so the closing has to
                    // come from another thread. The 250 ms are worth about 15 steps, enough for a
                    // loop that ignores the pause to push the count past 12.
                    closer = std::thread([] {
                        SDL_Delay(250);
                        SDL_Event quit{};
                        quit.type = SDL_QUIT;
                        SDL_PushEvent(&quit);
                    });
                }
            },
            0, "count");
        engine::Director::instance().run_with_scene(scene);
        return true;
    }
    void on_background() override { ++backgrounds; }
    void on_foreground() override { ++foregrounds; }
    int launches = 0, steps = 0, backgrounds = 0, foregrounds = 0;
    // Outside the design space, so a click that never arrived cannot pass for a real location.
    engine::Vec2 touched_at{-1, -1};
    std::thread closer;
};

TEST(WindowLoop, LaunchesOnceRunsStepsAndEndsWhenTheWindowCloses) {
    // Never a real display: SDL's dummy driver makes windows with plain memory framebuffers.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    test::Harness harness;
    CountingApp app;
    engine::WindowOptions options;
    options.width = 800;
    options.height = 600;
    EXPECT_EQ(engine::run_window_loop(app, options), 0);
    // Destroying a std::thread that is still joinable ends the program, so it is joined before the
    // app goes out of scope. The check covers a run that ended before step 12 started it.
    if (app.closer.joinable()) app.closer.join();
    EXPECT_EQ(app.launches, 1);
    EXPECT_EQ(app.steps, 12);
    // The view is still current after the loop returns, so its size can be read here; it is
    // dropped below, before SDL's video is shut down.
    auto* view = dynamic_cast<engine::WindowView*>(engine::current_view());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->frame_size(), engine::Size(800, 600));
    EXPECT_EQ(engine::Director::instance().frame_size(), engine::Size(800, 600));
    // (100, 450) of an 800 x 600 window, in design units with y up.
    EXPECT_FLOAT_EQ(app.touched_at.x, 128);
    // x is 100 * 1024 / 800 = 128, and y is 768 - 450 * 768 / 600 = 192.
    EXPECT_FLOAT_EQ(app.touched_at.y, 192);
    engine::set_current_view(nullptr);
    engine::set_view_factory({});
    // SDL chooses its video driver when video starts, so shutting it down as well as resetting the
    // hint lets a later start choose afresh.
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER | SDL_INIT_SENSOR);
    SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

}  // namespace
