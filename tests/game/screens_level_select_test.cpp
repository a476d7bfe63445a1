// Level select: paging, dim buttons, locks that follow the store, choosing a level, the rate popup.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/director/director.h"
#include "game/effects/helper_class.h"
#include "game/bridge/comman_bridge.h"
#include "game/levels/level_frame.h"
#include "game/levels/level_registry.h"
#include "game/screens/level_screen.h"
#include "game/screens/main_screen.h"
#include "game/state/level_table.h"
#include "tests/game/screens_support.h"

namespace {

using test::effect_files;
using test::find_node;

class LevelSelectTest : public test::GameTest {
protected:
    void SetUp() override {
        game.launch();
        game.pass_splash();
        open_level_select();
    }
    // Opens a fresh level select and waits until it takes taps.
    void open_level_select() {
        game.director().replace_scene(Level_Screen::createScene());
        game.steps(1);
        ASSERT_NE(screen(), nullptr);
        game.advance(1.0);
        ASSERT_TRUE(screen()->touch_enabled());
        game.audio().clear();
    }
    Level_Screen* screen() { return find_node<Level_Screen>(game); }
    void tap_next() { test::tap_node(game, *screen()->next_button()); }
    void tap_previous() { test::tap_node(game, *screen()->previous_button()); }
    // Taps level i's thumbnail where it is seen now.
    void tap_level(int i) { test::tap_node(game, *screen()->thumbnail(i)); }
    std::vector<int> unlocked() {
        std::vector<int> v;
        for (int i = 1; i <= level_count(); ++i) {
            if (!screen()->lock(i)->is_visible()) v.push_back(i);
        }
        return v;
    }
};

TEST_F(LevelSelectTest, FreshInstallUnlocksOnlyLevelOneAndStoresIt) {
    EXPECT_EQ(game.store().get_int("Level_1_open"), 1);
    // A store that is not dirty has no unsaved change, so the unlock of level 1 has already been
    // written.
    EXPECT_FALSE(game.store().dirty());
    EXPECT_EQ(unlocked(), std::vector<int>{1});
    EXPECT_EQ(Current_Level, 0);
    ASSERT_NE(help_main, nullptr);
    EXPECT_EQ(help_main->parent(), screen());
    EXPECT_EQ(help_main->local_z_order(), 1001);
}

TEST_F(LevelSelectTest, ThumbnailsLieFourToAPageInsideTheirPanels) {
    for (int i = 1; i <= level_count(); ++i) {
        const int page = (i - 1) / 4;
        const engine::Rect panel{110.0f + 1024.0f * static_cast<float>(page), 106, 880, 560};
        const engine::Rect box = screen()->thumbnail(i)->bounding_box();
        EXPECT_TRUE(panel.contains({box.min_x(), box.min_y()}) &&
                    panel.contains({box.max_x(), box.max_y()}))
            << "level " << i;
        EXPECT_EQ(screen()->thumbnail(i)->parent(), screen()->strip());
        // The lock is centred on its card.
        EXPECT_EQ(test::on_screen(*screen()->lock(i)), test::on_screen(*screen()->thumbnail(i)));
    }
}

TEST_F(LevelSelectTest, LocksFollowTheStoredValueEveryFrameAndNeverComeBack) {
    struct Case {
        int level, value;
        bool unlocked;
    };
    // Only the value 1 opens a level; 0, 2 and -1 all leave the lock in place.
    const Case cases[] = {{2, 1, true}, {3, 0, false}, {4, 2, false}, {5, -1, false}, {20, 1, true}};
    for (const auto& c : cases) game.store().set_int("Level_" + std::to_string(c.level) + "_open", c.value);
    // The values were written while the screen was already open, and a single frame has to pick
    // them up.
    game.steps(1);
    for (const auto& c : cases) {
        EXPECT_EQ(!screen()->lock(c.level)->is_visible(), c.unlocked) << "level " << c.level;
    }
    game.store().set_int("Level_2_open", 0);
    game.steps(1);
    EXPECT_FALSE(screen()->lock(2)->is_visible()) << "a hidden lock stays hidden";
    // A later visit starts from the store again.
    open_level_select();
    game.steps(1);
    // Level 2 was set back to 0, so the new visit shows it locked again, while 20 is still stored
    // as 1.
    EXPECT_EQ(unlocked(), (std::vector<int>{1, 20}));
}

TEST_F(LevelSelectTest, PagingSlidesTheStripAndDimsTheButtonsAtTheEnds) {
    Level_Screen* s = screen();
    EXPECT_EQ(s->previous_button()->opacity(), 155);
    EXPECT_EQ(s->next_button()->opacity(), 255);
    tap_previous();  // dim on page 0: nothing
    EXPECT_TRUE(effect_files(game.audio()).empty());
    EXPECT_EQ(s->page(), 0);
    EXPECT_TRUE(s->touch_enabled());

    // Four levels to a page: the last page holds the last level.
    const int last = Level_Screen::pages() - 1;
    EXPECT_EQ(last, (level_count() - 1) / 4);
    for (int page = 1; page <= last; ++page) {
        tap_next();
        EXPECT_EQ(effect_files(game.audio()).back(), "tap button.mp3");
        EXPECT_EQ(s->page(), page);
        EXPECT_EQ(s->previous_button()->opacity(), 255);
        EXPECT_EQ(s->next_button()->opacity(), page == last ? 155 : 255);
        EXPECT_FALSE(s->touch_enabled()) << "no taps while the strip slides";
        game.advance(1.4);
        EXPECT_NE(s->strip()->position().x, -1024.0f * page);
        game.advance(0.1);
        EXPECT_FLOAT_EQ(s->strip()->position().x, -1024.0f * page);
        EXPECT_TRUE(s->touch_enabled());
    }
    game.audio().clear();
    tap_next();  // dim on the last page: nothing
    EXPECT_TRUE(effect_files(game.audio()).empty());
    EXPECT_EQ(s->page(), last);

    tap_previous();
    EXPECT_EQ(s->page(), last - 1);
    EXPECT_EQ(s->next_button()->opacity(), 255);
    EXPECT_EQ(s->previous_button()->opacity(), 255);
    game.advance(1.5);
    EXPECT_FLOAT_EQ(s->strip()->position().x, -1024.0f * static_cast<float>(last - 1));
}

TEST_F(LevelSelectTest, ALockedCardSaysNotYetAndOpensNothingAnOpenOneBurstsAndOpensItsLevel) {
    // A locked card: the soft "not yet" and a small shake that ends where it began; no level.
    const engine::Vec2 card = screen()->thumbnail(2)->position();
    tap_level(2);
    EXPECT_EQ(effect_files(game.audio()), std::vector<std::string>{"soft_no.mp3"});
    game.advance(helper_class::kShakeSeconds / 3);
    EXPECT_GT(std::abs(screen()->thumbnail(2)->position().x - card.x), 1.0f);
    EXPECT_EQ(screen()->thumbnail(2)->position().y, card.y);
    // Taps while it shakes add nothing; it ends where it began.
    tap_level(2);
    tap_level(2);
    game.advance(1.0);
    EXPECT_EQ(effect_files(game.audio()).size(), 1u);
    EXPECT_NEAR(screen()->thumbnail(2)->position().x, card.x, 0.01f);
    EXPECT_EQ(Current_Level, 0);
    EXPECT_FALSE(game.director().in_transition());
    EXPECT_TRUE(screen()->touch_enabled());
    // Once still, it answers again.
    tap_level(2);
    EXPECT_EQ(effect_files(game.audio()).size(), 2u);
    game.advance(1.0);
    EXPECT_EQ(Current_Level, 0);
    EXPECT_NE(screen(), nullptr);

    // Level 6 sits on page 1; unlock it and page there.
    game.store().set_int("Level_6_open", 1);
    tap_next();
    game.advance(1.5);
    game.audio().clear();
    const engine::Vec2 seen = test::on_screen(*screen()->thumbnail(6));
    tap_level(6);
    EXPECT_EQ(Current_Level, 6);
    EXPECT_FALSE(screen()->touch_enabled());
    ASSERT_NE(help_main->star_burst(), nullptr);
    EXPECT_EQ(help_main->convert_to_world_space(help_main->star_burst()->position()), seen);
    // The tap click, then the cheer of the burst on the next pass.
    const auto files = effect_files(game.audio());
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0], "tap button.mp3");
    EXPECT_EQ(files[1].rfind("bonus", 0), 0u) << files[1];

    game.advance(0.55);
    EXPECT_FALSE(game.director().in_transition());
    game.advance(0.1);
    if (level_is_built(6)) {
        EXPECT_TRUE(game.director().in_transition());
    } else {
        EXPECT_FALSE(game.director().in_transition()) << "a level without its class opens nothing";
        EXPECT_NE(screen(), nullptr);
        EXPECT_TRUE(screen()->touch_enabled());
    }
}

