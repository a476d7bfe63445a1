// Splash and main screen: the timeline, the start lock, the switches and the back key.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "build_settings.h"
#include "engine/scene/sprite.h"
#include "game/screens/level_screen.h"
#include "game/screens/main_screen.h"
#include "game/screens/splash_screen.h"
#include "game/bridge/parental_gate.h"
#include "support/gate_support.h"
#include "tests/game/screens_support.h"

namespace {

using engine::AudioCall;
using test::effect_files;
using test::find_node;

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

// Gives null when no node passes, because dynamic_cast lets a null through, so a caller has to
// assert the result before using it. The picture name must match exactly, including upper and
// lower case.
engine::Sprite* sprite_showing(test::Harness& h, const std::string& picture) {
    return dynamic_cast<engine::Sprite*>(h.find([&](engine::Node& n) {
        auto* s = dynamic_cast<engine::Sprite*>(&n);
        return s && s->picture() == picture;
    }));
}

class MainScreenTest : public test::GameTest {
protected:
    // Launches and runs until the main screen is built; its clock starts there.
    test::StepClock boot_to_main() {
        game.launch();
        // Steps one frame at a time, so zero is the first step after which the screen is found,
        // accurate to 1/60 s. The default limit of 5 s leaves room for the splash, which hands
        // over about 2.5 s after launch.
        return {game, test::run_until_shown<Main_Screen>(game)};
    }
    // Searches the running scene again on each call, so it gives null once the scene is replaced.
    // A pointer kept from an earlier call would not show that.
    Main_Screen* screen() { return find_node<Main_Screen>(game); }
};

TEST_F(MainScreenTest, SplashHandsOverIdentifiersThenStartsAdsAndSwitchesAtOnce) {
    // The host answers checkAPP with our package, so the AdMob check passes.
    game.host.on_call("checkAPP",
                      [] { bridge_host_callbacks()->initscale(build_settings::kPackageName); });
    game.launch();
    // Zero is the end of the launch here, not the building of the main screen as in boot_to_main,
    // so times in this test measure the splash. Each event is bracketed by 0.05 s, three steps, on
    // either side: steps 57 and 63 around 1 s, 147 and 153 around 2.5 s.
    test::StepClock clock(game, game.step_count());
    ASSERT_NE(find_node<SplashScreen>(game), nullptr);
    engine::Sprite* splash = sprite_showing(game, "Default1.png");
    ASSERT_NE(splash, nullptr);
    EXPECT_FLOAT_EQ(splash->bounding_box().size.width, 1024);
    EXPECT_FLOAT_EQ(splash->bounding_box().size.height, 768);

    clock.at(0.95);
    EXPECT_EQ(game.host.count("checkAPP"), 0);
    clock.at(1.05);
    EXPECT_EQ(game.host.count("checkAPP"), 1);

    clock.at(2.45);
    EXPECT_TRUE(game.ad_kit.calls.empty());
    EXPECT_NE(find_node<SplashScreen>(game), nullptr);
    clock.at(2.55);
    ASSERT_FALSE(game.ad_kit.calls.empty());
    // The kit has to be initialised before anything else is asked of it. The two cache requests
    // below are checked for presence alone, so their order is free.
    EXPECT_EQ(game.ad_kit.calls.front(), "initialise");
    EXPECT_TRUE(contains(game.ad_kit.calls, "cache:gameover"));
    EXPECT_TRUE(contains(game.ad_kit.calls, "cache:home"));
    EXPECT_EQ(find_node<SplashScreen>(game), nullptr);
    EXPECT_NE(screen(), nullptr);
    EXPECT_FALSE(game.director().in_transition()) << "the splash is replaced without a fade";
}

TEST_F(MainScreenTest, MusicStartsAtOnceAndTheTitleVoiceAfterOneSecond) {
    auto clock = boot_to_main();
    EXPECT_EQ(game.audio().music_file(), "bg_music.mp3");
    EXPECT_FLOAT_EQ(game.audio().background_music_volume(), 0.1f);
    // Drops what was recorded during the boot, so that the front of calls() below is the first
    // call made after this point. That is what proves the stop comes before the voice.
    game.audio().clear();
    clock.at(0.95);
    EXPECT_TRUE(effect_files(game.audio()).empty());
    clock.at(1.05);
    ASSERT_EQ(effect_files(game.audio()), std::vector<std::string>{"Mindloft Game.mp3"});
    // Every other effect is stopped first.
    EXPECT_EQ(game.audio().calls().front().kind, AudioCall::stop_all_effects);
}

TEST_F(MainScreenTest, ElementsFlyInOneAfterTheOtherThenHopAndRock) {
    auto clock = boot_to_main();
    Main_Screen* s = screen();
    struct Element {
        const char* name;
        engine::Sprite* sprite;
        engine::Vec2 start, home;
        float move_time;
    };
    // All four leave at 1 s, so they arrive at 2.0, 2.4, 2.8 and 3.2 s. Keep the rows in rising
    // move_time: the loop below drives one clock through them, and the clock cannot go back.
    const Element elements[] = {
        {"title", s->title(), {525, 1350}, {525, 574}, 1.0f},
        {"play", s->play_button(), {1350, 251}, {519, 251}, 1.4f},
        {"sound", s->sound_button(), {1350, 90}, {821, 90}, 1.8f},
        {"more apps", s->more_apps_button(), {-300, 90}, {208, 90}, 2.2f},
    };
    for (const auto& e : elements) {
        EXPECT_EQ(e.sprite->position(), e.start) << e.name;
    }
    // 0.98 s rounds to step 59, one step before the first second is over, so nothing may have
    // moved yet.
    clock.at(0.98);
    for (const auto& e : elements) EXPECT_EQ(e.sprite->position(), e.start) << e.name;
    for (const auto& e : elements) {
        // Looks at both sides of the arrival. The title is due at step 120: it must still be away
        // at step 117 and home at step 121.
        clock.at(1.0 + e.move_time - 0.05);
        EXPECT_NE(e.sprite->position(), e.home) << e.name << " is home too early";
        clock.at(1.0 + e.move_time + 0.02);
        // Home, and hopping on the spot: x is fixed, y at most 50 above.
        EXPECT_NEAR(e.sprite->position().x, e.home.x, 0.01) << e.name;
        EXPECT_GE(e.sprite->position().y, e.home.y - 0.01) << e.name;
        EXPECT_LE(e.sprite->position().y, e.home.y + 50) << e.name;
    }
    // After the hop (1 s, ended at 3 s) the title rocks to -10 and back within 0.5 s each, then
    // to 10 and back, turning only on the steps the snow moves (every other step: the steps
    // between change nothing on the screen) and reaching each end exactly. Watched from 3.22 s
    // to 5.22 s.
    std::vector<float> angles;
    // Copies the positions out, because the particle list itself changes with the next step and a
    // reference to it would compare equal to itself.
    auto flakes = [&] {
        std::vector<engine::Vec2> at;
        for (const auto& p : s->snow()->particles()) at.push_back(p.pos);
        return at;
    };
    int turns = 0;
    // Seeds the list, so the loop can look at the entry before the last from its first pass on.
    angles.push_back(s->title()->rotation());
    for (int i = 0; i < 2 * 60; ++i) {
        const auto snow_before = flakes();
        game.steps(1);
        angles.push_back(s->title()->rotation());
        // An exact comparison works here: a step that leaves the title alone leaves the very same
        // float. The check goes one way, so snow may move on a step where the title rests, but not
        // the reverse.
        if (angles.back() != angles[angles.size() - 2]) {
            ++turns;
            EXPECT_TRUE(flakes() != snow_before) << "the title turned at step " << i
                                                 << ", when the snow did not move";
        }
    }
    // The rocking lasts from 3 s to 5 s and is watched from 3.22 s, which leaves about 107 steps.
    // Turning on every other one gives some 53 changes, so the bound has little slack.
    EXPECT_GE(turns, 50);
    // Compared without a tolerance, so a swing that stopped at -9.9 because its last step was
    // skipped would fail.
    EXPECT_EQ(*std::min_element(angles.begin(), angles.end()), -10.0f);
    EXPECT_EQ(*std::max_element(angles.begin(), angles.end()), 10.0f);
    // The title is upright again at about 4 s, after the swing to -10, and at about 5 s, after the
    // swing to 10.
    EXPECT_GE(std::count(angles.begin(), angles.end(), 0.0f), 2);
    // The loop repeats: the title keeps hopping at home.
    clock.at(10);
    EXPECT_NEAR(s->title()->position().x, 525, 0.01);
}

TEST_F(MainScreenTest, TapsBeforeTheStartLockEndsDoNothingEvenOnPlay) {
    auto clock = boot_to_main();
    Main_Screen* s = screen();
    clock.at(3.4);  // every element is home, touch has been on since 1 s
    // Touch is already on, so what swallows the taps below is the separate start lock and not
    // disabled input.
    ASSERT_TRUE(s->touch_enabled());
    game.audio().clear();
    for (engine::Sprite* e : {s->title(), s->sound_button(), s->play_button(), s->more_apps_button()}) {
        test::tap_node(game, *e);
    }
    // Each tapped element would leave its own trace: the title a voice, more apps an opened page,
    // the sound button a changed isMusicOn, and play another scene or a running transition.
    EXPECT_TRUE(effect_files(game.audio()).empty());
    EXPECT_TRUE(game.opened_urls().empty());
    EXPECT_TRUE(isMusicOn);
    EXPECT_EQ(screen(), s);
    EXPECT_FALSE(game.director().in_transition());

    clock.at(3.8);
    test::tap_node(game, *s->play_button());
    EXPECT_EQ(effect_files(game.audio()), std::vector<std::string>{"particle_sparkle.mp3"});
    EXPECT_TRUE(s->play_burst()->is_active());
    EXPECT_FALSE(s->touch_enabled());
    EXPECT_TRUE(game.director().in_transition());
    game.advance(0.6);
    EXPECT_NE(find_node<Level_Screen>(game), nullptr);
}

TEST_F(MainScreenTest, SoundButtonSwitchesMusicAndSoundTogetherAndTheNextVisitShowsIt) {
    auto clock = boot_to_main();
    Main_Screen* s = screen();
    struct Step {
        bool on_after;
        const char* picture;
        float music, effects;
    };
    // Switching on gives music at 0.5, not the 0.1 it has after a boot with sound on. The table
    // ends with off because the next visit below has to show that state.
    const Step steps[] = {
        {false, "mainscreen_soundof.png", 0.0f, 0.0f},
        {true, "mainscreen_soundon.png", 0.5f, 1.0f},
        {false, "mainscreen_soundof.png", 0.0f, 0.0f},
    };
    double t = 3.8;
    for (const auto& st : steps) {
        clock.at(t);
        game.audio().clear();
        test::tap_node(game, *s->sound_button());
        EXPECT_EQ(s->sound_button()->picture(), st.picture);
        EXPECT_EQ(isMusicOn, st.on_after);
        EXPECT_EQ(isSoundOn, st.on_after);
        // The fallback is the opposite of the expected value, so a key that was never written
        // fails the check instead of passing by its default.
        EXPECT_EQ(game.store().get_bool("isMusicOn", !st.on_after), st.on_after);
        EXPECT_EQ(game.store().get_bool("isSoundOn", !st.on_after), st.on_after);
        EXPECT_FALSE(game.store().dirty());
        EXPECT_FLOAT_EQ(game.audio().background_music_volume(), st.music);
        EXPECT_FLOAT_EQ(game.audio().effects_volume(), st.effects);
        // The click is started whatever the volume.
        EXPECT_EQ(effect_files(game.audio()), std::vector<std::string>{"tap button.mp3"});
        t += 1.1;  // touch comes back after 1 s
    }
    // A second tap within the second does nothing.
    test::tap_node(game, *s->sound_button());
    // The loop's last tap came at 6.0 s and no second has passed since. Had this one been heard,
    // it would have turned the music on again.
    EXPECT_FALSE(isMusicOn);

    // Next visit (through the level select's Home): the picture and the silent music stay.
    game.advance(1.1);
    // This leaves the scene that s belongs to, so everything after it looks its screen up afresh.
    test::tap_node(game, *s->play_button());
    test::run_until_shown<Level_Screen>(game);
    // Lets the fade end and the Home button finish flying in, 0.5 s of delay and 0.5 s of
    // movement, so the tap meets it at rest.
    game.advance(1.5);
    test::tap_node(game, *find_node<Level_Screen>(game)->home_button());
    // No step is needed between the tap and this check, because Home switches scenes without a
    // fade.
    ASSERT_NE(screen(), nullptr);
    EXPECT_EQ(find_node<Level_Screen>(game), nullptr);
    EXPECT_EQ(screen()->sound_button()->picture(), "mainscreen_soundof.png");
    EXPECT_FLOAT_EQ(game.audio().background_music_volume(), 0.0f);
    EXPECT_EQ(game.audio().music_file(), "bg_music.mp3");
}

TEST_F(MainScreenTest, TitleReplaysTheVoiceAndIgnoresASecondTapForTwoAndAHalfSeconds) {
    auto clock = boot_to_main();
    Main_Screen* s = screen();
    clock.at(3.8);
    game.audio().clear();
    test::tap_node(game, *s->title());
    EXPECT_EQ(effect_files(game.audio()), std::vector<std::string>{"Mindloft Game.mp3"});
    // 2.2 s after the first tap, still inside the 2.5 s. The tap at 6.4 s is 2.6 s after the first
    // and is heard, which also shows that an ignored tap does not start the wait again; otherwise
    // it would last until 8.5 s.
    clock.at(6.0);
    test::tap_node(game, *s->title());
    EXPECT_EQ(effect_files(game.audio()).size(), 1u);
    clock.at(6.4);
    test::tap_node(game, *s->title());
    EXPECT_EQ(effect_files(game.audio()).size(), 2u);
}

TEST_F(MainScreenTest, MoreAppsOpensTheDeveloperPageOnlyPastTheGateAndIgnoresARefusal) {
    auto clock = boot_to_main();
    Main_Screen* s = screen();
    // A refused address is still recorded in opened_urls, so the test can see the request and also
    // that the screen carries on after the refusal.
    game.refuse_all_urls();
    clock.at(3.8);
    // A child's guess: the gate closes and nothing opens; the screen underneath heard nothing.
    test::tap_node(game, *s->more_apps_button());
    ASSERT_NE(ParentalGate::current(), nullptr);
    EXPECT_TRUE(game.opened_urls().empty());
    const bool music = isMusicOn;
    test::tap_node(game, *s->sound_button());
    EXPECT_EQ(isMusicOn, music) << "the gate takes every touch";
    test::guess_gate_wrong(game);
    EXPECT_EQ(ParentalGate::current(), nullptr);
    EXPECT_TRUE(game.opened_urls().empty());

    // The tap on more apps switched touch off for about a second, whatever came of the gate, so
    // the second try has to wait that out.
    game.advance(1.05);
    test::tap_node(game, *s->more_apps_button());
    EXPECT_FALSE(s->touch_enabled());
    test::solve_gate(game);
    EXPECT_EQ(game.opened_urls(), std::vector<std::string>{build_settings::kDeveloperPage});
    EXPECT_EQ(screen(), s);
    game.advance(1.05);
    EXPECT_TRUE(s->touch_enabled());
}

TEST_F(MainScreenTest, BackAsksForTheExitDialogAndIgnoresASecondPressWithinOneSecond) {
    auto clock = boot_to_main();
    clock.at(0.9);
    game.back();  // keys are not on yet
    EXPECT_EQ(game.host.count("showExitPop"), 0);
    clock.at(1.1);
    game.back();
    EXPECT_EQ(game.host.count("showExitPop"), 1);
    // 0.8 s after the accepted press, so it is ignored. The press at 2.2 s comes 1.1 s after the
    // accepted one and counts, although the ignored press was only 0.3 s earlier.
    clock.at(1.9);
    game.back();
    EXPECT_EQ(game.host.count("showExitPop"), 1);
    clock.at(2.2);
    game.back();
    EXPECT_EQ(game.host.count("showExitPop"), 2);
    EXPECT_NE(screen(), nullptr) << "the main screen stays; the host decides";
}

TEST_F(MainScreenTest, MusicSwitchedOffBeforeLaunchStaysInaudible) {
    game.launch();
    GameApplication::setMusicStatus(0);
    GameApplication::setSoundStatus(0);
    // The choice is made in one run and read in the next, so it has to come through the store.
    // boot_to_main then launches again for the new process.
    game.restart_process();
    auto clock = boot_to_main();
    EXPECT_EQ(screen()->sound_button()->picture(), "mainscreen_soundof.png");
    EXPECT_EQ(game.audio().music_file(), "bg_music.mp3");
    EXPECT_FLOAT_EQ(game.audio().background_music_volume(), 0.0f);
    clock.at(1.1);
    EXPECT_EQ(effect_files(game.audio()).back(), "Mindloft Game.mp3") << "started, only silent";
}

}  // namespace
