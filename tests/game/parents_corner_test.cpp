// The parents' corner: reached from the main screen only through the gate, what it shows of each
// level, its switches kept across a restart, and the reset behind its question.

#include <gtest/gtest.h>

#include <string>

#include "game/bridge/parental_gate.h"
#include "game/effects/helper_class.h"
#include "game/flow/flow.h"
#include "game/screens/main_screen.h"
#include "game/screens/parents_corner.h"
#include "game/state/globals.h"
#include "game/state/language.h"
#include "game/state/progress.h"
#include "game/state/settings_keys.h"
#include "support/gate_support.h"
#include "tests/game/screens_support.h"

namespace {

using test::find_node;

// Tests boot to the main screen, go through the gate into the corner and tap its buttons as a
// parent would. What a tap did is then read from the globals, the store and the corner's own
// words.
class ParentsCornerTest : public test::GameTest {
protected:
    // Waits until the main screen is shown and then a little longer than its kStartLock, before
    // any test taps on it.
    void boot_to_main() {
        game.launch();
        test::run_until_shown<Main_Screen>(game);
        game.advance(Main_Screen::kStartLock + 0.2);
    }
    // Needs the main screen to be showing. The result is null when the gate did not lead to the
    // corner, so callers assert on it.
    ParentsCorner* open_corner() {
        Main_Screen* screen = find_node<Main_Screen>(game);
        // ASSERT_NE returns without a value and cannot be used in a function that returns a
        // pointer, hence EXPECT_NE and the return by hand.
        EXPECT_NE(screen, nullptr);
        if (!screen) return nullptr;
        test::tap_node(game, *screen->corner_button());
        test::solve_gate(game);
        return ParentsCorner::current();
    }
    void tap(const engine::Node& node) { test::tap_node(game, node); }
};

TEST_F(ParentsCornerTest, OpensOnlyPastTheGate) {
    boot_to_main();
    Main_Screen* screen = find_node<Main_Screen>(game);
    test::tap_node(game, *screen->corner_button());
    ASSERT_NE(ParentalGate::current(), nullptr);
    test::guess_gate_wrong(game);
    EXPECT_EQ(ParentsCorner::current(), nullptr);
    // open_corner() starts from the corner button again, so the gate guessed wrong must be out of
    // the way by then.
    game.advance(1.1);
    ParentsCorner* corner = open_corner();
    ASSERT_NE(corner, nullptr);
    // It takes every touch: Play underneath does nothing.
    test::tap_node(game, *screen->play_button());
    game.advance(0.6);
    // A tap that got through to Play would have started a change of scene.
    EXPECT_FALSE(game.director().in_transition());
    tap(*corner->close_button());
    EXPECT_EQ(ParentsCorner::current(), nullptr);
}

TEST_F(ParentsCornerTest, ShowsEachLevelOpenWonTriedAndItsBestTime) {
    boot_to_main();
    progress::level_won(1, 50.2f);
    progress::level_won(1, 42.4f);
    progress::level_won(1, 61.0f);  // slower: the best stays
    // Opened straight in the store, so level 2 is open without having been won.
    game.store().set_int(settings_keys::level_open(2), 1);
    game.store().flush();
    // Two attempts at level 2, counted by the level frame as it builds the level.
    for (int i = 0; i < 2; ++i) {
        // Building the level is what counts as an attempt, so two openings give the "2 tries"
        // expected below.
        ASSERT_TRUE(flow::open_level(2, flow::Transition::Cut));
        game.steps(1);
    }
    flow::open_main_screen(flow::Transition::Cut);
    game.steps(1);
    game.advance(Main_Screen::kStartLock + 0.2);
    ParentsCorner* corner = open_corner();
    ASSERT_NE(corner, nullptr);
    // Level 1 was reported won but never built here, hence "0 tries" beside "won". The best of
    // 50.2, 42.4 and 61.0 is 42.4, shown as 0:42.
    EXPECT_EQ(corner->level_words(1), "Level 1  won / 0 tries  best 0:42");
    EXPECT_EQ(corner->level_words(2), "Level 2  open / 2 tries");
    EXPECT_EQ(corner->level_words(3), "Level 3  locked / 0 tries");
}

TEST_F(ParentsCornerTest, EverySwitchIsStoredAndReadBackAfterARestart) {
    boot_to_main();
    ParentsCorner* corner = open_corner();
    ASSERT_NE(corner, nullptr);
    tap(*corner->music_switch());
    tap(*corner->motion_switch());
    // Music goes off while sound stays on: the two switches do not move each other.
    EXPECT_FALSE(isMusicOn);
    EXPECT_TRUE(isSoundOn);
    EXPECT_TRUE(isReducedMotion);
    tap(*corner->sound_switch());
    EXPECT_FALSE(isSoundOn);
    EXPECT_FLOAT_EQ(game.audio().effects_volume(), 0.0f);
    tap(*corner->close_button());
    // The main screen follows: sound button off, the elements still once home.
    Main_Screen* screen = find_node<Main_Screen>(game);
    EXPECT_EQ(screen->sound_button()->picture(), "mainscreen_soundof.png");
    // Three seconds let the title come to rest. A hop would then show as a changed position one
    // second later.
    game.advance(3.0);
    const engine::Vec2 home = screen->title()->position();
    game.advance(1.0);
    EXPECT_EQ(screen->title()->position(), home) << "reduced motion: no hopping";

    // The globals must now come from the store, as nothing sets them again but the new start.
    game.restart_process();
    boot_to_main();
    EXPECT_FALSE(isMusicOn);
    EXPECT_FALSE(isSoundOn);
    EXPECT_TRUE(isReducedMotion);
    corner = open_corner();
    ASSERT_NE(corner, nullptr);
    // Turned back alone, to show that a switch is stored in both directions and that the others
    // keep their values.
    tap(*corner->motion_switch());
    tap(*corner->close_button());
    game.restart_process();
    // Launching is enough: the settings are read before the main screen is reached.
    game.launch();
    EXPECT_FALSE(isReducedMotion);
    EXPECT_FALSE(isMusicOn);
}

TEST_F(ParentsCornerTest, ReducedMotionKeepsTheCheerButDropsTheFullScreenBurst) {
    // The round with full motion shows that the burst does start, without which its absence in the
    // other round would prove nothing.
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        isReducedMotion = reduced;
        auto fx = helper_class::create();
        game.run_layer(fx);
        // Drops what was played earlier, so the list compared below holds just the sound of this
        // cheer.
        game.audio().clear();
        fx->parti_full_main(0.1f);
        game.advance(0.2);
        EXPECT_EQ(fx->full_burst()->is_active(), !reduced);
        EXPECT_EQ(test::effect_files(game.audio()), std::vector<std::string>{"particle1.mp3"});
    }
}

