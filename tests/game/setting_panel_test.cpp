// The in-level settings panel: the fan and its timings, the busy guard, the three fan buttons,
// the back key and the screenshot share.

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/base/log.h"
#include "game/levels/setting_panel.h"
#include "game/screens/level_screen.h"
#include "game/screens/main_screen.h"
#include "game/bridge/parental_gate.h"
#include "support/gate_support.h"
#include "tests/game/screens_support.h"

namespace {

using engine::AudioCall;
using test::effect_files;

// Pixel (x, y), y down, of a PNG file; nullopt when it cannot be read.
std::optional<engine::Color4B> png_pixel(const std::string& path, int x, int y) {
    // The caller must pass a position inside the picture, as x and y are used as they are.
    SDL_Surface* raw = IMG_Load(path.c_str());
    if (raw == nullptr) return std::nullopt;
    // A PNG may load with a palette, without alpha or in another channel order. RGBA32 fixes the
    // layout at four bytes per pixel, red first in memory, which the x * 4 and p[0] to p[3] below
    // rely on.
    SDL_Surface* png = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    // Rows are reached through pitch and not width * 4, because SDL may pad the end of a row.
    const auto* p = static_cast<const std::uint8_t*>(png->pixels) + y * png->pitch + x * 4;
    // The bytes are copied out before the surface that owns them is freed.
    const engine::Color4B c{p[0], p[1], p[2], p[3]};
    SDL_FreeSurface(png);
    return c;
}

// A launched game running a level-like scene: a backdrop and the panel where the levels put it.
class SettingPanelTest : public test::GameTest {
protected:
    void SetUp() override {
        game.launch();
        build_scene();
    }
    // Can be called again within a test. It replaces the scene, so buttons fetched earlier belong
    // to the old panel and clocks started before it no longer match the new panel's timings.
    void build_scene(int panel_z = 10000001) {
        auto scene = engine::Scene::create();
        auto layer = engine::Layer::create();
        level = layer.get();
        scene->add_child(layer);
        auto backdrop = engine::Sprite::create("Common_bg.png");
        backdrop->set_position(512, 384);
        level->add_child(backdrop);
        panel = SettingPanel::create();
        level->add_child(panel, panel_z);
        // The buttons start at (384, 512) inside the panel, so this offset shows them at (64, 712)
        // on the screen.
        panel->set_position(-320, 200);
        game.director().replace_scene(scene);
        // One step puts the new scene in place. The record is cleared after it, so tests see only
        // the sounds they cause themselves.
        game.steps(1);
        game.audio().clear();
    }
    engine::MenuItemImage* button(int tag) { return panel->button(tag); }
    void press(int tag) { test::tap_node(game, *button(tag)); }
    // Presses the settings button; the panel's clock starts at the press.
    test::StepClock open_fan() {
        press(101);
        // Zero is read after the press has returned, so steps spent on the tap itself are not
        // counted.
        return {game, game.step_count()};
    }
    // True when all three are enabled. A false result means that at least one is off, not that
    // they all are.
    bool fan_enabled() {
        return button(102)->is_enabled() && button(103)->is_enabled() && button(104)->is_enabled();
    }
    std::string saved_image() const { return game.data_dir() + "/Saved_Image.png"; }

    // A plain pointer into the scene graph, good only while its scene lives; build_scene sets it
    // anew. The panel is held by a Ptr instead, which keeps it alive after its scene has been
    // replaced.
    engine::Layer* level = nullptr;
    engine::Ptr<SettingPanel> panel;
};

TEST_F(SettingPanelTest, StartsClosedWithOnlyTheSettingsButtonAboveEverything) {
    struct Expect {
        int tag;
        const char* picture;
        bool visible, enabled;
    };
    const Expect expected[] = {{101, "setting_1.png", true, true},
                               {102, "setting_2.png", false, false},
                               {103, "setting_3.png", false, false},
                               {104, "setting_4.png", false, false}};
    for (const auto& e : expected) {
        auto* b = button(e.tag);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->tag(), e.tag);
        EXPECT_EQ(b->normal_image()->picture(), e.picture);
        EXPECT_EQ(b->is_visible(), e.visible) << e.tag;
        EXPECT_EQ(b->is_enabled(), e.enabled) << e.tag;
        EXPECT_EQ(b->position(), engine::Vec2(384, 512));
        EXPECT_FLOAT_EQ(b->global_z_order(), 100);
    }
    // The global order lifts the menu above its place in the tree.
    // MenuStaysOnTopOfNodesAboveThePanel checks what this gives on screen.
    EXPECT_FLOAT_EQ(panel->menu()->global_z_order(), 100);
    EXPECT_EQ(panel->is_open(), 0);
    EXPECT_EQ(test::on_screen(*button(101)), engine::Vec2(64, 712));
    EXPECT_EQ(button(999), nullptr);