TEST_F(LevelSelectTest, NavigateOpensOnlyLevelsThatHaveAClass) {
    // The first three numbers lie outside 1 to 20 or on its edge at 0; the others are real levels
    // that may or may not have a class.
    for (int n : {-1, 0, 21, 1, 13, 20}) {
        Current_Level = n;
        screen()->navigate();
        game.steps(1);
        EXPECT_EQ(game.director().in_transition(), level_is_built(n)) << "level " << n;
        if (game.director().in_transition()) {
            game.advance(0.6);
            EXPECT_EQ(Current_Level, n);
            // Once a level has opened, the level select is gone and screen() would give null in
            // the next round.
            open_level_select();
        }
    }
}

TEST_F(LevelSelectTest, HomeFliesInBreathesAndSwitchesToTheMainScreenAtOnce) {
    open_level_select();
    Level_Screen* s = screen();
    // open_level_select waited 1 s: the entrance (0.5 s delay, 0.5 s move) is over.
    EXPECT_FLOAT_EQ(s->home_button()->position().x, 76);
    EXPECT_NEAR(s->home_button()->position().y, 701, 0.01);
    // Two loops run: the entrance is done, the breathing goes on forever.
    EXPECT_EQ(s->home_button()->number_of_running_actions(), 1u);
    test::tap_node(game, *s->home_button());
    EXPECT_EQ(effect_files(game.audio()), std::vector<std::string>{"tap button.mp3"});
    // Home switches without a fade, so the main screen is there right after the tap; the back key,
    // tested below, goes through a transition.
    EXPECT_FALSE(game.director().in_transition());
    EXPECT_NE(find_node<Main_Screen>(game), nullptr);
}