TEST_F(ParentsCornerTest, ResetProgressAsksFirstAndKeepsTheSwitches) {
    boot_to_main();
    // Level 4 gets a win, a time and an attempt as well, so each field of its record has something
    // to lose.
    for (int n = 2; n <= 5; ++n) game.store().set_int(settings_keys::level_open(n), 1);
    progress::level_won(4, 30.0f);
    progress::attempt_started(4);
    ParentsCorner* corner = open_corner();
    ASSERT_NE(corner, nullptr);
    // Music is moved off its default, so that a switch that was kept can be told from one that was
    // reset.
    tap(*corner->music_switch());

    tap(*corner->reset_button());
    ASSERT_NE(corner->reset_no(), nullptr);
    // Had this tap reached the switch, music would be on again.
    tap(*corner->music_switch());  // behind the question: nothing
    EXPECT_FALSE(isMusicOn);
    tap(*corner->reset_no());
    EXPECT_EQ(corner->reset_no(), nullptr);
    EXPECT_EQ(game.store().get_int(settings_keys::level_open(5)), 1) << "No keeps everything";

    tap(*corner->reset_button());
    game.back();  // the back key answers No as well
    EXPECT_EQ(game.store().get_int(settings_keys::level_open(5)), 1);
    // The back key closes the question only; the corner stays open.
    ASSERT_NE(ParentsCorner::current(), nullptr);

    tap(*corner->reset_button());
    tap(*corner->reset_yes());
    for (int n = 1; n <= 20; ++n) {
        const progress::LevelRecord r = progress::record(n);
        // After a reset only level 1 is open, and a best time of -1 means there is none.
        EXPECT_EQ(r.open, n == 1) << "level " << n;
        EXPECT_FALSE(r.won);
        EXPECT_EQ(r.attempts, 0);
        EXPECT_EQ(r.best_seconds, -1);
    }
    // The corner's own row has changed without being opened anew.
    EXPECT_EQ(corner->level_words(4), "Level 4  locked / 0 tries");
    // The default passed is true, so a reset that erased the key would read as true and fail here.
    EXPECT_FALSE(game.store().get_bool(settings_keys::kIsMusicOn, true)) << "switches stay";
    // Nothing is waiting to be written: the reset has already been flushed.
    EXPECT_FALSE(game.store().dirty());
}

TEST_F(ParentsCornerTest, TheLanguageButtonTakesTheNextLanguageStoresItAndRebuildsTheScreen) {
    boot_to_main();
    ParentsCorner* corner = open_corner();
    ASSERT_NE(corner, nullptr);
    const auto& all = language::languages();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(corner->language_words(), all[0].name);
    tap(*corner->language_button());
    EXPECT_EQ(language::current(), all[1].code);
    EXPECT_EQ(corner->language_words(), all[1].name);
    EXPECT_EQ(game.store().get_string(settings_keys::kLanguage), all[1].code);
    EXPECT_NE(corner->level_words(1).find(language::text("corner.level")), std::string::npos)
        << "the corner's own words change at once: " << corner->level_words(1);
    EXPECT_EQ(corner->level_words(1).find("Level 1"), std::string::npos) << corner->level_words(1);

    // The tag marks the present screen. A pointer would not do for the comparison, since a new
    // screen could be given the address of the old one.
    find_node<Main_Screen>(game)->set_tag(4242);
    tap(*corner->close_button());
    game.advance(0.2);
    Main_Screen* after = find_node<Main_Screen>(game);
    ASSERT_NE(after, nullptr);
    EXPECT_NE(after->tag(), 4242) << "the main screen is built again in the new language";
    EXPECT_EQ(after->play_button()->picture(), "mainscreen_play.png");

    // The last language wraps round to the first; the choice outlives a restart.
    game.advance(Main_Screen::kStartLock + 0.2);
    corner = open_corner();
    ASSERT_NE(corner, nullptr);
    // The button stands at all[1], so size - 1 taps come round to the first: with ten languages,
    // nine taps go from index 1 through 9 to 0.
    for (std::size_t i = 2; i <= all.size(); ++i) tap(*corner->language_button());
    EXPECT_EQ(language::current(), all[0].code);
    // One step further, because all[0] is also where the test began and would not show that the
    // choice was stored.
    tap(*corner->language_button());
    game.restart_process();
    game.launch();
    EXPECT_EQ(language::current(), all[1].code);
    // This fixture does not put the language back by itself, so the test does it for those that
    // follow.
    language::use(language::kEnglish);
}

}  // namespace