    // With music off the switch is built showing it.
    isMusicOn = false;
    build_scene();
    EXPECT_EQ(button(103)->normal_image()->picture(), "Setting_3_off.png");
}

TEST_F(SettingPanelTest, FanSlidesOutOneButtonWidthApartAndTakesTapsAfterHalfASecond) {
    auto clock = open_fan();
    EXPECT_EQ(panel->is_open(), 1);
    EXPECT_EQ(effect_files(game.audio()), std::vector<std::string>{"tap button.mp3"});
    // Each button i slides to one width (90) further in 0.1 x i s.
    clock.at(0.13);
    // At step 8 the first button, due after 0.1 s, is home at 384 + 90 = 474. The other two need
    // 0.2 s and 0.3 s, so they are still short of 564 and 654.
    EXPECT_FLOAT_EQ(button(102)->position().x, 474);
    EXPECT_LT(button(103)->position().x, 564);
    EXPECT_LT(button(104)->position().x, 654);
    clock.at(0.33);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_TRUE(button(101 + i)->is_visible());
        EXPECT_EQ(button(101 + i)->position(), engine::Vec2(384.0f + 90.0f * i, 512)) << i;
    }
    // A tap on a fan button within 0.5 s does nothing.
    EXPECT_FALSE(fan_enabled());
    game.audio().clear();
    // The buttons are already visible and in place here, so the taps do land on them; it is their
    // disabled state that ignores them.
    press(102);
    press(103);
    EXPECT_TRUE(effect_files(game.audio()).empty());
    EXPECT_TRUE(isMusicOn);
    clock.at(0.45);
    EXPECT_FALSE(fan_enabled());
    clock.at(0.55);
    EXPECT_TRUE(fan_enabled());
}

TEST_F(SettingPanelTest, TappingTheSettingsButtonWhileItWobblesOnlyDelaysIt) {
    auto clock = open_fan();
    // The press at 0.1 s adds a delay of 0.75 s, which ends near 0.85 s. At 0.6 s the wobble alone
    // would be over, so an action still running then must be the delay, and at 0.95 s both are
    // gone.
    clock.at(0.1);
    game.audio().clear();
    press(101);  // still wobbling (0.3 s): ignored, busy for 0.75 s more
    EXPECT_EQ(panel->is_open(), 1);
    EXPECT_TRUE(effect_files(game.audio()).empty());
    clock.at(0.6);
    EXPECT_GT(button(101)->number_of_running_actions(), 0u) << "the wobble is over, the delay is not";
    clock.at(0.95);
    EXPECT_EQ(button(101)->number_of_running_actions(), 0u);
    // With no action left on it the button answers again, and as the fan is still open this press
    // closes it.
    press(101);
    EXPECT_EQ(panel->is_open(), 0);
    EXPECT_EQ(effect_files(game.audio()), std::vector<std::string>{"tap button.mp3"});
}

TEST_F(SettingPanelTest, ClosingSlidesTheFanBackAndHidesIt) {
    auto clock = open_fan();
    clock.at(1.0);
    press(101);
    test::StepClock closing(game, game.step_count());
    EXPECT_EQ(panel->is_open(), 0);
    EXPECT_FALSE(fan_enabled());
    // Closing takes the same times as opening: 102 is back and hidden after 0.1 s, while 104 needs
    // 0.3 s and is still on its way.
    closing.at(0.13);
    EXPECT_FALSE(button(102)->is_visible());
    EXPECT_TRUE(button(104)->is_visible());
    closing.at(0.35);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(button(101 + i)->is_visible()) << i;
        EXPECT_EQ(button(101 + i)->position(), engine::Vec2(384, 512)) << i;
    }
}

TEST_F(SettingPanelTest, LevelSelectButtonStopsTheEffectsAndOpensTheLevelSelect) {
    auto clock = open_fan();
    clock.at(0.6);
    game.audio().clear();
    press(102);
    test::StepClock pressed(game, game.step_count());
    const auto& calls = game.audio().calls();
    ASSERT_GE(calls.size(), 2u);
    // The stop has to come before the click, or it would cut off the sound it makes room for.
    EXPECT_EQ(calls[0].kind, AudioCall::stop_all_effects);
    EXPECT_EQ(calls[1].file, "tap button.mp3");
    EXPECT_FALSE(fan_enabled());
    // Two waits run from the same press: the fan takes taps again after 0.3 s, and the level
    // select opens after 0.5 s. This moment lies between them, so the fan is back while no
    // transition has begun.
    pressed.at(0.32);
    EXPECT_TRUE(fan_enabled());
    EXPECT_FALSE(game.director().in_transition());
    pressed.at(0.52);
    EXPECT_TRUE(game.director().in_transition());
    game.advance(0.5);
    EXPECT_NE(test::find_node<Level_Screen>(game), nullptr);
}