// The breath moves on even steps only and still reaches exactly 0.9 and 1.0.
TEST_F(LevelSelectTest, HomeBreathesOnEveryOtherStepToItsExactSizes) {
    open_level_select();
    const engine::Node* home = screen()->home_button();
    float last = home->scale();
    int changes = 0;
    bool small = false, back = false;
    for (int i = 0; i < 60 * 5; ++i) {
        game.steps(1);
        const float now = home->scale();
        if (now == last) continue;
        ++changes;
        const bool even = (game.step_count() - 1) % 2 == 0;
        EXPECT_TRUE(even || now == 0.9f || now == 1.0f)
            << "scale " << now << " on odd step " << game.step_count() - 1;
        small = small || now == 0.9f;
        back = back || (small && now == 1.0f);
        last = now;
    }
    EXPECT_TRUE(small);
    EXPECT_TRUE(back);
    EXPECT_GT(changes, 20);
}

TEST_F(LevelSelectTest, BackReturnsToTheMainScreenWithAFade) {
    game.back();
    EXPECT_TRUE(game.director().in_transition());
    game.advance(0.6);
    EXPECT_NE(find_node<Main_Screen>(game), nullptr);
}

TEST_F(LevelSelectTest, WhileTheRatePopupIsUpTapsDoNothingAndBackOnlyClosesIt) {
    game.bridge().showReviewPopUp();
    game.steps(1);
    ASSERT_TRUE(isReviewRunning);
    ASSERT_NE(game.find_by_name(CommanBridge::kRatePopupName), nullptr);
    // Both taps would work without the popup: page 0 has a next page, and level 1 is unlocked.
    tap_next();
    tap_level(1);
    EXPECT_EQ(screen()->page(), 0);
    EXPECT_EQ(Current_Level, 0);
    EXPECT_TRUE(effect_files(game.audio()).empty());

    // The popup takes the first back press, so the screen neither leaves nor starts a transition.
    game.back();
    EXPECT_EQ(game.find_by_name(CommanBridge::kRatePopupName), nullptr);
    EXPECT_FALSE(game.director().in_transition());
    EXPECT_NE(screen(), nullptr);
    // The flag falls 0.3 s later; from then on the screen answers again.
    game.advance(0.35);
    EXPECT_FALSE(isReviewRunning);
    tap_next();
    EXPECT_EQ(screen()->page(), 1);
}

// The rate popup goes with the scene it is on: a screen that follows answers at once, whether
// the popup was still up or had just been closed.
TEST_F(LevelSelectTest, TheRatePopupFlagFallsWithItsScene) {
    for (const bool closed_first : {false, true}) {
        SCOPED_TRACE(closed_first ? "closed just before" : "still up");
        game.bridge().showReviewPopUp();
        game.steps(1);
        ASSERT_TRUE(isReviewRunning);
        if (closed_first) game.back();
        open_level_select();
        EXPECT_FALSE(isReviewRunning);
        tap_next();
        EXPECT_EQ(screen()->page(), 1) << "the new screen answers";
    }
}

// A full-screen ad request that brings the rate popup never covers the level that made it: the
// level plays on, and the popup comes on the next visit to the level select, once.
TEST_F(LevelSelectTest, ARatePopupALevelAsksForWaitsForTheLevelSelect) {
    for (int n : {4, 8, 12, 16, 19}) {
        if (!level_is_built(n)) continue;
        SCOPED_TRACE("level " + std::to_string(n));
        CommanBridge& bridge = game.bridge();
        while (bridge.adRequestCounter() != 10) bridge.showFullAd();
        Current_Level = n;
        game.director().replace_scene(create_level_scene(n));
        game.advance(2.5);
        auto* level = find_node<LevelFrame>(game);
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(game.find_by_name(CommanBridge::kRatePopupName), nullptr);
        EXPECT_FALSE(isReviewRunning);
        EXPECT_TRUE(bridge.reviewPending());
        EXPECT_TRUE(level->touch_enabled());

        open_level_select();
        ASSERT_NE(game.find_by_name(CommanBridge::kRatePopupName), nullptr);
        EXPECT_TRUE(isReviewRunning);
        tap_next();
        EXPECT_EQ(screen()->page(), 0) << "taps wait while the popup is up";
        game.back();
        game.advance(0.35);
        tap_next();
        EXPECT_EQ(screen()->page(), 1);

        open_level_select();
        EXPECT_EQ(game.find_by_name(CommanBridge::kRatePopupName), nullptr) << "only once";
    }
}

}  // namespace
