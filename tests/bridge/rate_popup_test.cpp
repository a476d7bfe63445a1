// The rate popup: its build, star picking, the contact, rate and close buttons and the links.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "engine/services/settings_store.h"
#include "game/bridge/comman_bridge.h"
#include "game/bridge/rate_popup.h"
#include "game/bridge/parental_gate.h"
#include "game/state/globals.h"
#include "support/game_harness.h"
#include "support/gate_support.h"

namespace {

// Covers the popup from its first layout to the moment a link or the close button ends it. A pick
// lights stars and decides whether the contact or the rate button is shown; both sit in one place,
// and a tap there brings up the parents' gate. Solving the gate tries the mail link first and the
// store page if the mail is refused. An accepted link stores isReviewCancle as 1 and removes the
// popup, while a refused one leaves it standing.
const std::string kStore = build_settings::kStorePage;
// Worked out during static initialisation, before any fixture exists, so reviewMailLink() has to
// work without a running game.
const std::string kMail = CommanBridge::reviewMailLink();

class RatePopupTest : public test::GameTest {
protected:
    // Also called by hand inside the table tests to give each case a new scene and popup. It
    // therefore has to reset whatever an earlier case stored.
    void SetUp() override {
        screenSize = {1024, 768};
        game.store().set_int("isReviewCancle", 0);
        game.store().flush();
        game.run(engine::Scene::create());
        game.bridge().showReviewPopUp();
        popup = dynamic_cast<RatePopup*>(game.scene()->child_by_name("RatePopup"));
        ASSERT_NE(popup, nullptr);
    }

    void tap(engine::Node* node) {
        const engine::Vec2 at = test::Harness::screen_centre(*node);
        game.tap(at.x, at.y);
    }
    void pick(int stars) { tap(popup->starButton(stars)); }
    // Adds the visibility flags as 0 or 1, so it tells how many stars are lit but not which ones.
    int lit_stars() {
        int n = 0;
        for (int i = 1; i <= 5; ++i) n += popup->litStar(i)->is_visible();
        return n;
    }
    // Looks the popup up by name in the scene instead of using the popup pointer, which must not
    // be followed once the popup has been removed.
    bool up() { return game.scene()->child_by_name("RatePopup") != nullptr; }
    // Opens the store file a second time, so it sees what was really written and not what the game
    // holds in memory. The default of -1 keeps a missing key apart from a stored 0.
    int stored_review_cancle() {
        engine::SettingsStore reader;
        EXPECT_TRUE(reader.open(game.store_path()));
        return reader.get_int("isReviewCancle", -1);
    }
    // Counts since the sound list was last cleared, which is why the link test clears it for each
    // case.
    int tap_sounds() {
        int n = 0;
        for (const auto& p : game.audio().plays()) n += p.file == "tap button.mp3";
        return n;
    }

    // Not owned here; each SetUp points it at the new popup.
    RatePopup* popup = nullptr;
};

TEST_F(RatePopupTest, BuildsItsMembersInPlace) {
    EXPECT_TRUE(isReviewRunning);
    EXPECT_EQ(popup->backgroundItem()->normal_image()->picture(), "RP_BG.png");
    EXPECT_EQ(popup->backgroundItem()->selected_image()->picture(), "RP_BG.png");
    EXPECT_EQ(popup->backgroundItem()->normal_image()->opacity(), 150);
    EXPECT_EQ(popup->backgroundItem()->selected_image()->opacity(), 150);
    EXPECT_EQ(popup->backgroundItem()->position(), engine::Vec2(512, 384));
    EXPECT_EQ(popup->panel()->picture(), "RP_Back_Panel.png");
    EXPECT_EQ(popup->panel()->parent(), popup->backgroundItem());
    const engine::Size panel = popup->panel()->content_size();
    EXPECT_EQ(popup->title()->picture(), "RP_Rate_Us.png");
    EXPECT_EQ(popup->title()->position(), engine::Vec2(panel.width * 0.5f, panel.height * 0.83f));
    EXPECT_EQ(popup->closeButton()->picture(), "Rate_Close_Button.png");
    EXPECT_EQ(popup->closeButton()->position(), engine::Vec2(537, 368));
    // The stars stand 99 apart, from 93 to 93 + 4 * 99 = 489.
    const float star_x[] = {93, 192, 291, 390, 489};
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(popup->starButton(n)->tag(), 100 + n);
        EXPECT_EQ(popup->starButton(n)->normal_image()->picture(), "RP_Star_Off.png");
        EXPECT_EQ(popup->starButton(n)->position(),
                  engine::Vec2(star_x[n - 1], panel.height * 0.55f));
        EXPECT_EQ(popup->litStar(n)->picture(), "RP_Star_On.png");
        EXPECT_EQ(popup->litStar(n)->parent(), popup->starButton(n));
        EXPECT_FALSE(popup->litStar(n)->is_visible());
    }
    // Both buttons start at scale 0 on the very same spot. The first pick grows one of them, and
    // later picks can swap them.
    for (engine::MenuItemImage* button : {popup->contactButton(), popup->rateButton()}) {
        EXPECT_FLOAT_EQ(button->scale_x(), 0.0f);
        EXPECT_FLOAT_EQ(button->scale_y(), 0.0f);
        EXPECT_EQ(button->position(), engine::Vec2(panel.width * 0.5f, panel.height * 0.25f));
    }
    EXPECT_EQ(popup->contactButton()->tag(), 201);
    EXPECT_EQ(popup->contactButton()->normal_image()->picture(), "RP_Contect.png");
    EXPECT_EQ(popup->rateButton()->tag(), 202);
    EXPECT_EQ(popup->rateButton()->normal_image()->picture(), "RP_Rate.png");
    EXPECT_EQ(popup->chosenStars(), 0);
}