TEST_F(SettingPanelTest, SoundButtonSwitchesBothAndTheMainScreenShowsItNextTime) {
    auto clock = open_fan();
    struct Step {
        bool on_after;
        const char* picture;
        float music, effects;
        bool clicks;  // the tap sound plays only when switching off
    };
    const Step steps[] = {{false, "Setting_3_off.png", 0.0f, 0.0f, true},
                          {true, "setting_3.png", 0.5f, 1.0f, false},
                          {false, "Setting_3_off.png", 0.0f, 0.0f, true}};
    // Past the 0.5 s during which a freshly opened fan ignores taps. The presses then fall at 0.6,
    // 0.95 and 1.3 s.
    double t = 0.6;
    for (const auto& s : steps) {
        clock.at(t);
        game.audio().clear();
        press(103);
        EXPECT_EQ(button(103)->normal_image()->picture(), s.picture);
        EXPECT_EQ(isMusicOn, s.on_after);
        EXPECT_EQ(isSoundOn, s.on_after);
        // The fallback is the opposite of the expected value, so a missing key cannot pass.
        EXPECT_EQ(game.store().get_bool("isMusicOn", !s.on_after), s.on_after);
        EXPECT_EQ(game.store().get_bool("isSoundOn", !s.on_after), s.on_after);
        EXPECT_FLOAT_EQ(game.audio().background_music_volume(), s.music);
        EXPECT_FLOAT_EQ(game.audio().effects_volume(), s.effects);
        EXPECT_EQ(effect_files(game.audio()).size(), s.clicks ? 1u : 0u);
        EXPECT_FALSE(fan_enabled());
        t += 0.35;  // the fan is back after 0.3 s and the wobble is over
    }
    // The table leaves the sound off, and the main screen has to pick that up when it is built.
    game.director().replace_scene(Main_Screen::createScene());
    game.steps(1);
    EXPECT_EQ(test::find_node<Main_Screen>(game)->sound_button()->picture(),
              "mainscreen_soundof.png");
}

TEST_F(SettingPanelTest, BackKeyOpensTheLevelSelectOnceKeysAreOn) {
    // Keys come on about 1 s after the panel is built. This press is just before that, and the one
    // after a further 0.2 s is just past it.
    game.advance(0.9);
    game.back();
    EXPECT_FALSE(game.director().in_transition());
    game.advance(0.2);
    ASSERT_TRUE(panel->keypad_enabled());
    game.back();
    EXPECT_TRUE(game.director().in_transition());
    // The keypad goes off with the accepted press, so a second one during the fade cannot ask for
    // the level select again.
    EXPECT_FALSE(panel->keypad_enabled());
    game.advance(0.6);
    EXPECT_NE(test::find_node<Level_Screen>(game), nullptr);
}

TEST_F(SettingPanelTest, MenuStaysOnTopOfNodesAboveThePanel) {
    // The panel under a full-screen cover: its buttons still show and take taps.
    build_scene(-1);
    // By local order the cover, at 100001, would hide the panel at -1. Only the menu's global
    // order can bring the buttons out on top.
    auto cover = engine::Sprite::create("Black_main.png");
    cover->set_position(512, 384);
    cover->set_scale(3);
    level->add_child(cover, 100001);
    engine::SurfaceTarget with_cover({1024, 768});
    with_cover.draw_running_scene();
    panel->set_visible(false);
    engine::SurfaceTarget without_panel({1024, 768});
    without_panel.draw_running_scene();
    panel->set_visible(true);
    // Scene y counts up and picture y counts down, so the button at (64, 712) is pixel (64, 56).
    // Both drawings contain the cover; they differ here only if the button was drawn above it.
    EXPECT_FALSE(with_cover.pixel(64, 768 - 712) == without_panel.pixel(64, 768 - 712));
    press(101);
    EXPECT_EQ(panel->is_open(), 1);
}

