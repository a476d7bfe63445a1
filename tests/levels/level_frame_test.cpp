// The level frame: set-up from the level table, countdown, time-out, success path, result popup,
// popup touches and the ways out (Home, Next, Replay).

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/backend/headless/offscreen_view.h"
#include "engine/services/random.h"
#include "game/effects/helper_class.h"
#include "game/levels/level_1_7.h"
#include "game/levels/setting_panel.h"
#include "game/screens/level_screen.h"
#include "game/screens/main_screen.h"
#include "tests/levels/level_support.h"
#include "game/state/settings_keys.h"

namespace {

using test::find_type;

using test::ProbeLevel;

class LevelFrameTest : public test::LevelTest {
  protected:
    ProbeLevel* open_probe(int n) {
        Current_Level = n;
        open_scene(LevelFrame::create_scene<ProbeLevel>(n));
        return find_type<ProbeLevel>(game);
    }
    int popups() {
        int n = 0;
        for (const auto& c : level()->children()) n += c->tag() == LevelFrame::kPopupTag;
        return n;
    }
    std::string display() { return level()->time_label()->string(); }
};

TEST_F(LevelFrameTest, SetUpFollowsTheLevelTable) {
    for (int n : {2, 4, 6, 10, 12, 13, 17, 19, 20}) {
        SCOPED_TRACE("level " + std::to_string(n));
        const LevelInfo& row = *level_info(n);
        const int ads_before = game.bridge().adRequestCounter();
        ProbeLevel* l = open_probe(n);
        ASSERT_NE(l, nullptr);

        SettingPanel* panel = l->setting_panel();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->parent(), l);
        EXPECT_EQ(panel->local_z_order(), LevelFrame::kSettingPanelZ);
        EXPECT_EQ(panel->position(), engine::Vec2(-320, 200));

        helper_class* fx = l->effects();
        ASSERT_NE(fx, nullptr);
        EXPECT_EQ(fx->local_z_order(), row.effects_z);
        EXPECT_EQ(fx->hint_hand() != nullptr, row.hint_hand);
        if (fx->hint_hand()) {
            EXPECT_FALSE(fx->hint_hand()->is_visible());
        }
        if (n == 2) {
            EXPECT_EQ(help_level_2, fx);
        }
        if (n == 13) {
            EXPECT_EQ(help_level_6, fx);  // level 13 is the level 6 class
        }
        if (n == 20) {
            EXPECT_EQ(help_level_20, fx);
        }

        // Backdrop, strips widened inside the squeezed layer, time frame with 2:00.
        ASSERT_NE(l->common_background(), nullptr);
        EXPECT_EQ(l->common_background()->picture(), "Common_bg.png");
        EXPECT_FLOAT_EQ(l->common_background()->scale_x(), 1.25f);
        EXPECT_FLOAT_EQ(l->ground_strip()->scale_x(), 1.25f);
        EXPECT_FLOAT_EQ(l->common_tree()->scale_x(), 1.0f);
        EXPECT_EQ(l->common_tree()->position(), engine::Vec2(192, 315));
        EXPECT_EQ(l->common_sun()->position(), engine::Vec2(920, 691));
        EXPECT_EQ(l->ground_strip()->position(), engine::Vec2(512, 37));
        EXPECT_FLOAT_EQ(l->scale_x(), 0.85f);
        EXPECT_FLOAT_EQ(l->scale_y(), 1.0f);
        EXPECT_EQ(l->time_frame()->position(), engine::Vec2(512, 746));
        EXPECT_EQ(display(), "2:00");

        // Instruction at 1 s; full-screen ad request at 0.7 s where the table has one.
        game.audio().clear();
        at(0.68);
        EXPECT_EQ(game.bridge().adRequestCounter(), ads_before);
        at(0.72);
        EXPECT_EQ(game.bridge().adRequestCounter(), ads_before + (row.full_screen_ad ? 1 : 0));
        at(0.98);
        EXPECT_EQ(plays_of(row.instruction), 0);
        at(1.02);
        EXPECT_EQ(plays_of(row.instruction), 1);
    }

    Is_Iphone5 = true;
    EXPECT_EQ(open_probe(6)->setting_panel()->position(), engine::Vec2(-380, 200));
}