TEST_F(RatePopupTest, TheLastPickDecidesTheLitStarsAndWhichButtonShows) {
    struct Case {
        std::vector<int> picks;
        int lit;
        bool rate_shown;
    };
    // Four stars or more show the rate button, fewer the contact button. The sequences go up and
    // down across that limit, so 5 then 2 must put stars out and swap the button back.
    const Case cases[] = {
        {{3}, 3, false}, {{3, 5}, 5, true}, {{5, 2}, 2, false},
        {{4}, 4, true},  {{1, 4, 1}, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "last pick " << c.picks.back());
        SetUp();
        for (int n : c.picks) pick(n);
        EXPECT_EQ(popup->chosenStars(), c.picks.back());
        EXPECT_EQ(lit_stars(), c.lit);
        for (int i = 1; i <= c.lit; ++i) EXPECT_TRUE(popup->litStar(i)->is_visible()) << i;
        EXPECT_FLOAT_EQ(popup->rateButton()->scale(), c.rate_shown ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(popup->contactButton()->scale(), c.rate_shown ? 0.0f : 1.0f);
        EXPECT_EQ(tap_sounds(), 0) << "stars make no sound";
        EXPECT_TRUE(game.opened_urls().empty());
    }
}

TEST_F(RatePopupTest, PickingTheChosenStarAgainDoesNothing) {
    pick(2);
    // Putting out star 1 by hand leaves a mark: had the second pick of 2 redrawn the stars, it
    // would be lit again. The pick of 3 that follows does redraw them, so all three are lit.
    popup->litStar(1)->set_visible(false);
    pick(2);
    EXPECT_FALSE(popup->litStar(1)->is_visible());
    pick(3);
    EXPECT_EQ(lit_stars(), 3);
}

TEST_F(RatePopupTest, ButtonsOpenTheirLinksOnlyThroughTheGateAndOnlyAnOpenedLinkEndsThePopup) {
    auto accept_mail = [](const std::string& url) { return url.rfind("mailto:", 0) == 0; };
    auto accept_store = [](const std::string& url) { return url == kStore; };
    auto accept_none = [](const std::string&) { return false; };
    auto accept_all = [](const std::string&) { return true; };
    struct Case {
        const char* what;
        int stars;
        bool close_button;
        bool grown_up;  // the gate is solved, else guessed wrong
        std::function<bool(const std::string&)> accepts;
        // Every address tried, in order, including those the acceptor refuses.
        std::vector<std::string> urls;
        bool closes;
        int stored;
    };
    // All cases but the last tap the shared button place. There the contact button answers first
    // even at scale 0, which is why five stars still lead to the mail link.
    const Case cases[] = {
        {"contact, mail opens", 2, false, true, accept_mail, {kMail}, true, 1},
        {"contact, mail refused, store opens", 1, false, true, accept_store, {kMail, kStore}, true,
         1},
        {"contact, nothing opens", 3, false, true, accept_none, {kMail, kStore}, false, 0},
        {"five stars: the shared place still answers as contact", 5, false, true, accept_all,
         {kMail}, true, 1},
        {"no stars yet: the shrunk contact button answers", 0, false, true, accept_all, {kMail},
         true, 1},
        {"a child's guess at the gate opens nothing", 2, false, false, accept_all, {}, false, 0},
        {"five stars, a child's guess", 5, false, false, accept_all, {}, false, 0},
        {"close", 4, true, true, accept_all, {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        game.store().set_int("isReviewCancle", 0);
        game.store().flush();
        game.audio().clear();
        game.set_url_acceptor(c.accepts);
        // The list of addresses keeps growing over the cases, so each one compares only what was
        // added after this point.
        const std::size_t urls_before = game.opened_urls().size();
        if (c.stars > 0) pick(c.stars);
        // The cast gives both branches one pointer type, which the conditional needs.
        tap(c.close_button ? static_cast<engine::Node*>(popup->closeButton())
                           : popup->contactButton());
        // The sound belongs to the tap itself, so it is heard once whether or not the gate is
        // solved later.
        EXPECT_EQ(tap_sounds(), 1);
        EXPECT_EQ(game.opened_urls().size(), urls_before) << "nothing opens before the gate";
        EXPECT_EQ(ParentalGate::current() != nullptr, !c.close_button);
        if (!c.close_button) {
            if (c.grown_up) {
                test::solve_gate(game);
            } else {
                test::guess_gate_wrong(game);
            }
            EXPECT_EQ(ParentalGate::current(), nullptr);
        }

        // One copy is kept so that both iterators below belong to the same vector.
        const auto all = game.opened_urls();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(urls_before), all.end()),
                  c.urls);
        EXPECT_EQ(up(), !c.closes);
        // Closing by the button leaves 0 stored, just as a refused link does; only an opened link
        // writes 1.
        EXPECT_EQ(stored_review_cancle(), c.stored);
        // The popup leaves the scene at once, but the running flag is checked only after this
        // wait.
        game.advance(0.4);
        EXPECT_EQ(isReviewRunning, !c.closes);
    }
}

TEST_F(RatePopupTest, AButtonStillSquashingIgnoresTapsAndPassesThemOn) {
    tap(popup->contactButton());  // contact: the gate for the mail
    ASSERT_NE(ParentalGate::current(), nullptr);
    game.back();                  // the back key closes the gate: nothing opens
    EXPECT_EQ(ParentalGate::current(), nullptr);
    // The contact button is still moving from the first tap and lets this one through to the rate
    // button beneath it, which opens a gate of its own.
    tap(popup->contactButton());  // contact busy: the rate button's turn
    ASSERT_NE(ParentalGate::current(), nullptr);
    game.back();
    tap(popup->contactButton());  // both busy: nothing
    EXPECT_EQ(ParentalGate::current(), nullptr);
    EXPECT_TRUE(game.opened_urls().empty());
    EXPECT_GT(popup->contactButton()->number_of_running_actions(), 0u);
    EXPECT_GT(popup->rateButton()->number_of_running_actions(), 0u);

    // Outlasts the squash, which takes three moves of 0.2 seconds, so the contact button answers
    // again.
    game.advance(0.7);
    game.refuse_all_urls();
    tap(popup->contactButton());
    test::solve_gate(game);
    // With everything refused both links are tried in turn, and the popup stays up with nothing
    // stored.
    EXPECT_EQ(game.opened_urls(), (std::vector<std::string>{kMail, kStore}));
    EXPECT_TRUE(up());
    EXPECT_EQ(stored_review_cancle(), 0);
}

TEST_F(RatePopupTest, JellyEffectSquashesEachWayThenSettles) {
    engine::Node* close = popup->closeButton();
    popup->jellyEffect(close);
    // Each wait covers one move: first the width goes to 0.9, then the width returns while the
    // height goes to 0.9, and last the height returns.
    game.advance(0.2);
    EXPECT_NEAR(close->scale_x(), 0.9f, 1e-4);
    EXPECT_NEAR(close->scale_y(), 1.0f, 1e-4);
    game.advance(0.2);
    EXPECT_NEAR(close->scale_x(), 1.0f, 1e-4);
    EXPECT_NEAR(close->scale_y(), 0.9f, 1e-4);
    game.advance(0.2);
    EXPECT_NEAR(close->scale_x(), 1.0f, 1e-4);
    EXPECT_NEAR(close->scale_y(), 1.0f, 1e-4);
    // The effect must end by itself, since a button with an action still running ignores taps.
    EXPECT_EQ(close->number_of_running_actions(), 0u);
}

TEST_F(RatePopupTest, TapsOutsideEveryButtonDoNothing) {
    // Two points near opposite corners of the 1024 by 768 screen, away from the panel. A tap there
    // must not close the popup.
    game.tap(20, 20);
    game.tap(1000, 740);
    EXPECT_TRUE(up());
    EXPECT_EQ(popup->chosenStars(), 0);
    EXPECT_EQ(tap_sounds(), 0);
    EXPECT_TRUE(game.opened_urls().empty());
}

}  // namespace