TEST_F(SettingPanelTest, ShareCapturesTheLevelWithoutThePanelAndOpensTheShareSheet) {
    struct Case {
        float stored_ratio;
        float scale_after;
    };
    for (const Case c : {Case{1.0f, 1.0f}, Case{0.8f, 0.8f}}) {
        build_scene();
        // The case before ends with the share still running, which would block this one. Clearing
        // the host's record lets the counts below start from zero.
        isShareRunning = false;
        game.host.clear();
        game.store().set_float("AdScaleRatio", c.stored_ratio);
        // A scale that matches neither stored ratio, so the value found after the capture must
        // come from AdScaleRatio and not from what the scene had before.
        game.director().running_scene()->set_scale_y(0.9f);
        auto clock = open_fan();
        clock.at(0.6);
        const engine::Vec2 at = test::on_screen(*button(101));
        const int px = static_cast<int>(at.x), py = 768 - static_cast<int>(at.y);

        press(104);
        EXPECT_FALSE(panel->is_visible());
        EXPECT_FLOAT_EQ(game.director().running_scene()->scale_y(), 1.0f);
        EXPECT_TRUE(isShareRunning);
        // The scene as the capture will see it, and the same with the panel showing.
        engine::SurfaceTarget hidden({1024, 768});
        // Both drawings are made between the press and the next step, before the capture runs. The
        // panel has to be hidden again afterwards, or it would end up in the picture.
        hidden.draw_running_scene();
        panel->set_visible(true);
        engine::SurfaceTarget shown({1024, 768});
        shown.draw_running_scene();
        panel->set_visible(false);

        game.steps(3);
        // The picture is taken; a grown-up passes the gate before it leaves the game.
        ASSERT_NE(ParentalGate::current(), nullptr);
        EXPECT_EQ(game.host.count("sharePhoto"), 0);
        EXPECT_TRUE(panel->is_visible());
        // The capture is taken at full scale; the stored ratio is back as soon as it is done,
        // before the gate is answered.
        EXPECT_FLOAT_EQ(game.director().running_scene()->scale_y(), c.scale_after);
        test::solve_gate(game);
        EXPECT_EQ(game.host.count("showLoadingBar"), 1);
        ASSERT_EQ(game.host.count("sharePhoto"), 1);
        EXPECT_EQ(game.host.calls().back().argument, saved_image());
        EXPECT_TRUE(isShareRunning) << "until the host reports the end of the share";

        const auto captured = png_pixel(saved_image(), px, py);
        ASSERT_TRUE(captured.has_value());
        EXPECT_TRUE(*captured == hidden.pixel(px, py));
        // Shows that the pixel tells the two drawings apart. Without this, the match above could
        // hold at a spot the panel does not touch.
        EXPECT_FALSE(*captured == shown.pixel(px, py)) << "the settings button is in the picture";
    }
}

TEST_F(SettingPanelTest, ShareDoesNothingWhileAShareRunsAndRecoversFromAGuessAndAFailedCapture) {
    auto clock = open_fan();
    clock.at(0.6);
    press(104);
    game.steps(3);
    test::solve_gate(game);
    ASSERT_EQ(game.host.count("sharePhoto"), 1);
    // Counted from now because solving the gate takes steps of its own. The 0.5 s lets the fan
    // take taps again, so it is the running share that stops the next press and not a disabled
    // button.
    clock.at(clock.now() + 0.5);
    press(104);
    game.steps(3);
    EXPECT_EQ(ParentalGate::current(), nullptr);
    EXPECT_EQ(game.host.count("showLoadingBar"), 1);
    EXPECT_EQ(game.host.count("sharePhoto"), 1);

    // The share ends; a child's guess at the next gate shares nothing and frees the button.
    game.bridge().shareDone();
    clock.at(clock.now() + 0.5);
    press(104);
    game.steps(3);
    test::guess_gate_wrong(game);
    EXPECT_EQ(game.host.count("sharePhoto"), 1);
    EXPECT_FALSE(isShareRunning);

    // The next capture cannot be written (a folder stands in the way): no gate, no share.
    clock.at(clock.now() + 0.5);
    // The earlier captures left a file of this name, and a folder cannot be created while it is
    // there.
    std::filesystem::remove(saved_image());
    std::filesystem::create_directory(saved_image());
    engine::set_log_enabled(false);
    press(104);
    game.steps(3);
    // Logging is off just for the failure provoked here. It comes back before the checks, so a
    // failing one cannot leave it off.
    engine::set_log_enabled(true);
    EXPECT_EQ(ParentalGate::current(), nullptr);
    EXPECT_EQ(game.host.count("showLoadingBar"), 1);
    EXPECT_EQ(game.host.count("sharePhoto"), 1);
    EXPECT_FALSE(isShareRunning);
    EXPECT_TRUE(panel->is_visible());
}

}  // namespace