// When the frame starts each level's per-frame update, as the level descriptions have it: at
// set-up, with the instruction 1 s later, or not at all (level 6's class has none; level 10
// starts its own when its last box is dropped).
TEST_F(LevelFrameTest, PerFrameUpdateStartsWhereEachLevelSays) {
    enum Start { at_set_up, with_instruction, never };
    const struct {
        int level;
        Start start;
    } rows[] = {{1, at_set_up},  {2, at_set_up},         {3, at_set_up},
                {6, never},      {8, at_set_up},         {9, at_set_up},
                {10, never},     {11, with_instruction}, {12, at_set_up},
                {13, never},     {14, with_instruction}, {15, at_set_up},
                {17, at_set_up}, {19, at_set_up},        {20, at_set_up}};
    for (const auto& row : rows) {
        SCOPED_TRACE("level " + std::to_string(row.level));
        ProbeLevel* l = open_probe(row.level);
        ASSERT_NE(l, nullptr);
        at(0.9);
        EXPECT_EQ(l->updates > 0, row.start == at_set_up);
        at(1.5);
        EXPECT_EQ(l->updates > 0, row.start != never);
    }
}

TEST_F(LevelFrameTest, CountdownTicksOnceASecondFromTwoSeconds) {
    open_level(1);
    const struct {
        double t;
        const char* shown;
    } rows[] = {{0, "2:00"},      {1.98, "2:00"}, {2.0, "1:59"}, {11, "1:50"},  {12, "1:49"},
                {52, "1:09"},     {61, "1:00"},   {62, "0:59"},  {111, "0:10"}, {112, "0:09"},
                {119.98, "0:02"}, {120, "0:01"},  {121, "0:00"}, {130, "0:00"}};
    engine::Label* label = level()->time_label();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->parent(), level()->time_frame());
    const engine::Size frame = level()->time_frame()->content_size();
    EXPECT_EQ(label->position(), engine::Vec2(frame.width / 2, frame.height / 2 - 5));
    EXPECT_EQ(label->text_color(), (engine::Color4B{255, 0, 0, 255}));
    for (const auto& row : rows) {
        at(row.t);
        EXPECT_EQ(display(), row.shown) << "at " << row.t << " s";
    }
}

// Doing nothing: the failure popup at 120 s, the countdown runs on to 0:00 under it; Replay opens
// the level afresh.
class TimeOutTest : public LevelFrameTest, public ::testing::WithParamInterface<int> {};

TEST_P(TimeOutTest, IdleLevelFailsAtTwoMinutesAndReplays) {
    const int n = GetParam();
    const LevelInfo& row = *level_info(n);
    const double timeout = row.timeout_seconds;
    LevelFrame* first = open_level(n);
    at(timeout - 1.0 / 60);
    EXPECT_EQ(level()->popup(), nullptr);
    at(timeout);
    ASSERT_NE(level()->popup(), nullptr);
    EXPECT_EQ(display(), timeout == 120 ? "0:01" : "0:00");
    EXPECT_EQ(level()->popup()->tag(), LevelFrame::kPopupTag);
    EXPECT_EQ(level()->popup()->local_z_order(), LevelFrame::kPopupZ);
    EXPECT_EQ(level()->result_backdrop()->opacity(), 255);
    EXPECT_EQ(level()->result_banner()->picture(), "Popup_fail.png");
    EXPECT_EQ(level()->next_button()->picture(), "SS_restart.png");
    for (engine::Sprite* s :
         {level()->result_backdrop(), level()->result_banner(), level()->next_button()}) {
        EXPECT_FLOAT_EQ(s->scale_x(), 1.3f);
        EXPECT_FLOAT_EQ(s->scale_y(), 1.0f);
    }
    if (row.last) {
        EXPECT_EQ(level()->home_button(), nullptr);
        EXPECT_EQ(level()->next_button()->position(), engine::Vec2(512, 384));
    } else {
        ASSERT_NE(level()->home_button(), nullptr);
        EXPECT_EQ(level()->home_button()->picture(), "SS_Home.png");
        EXPECT_FLOAT_EQ(level()->home_button()->scale_x(), 1.3f);
        EXPECT_EQ(level()->home_button()->position(), engine::Vec2(400, 384));
        EXPECT_EQ(level()->next_button()->position(), engine::Vec2(600, 384));
    }
    EXPECT_FALSE(level()->touch_enabled());
    EXPECT_LT(level()->popup()->scale_x(), 0.1f);
    at(timeout + 0.5);
    EXPECT_TRUE(level()->touch_enabled());
    EXPECT_FLOAT_EQ(level()->popup()->scale_x(), 1.0f);
    {
        // The dim backdrop reaches every edge of the screen, also in a level that shrinks its
        // whole layer (19): no bright band is left above or below the popup.
        engine::Sprite* dim = level()->result_backdrop();
        const engine::Size size = dim->content_size();
        const engine::Vec2 low = dim->convert_to_world_space({0, 0});
        const engine::Vec2 high = dim->convert_to_world_space({size.width, size.height});
        EXPECT_LE(std::min(low.x, high.x), 0.0f);
        EXPECT_GE(std::max(low.x, high.x), 1024.0f);
        EXPECT_LE(std::min(low.y, high.y), 0.0f);
        EXPECT_GE(std::max(low.y, high.y), 768.0f);
    }
    at(timeout + 1);
    EXPECT_EQ(display(), "0:00");
    at(timeout + 5);
    EXPECT_EQ(display(), "0:00");
    EXPECT_EQ(popups(), 1);
    EXPECT_EQ(level()->result(), std::optional<bool>(false));
    if (!row.unlock_key.empty()) {
        EXPECT_EQ(game.store().get_int(row.unlock_key), 0);
    }

    tap_node(*level()->next_button());
    game.advance(0.5);
    LevelFrame* again = level();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first);
    EXPECT_EQ(again->level_number(), n);
    EXPECT_EQ(Current_Level, n);
    EXPECT_EQ(display(), "2:00");
    EXPECT_EQ(again->popup(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(BuiltLevels, TimeOutTest, ::testing::ValuesIn(built_levels()),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

// The boards of levels 11, 15 and 20 stand low in front of the tree: its trunk ends above their
// lower edge, so no sliver of brown bark or dark outline peeks out under the board; only the
// meadow and the tree's green shadow show there.
TEST_F(LevelFrameTest, NoSliverOfTheTreeShowsUnderALowBoard) {
    for (int n : {11, 15, 20}) {
        SCOPED_TRACE("level " + std::to_string(n));
        ASSERT_NE(open_level(n), nullptr);
        ASSERT_NE(level()->common_tree(), nullptr);
        at(0.5);
        engine::SurfaceTarget target({1024, 768});
        target.draw_running_scene();
        int not_green = 0;
        // Rows between the board's lower edge and the grass fringe, across the trunk.
        for (int y = 684; y < 690; ++y) {
            for (int x = 205; x < 280; ++x) {
                const engine::Color4B p = target.pixel(x, y);
                not_green += !(p.g > p.r && p.g > p.b);
            }
        }
        EXPECT_EQ(not_green, 0);
    }
}

TEST_F(LevelFrameTest, LevelTenTimesOutAfter122Seconds) {
    open_probe(10);
    at(122 - 1.0 / 60);
    EXPECT_EQ(level()->popup(), nullptr);
    EXPECT_EQ(display(), "0:00");
    at(122);
    EXPECT_NE(level()->popup(), nullptr);
}

TEST_F(LevelFrameTest, WinAtTheLastSecondOpensOneSuccessPopup) {
    ProbeLevel* l = open_probe(1);
    at(119.5);
    EXPECT_EQ(display(), "0:02");
    l->solve();  // popup at 120.25 s
    at(120.1);
    EXPECT_EQ(level()->popup(), nullptr);
    at(121);
    ASSERT_NE(level()->popup(), nullptr);
    EXPECT_EQ(popups(), 1);
    EXPECT_EQ(level()->result_backdrop()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(level()->result_banner()->picture(), "Popup_done.png");
    EXPECT_EQ(level()->next_button()->picture(), "Setting_Next.png");
    at(130);
    EXPECT_EQ(popups(), 1);
    EXPECT_EQ(display(), "0:02");
}

// One result per attempt: once the time-out has shown the failure, a success that comes later
// (a ball still rolling, a last drop landing) stores nothing and opens nothing; and once a win is
// decided, the popup shows it even if the puzzle changes before the popup opens.
TEST_F(LevelFrameTest, ADecidedResultStands) {
    ProbeLevel* l = open_probe(6);
    at(120);
    engine::Layer* first = l->popup();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(l->result(), std::optional<bool>(false));
    at(121);
    game.audio().clear();
    l->solve();
    EXPECT_EQ(game.store().get_int("Level_7_open"), 0);
    at(125);
    EXPECT_EQ(l->popup(), first);
    EXPECT_EQ(popups(), 1);
    EXPECT_EQ(l->result_banner()->picture(), "Popup_fail.png");
    EXPECT_TRUE(effects_played().empty());  // no praise either

    l = open_probe(6);
    at(10);
    l->solve();
    l->set_solved(false);  // a piece taken off again in the gap before the popup
    at(11);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(game.store().get_int("Level_7_open"), 1);
    at(130);
    EXPECT_EQ(popups(), 1);
}

// The touch gate: the start lock keeps a touch from the puzzle, and with it that touch's moves
// and its end even once the lock is over; puzzle touches stop once the result is decided.
TEST_F(LevelFrameTest, TheTouchGateKeepsLockedAndDecidedTouchesFromThePuzzle) {
    Current_Level = 6;
    open_scene(LevelFrame::create_scene<ProbeLevel>(6, 3.0f));
    auto* l = find_type<ProbeLevel>(game);
    ASSERT_NE(l, nullptr);
    game.down(0, 500, 300);
    game.steps(1);
    at(3.1);  // the lock is over while the finger is still down
    game.move(0, 510, 300);
    game.steps(1);
    game.up(0, 510, 300);
    game.steps(1);
    EXPECT_EQ(l->touches, "");
    game.drag({{500, 300}, {520, 300}});
    EXPECT_EQ(l->touches, "bme");
    game.down(0, 500, 300);
    game.steps(1);
    l->solve();
    at(3.6);
    game.tap(500, 300);
    EXPECT_EQ(l->touches, "bmeb");  // neither the end of the touch under way nor a new one
}

// Levels whose praise runs on the lock sprite check the lock before the popup, so the popup's
// buttons wait for it; the others answer the popup first.
TEST_F(LevelFrameTest, TheStartLockHoldsThePopupOnlyWhereTheLevelSaysSo) {
    for (bool holds : {false, true}) {
        SCOPED_TRACE(holds ? "lock before popup" : "popup first");
        Current_Level = 6;
        open_scene(LevelFrame::create_scene<ProbeLevel>(6, 3.0f, holds));
        auto* l = find_type<ProbeLevel>(game);
        l->solve();
        at(1.3);
        ASSERT_NE(l->popup(), nullptr);
        tap_node(*l->next_button());
        game.advance(0.6);
        EXPECT_EQ(level() == l, holds);
    }
}

TEST_F(LevelFrameTest, PraiseAndUnlockFollowTheTable) {
    const struct {
        int level;
        std::uint64_t voice_seed;
    } rows[] = {{6, 1}, {12, 2}, {13, 3}, {19, 4}, {level_count(), 5}};
    for (const auto& row : rows) {
        SCOPED_TRACE("level " + std::to_string(row.level));
        const LevelInfo& info = *level_info(row.level);
        ProbeLevel* l = open_probe(row.level);
        at(30);
        engine::seed_platform_random(row.voice_seed);
        const auto voice = engine::PlatformRandom(row.voice_seed).next_u32() % 5 + 1;
        const std::string praise = "Appri_vocal_" + std::to_string(voice) + ".mp3";
        game.audio().clear();
        l->solve();
        EXPECT_FALSE(l->touch_enabled());
        const std::string shown = display();
        if (!info.unlock_key.empty()) {
            EXPECT_EQ(game.store().get_int(info.unlock_key), 1);
            EXPECT_FALSE(game.store().dirty());
        }
        at(30.48);
        EXPECT_EQ(plays_of(praise), 0);
        at(30.52);
        EXPECT_EQ(plays_of(praise), 1);
        at(30.74);
        EXPECT_EQ(level()->popup(), nullptr);
        at(30.76);
        ASSERT_NE(level()->popup(), nullptr);
        EXPECT_EQ(level()->result_backdrop()->opacity(), LevelFrame::kMarked);
        at(35);
        EXPECT_EQ(display(), shown);
    }
    // Level 12 unlocks 13, which its Next opens; the last level unlocks nothing.
    EXPECT_EQ(game.store().get_int("Level_13_open"), 1);
    EXPECT_FALSE(game.store().has(settings_keys::level_open(level_count() + 1)));
}

TEST_F(LevelFrameTest, HomeOnASuccessPopupKeepsTheUnlock) {
    set_layout_seed_override(7);
    open_level(1);
    auto solver = autoplay::make_solver_for(1);
    ASSERT_TRUE(play(*solver));
    game.advance(0.6);
    ASSERT_NE(level()->popup(), nullptr);
    ASSERT_EQ(level()->result_backdrop()->opacity(), LevelFrame::kMarked);
    game.audio().clear();
    tap_node(*level()->home_button());
    EXPECT_EQ(plays_of("tap button.mp3"), 1);
    EXPECT_EQ(level()->home_button()->opacity(), LevelFrame::kMarked);
    EXPECT_FALSE(level()->touch_enabled());
    game.advance(0.5);
    EXPECT_NE(find_type<Main_Screen>(game), nullptr);
    EXPECT_EQ(Current_Level, 1);
    EXPECT_EQ(game.store().get_int("Level_2_open"), 1);
    game.restart_process();
    EXPECT_EQ(game.store().get_int("Level_2_open"), 1);
}

TEST_F(LevelFrameTest, PopupTouchesOffTheButtonsDoNothing) {
    open_level(1);
    at(121);
    LevelFrame* l = level();
    ASSERT_NE(l->popup(), nullptr);
    const engine::Rect home = l->home_button()->bounding_box();
    const engine::Rect next = l->next_button()->bounding_box();
    // Points of the popup layer: the banner, the gap between the buttons, just outside each
    // button, the backdrop's corner, and an object lying under the popup.
    const engine::Vec2 misses[] = {
        {512, 484},
        {(home.max_x() + next.min_x()) / 2, 384},
        {home.min_x() - 2, home.mid_y()},
        {next.max_x() + 2, next.mid_y()},
        {next.mid_x(), next.max_y() + 2},
        {30, 30},
        {495, 321},
    };
    game.audio().clear();
    for (const engine::Vec2& p : misses) {
        tap_in_layer(p);
        game.advance(1.0);
        EXPECT_EQ(level(), l) << "tap at " << p.x << ", " << p.y;
        EXPECT_TRUE(l->touch_enabled());
    }
    EXPECT_TRUE(effects_played().empty());
    EXPECT_EQ(l->home_button()->opacity(), 255);
    EXPECT_EQ(find_type<level_1>(game)->found_count(), 0);

    // Just inside Home's corner counts.
    tap_in_layer({home.min_x() + 2, home.min_y() + 2});
    game.advance(0.5);
    EXPECT_NE(find_type<Main_Screen>(game), nullptr);
}

TEST_F(LevelFrameTest, NextOpensTheTableLevelWithItsNumber) {
    open_probe(6)->solve();
    at(1.3);
    tap_node(*level()->next_button());
    game.advance(0.5);
    LevelFrame* next = level();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->level_number(), 7);
    EXPECT_NE(dynamic_cast<level_7*>(next), nullptr);
    EXPECT_EQ(Current_Level, 7);
}

TEST_F(LevelFrameTest, OneButtonPopupLeadsToTheLevelSelectAfterAWin) {
    ProbeLevel* l = open_probe(level_count());
    at(120);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->home_button(), nullptr);
    EXPECT_EQ(l->next_button()->picture(), "SS_restart.png");
    EXPECT_EQ(l->next_button()->position(), engine::Vec2(512, 384));
    EXPECT_EQ(l->popup()->children().size(), 3u);

    l = open_probe(level_count());
    l->solve();
    at(1.3);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->next_button()->picture(), "setting_2.png");
    EXPECT_FLOAT_EQ(l->next_button()->scale_x(), 1.3f);
    tap_node(*l->next_button());
    game.advance(0.5);
    EXPECT_NE(find_type<Level_Screen>(game), nullptr);
}

}  // namespace
