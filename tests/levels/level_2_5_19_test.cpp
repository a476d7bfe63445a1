// Levels 2, 5 and 19, the memory pairs: the board, the start lock, a pair, a mismatch and what
// may be tapped while its boxes close, the win with the popup's buttons during the praise, level
// 19's rate popup, and a solver that only knows what it has seen.

#include "game/levels/level_2_5_19.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/services/random.h"
#include "game/effects/helper_class.h"
#include "game/state/globals.h"
#include "tests/levels/level_support.h"

namespace {

struct MemoryRow {
    int level;
    int animals;
    const char* card_prefix;
    const char* instruction;
    const char* unlock_key;
    bool even_scaling;
    bool popup_waits_for_praise;
    bool asks_for_ad;
};

// clang-format off
const MemoryRow kRows[] = {
    {2,  4,  "Phase_2_animal_",  "Vocal_level_2.mp3",  "Level_3_open",  false, false, false},
    {5,  6,  "Phase_5_animal_",  "Vocal_level_5.mp3",  "Level_6_open",  false, true,  false},
    {19, 12, "Phase_19_animal_", "Vocal_level_19.mp3", "Level_20_open", true,  true,  true},
};
// clang-format on

void PrintTo(const MemoryRow& row, std::ostream* os) {
    *os << "level " << row.level;
}

class MemoryTest : public test::LevelTest, public ::testing::WithParamInterface<MemoryRow> {
  protected:
    void TearDown() override {
        isReviewRunning = false;
        LevelTest::TearDown();
    }

    level_2* open(long seed) {
        set_layout_seed_override(seed);
        open_level(GetParam().level);
        return board();
    }
    level_2* board() { return test::find_type<level_2>(game); }

    /// Opens a level and waits out its start lock.
    level_2* open_and_wait(long seed) {
        level_2* l = open(seed);
        at(level_2::kStartLock + 0.05);
        return l;
    }
    /// Taps card n; afterwards the clock stands one step after the tap arrived.
    void tap_card(int n) { tap_node(*board()->card(n)); }
    /// Taps card n and waits until touch is back.
    void open_card(int n) {
        tap_card(n);
        game.advance(level_2::kTapPause + 0.02);
    }
    /// Two cards of different animals, and a card with the same animal as the first.
    int mate_of(int n) {
        for (int m = 1; m <= level_2::kCards; ++m) {
            if (m != n && board()->animal_of(m) == board()->animal_of(n)) return m;
        }
        return 0;
    }
    int other_than(int n) { return n % level_2::kCards + 1; }

    /// Opens all twelve pairs, each animal's cards paired from both ends of its list (so that
    /// not only neighbours meet); returns the time of the winning tap.
    double win() {
        level_2* l = board();
        std::map<int, std::vector<int>> by_animal;
        for (int n = 1; n <= level_2::kCards; ++n) by_animal[l->animal_of(n)].push_back(n);
        double won_at = 0;
        for (auto& [animal, cards] : by_animal) {
            for (std::size_t i = 0; i < cards.size() / 2; ++i) {
                open_card(cards[i]);
                tap_card(cards[cards.size() - 1 - i]);
                won_at = now() - 2.0 / 60;
                if (l->matched_pairs() < level_2::kPairs) game.advance(level_2::kTapPause + 0.02);
            }
        }
        return won_at;
    }
};

TEST_P(MemoryTest, BuildsTheBoard) {
    const MemoryRow& row = GetParam();
    const int ads_before = game.bridge().adRequestCounter();
    level_2* l = open(17);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->order(), test::shuffled_from(17, 24));
    EXPECT_EQ(l->effects()->local_z_order(), 10002);
    ASSERT_NE(l->effects()->hint_hand(), nullptr);
    EXPECT_FALSE(l->effects()->hint_hand()->is_visible());
    EXPECT_EQ(l->board()->picture(), "Phase_2_frame.png");
    EXPECT_EQ(l->board()->position(), engine::Vec2(512, 324));
    EXPECT_FLOAT_EQ(l->board()->scale_y(), 1.1f);

    std::map<int, int> cards_per_animal;
    const engine::Size pitch{130, 140};
    for (int n = 1; n <= level_2::kCards; ++n) {
        engine::Sprite* card = l->card(n);
        engine::Sprite* cover = l->cover(n);
        const int animal = (n - 1) % row.animals + 1;
        EXPECT_EQ(card->picture(), row.card_prefix + std::to_string(animal) + ".png");
        EXPECT_EQ(card->tag(), animal);
        EXPECT_EQ(card->opacity(), 255);
        ++cards_per_animal[animal];
        EXPECT_EQ(cover->picture(), "Phase_2_frame_box.png");
        const engine::Vec2 place =
            level_2::kPlaces.at(static_cast<std::size_t>(l->order()[n - 1] - 1));
        EXPECT_EQ(card->position(), place);
        EXPECT_EQ(cover->position(), place);
        // The box is drawn over its card and hides it; neighbours keep apart.
        EXPECT_EQ(card->local_z_order(), 5);
        EXPECT_EQ(cover->local_z_order(), 5);
        EXPECT_LT(card->order_of_arrival(), cover->order_of_arrival());
        EXPECT_EQ(card->content_size(), cover->content_size());
        EXPECT_LT(card->content_size().width, pitch.width);
        EXPECT_LT(card->content_size().height, pitch.height);
    }
    EXPECT_EQ(cards_per_animal.size(), static_cast<std::size_t>(row.animals));
    for (const auto& [animal, count] : cards_per_animal) EXPECT_EQ(count, 24 / row.animals);

    // Level 19 scales evenly where the others squeeze the width.
    const float layer_y = row.even_scaling ? 0.85f : 1.0f;
    const float strips_y = row.even_scaling ? 1.25f : 1.0f;
    EXPECT_FLOAT_EQ(l->scale_x(), 0.85f);
    EXPECT_FLOAT_EQ(l->scale_y(), layer_y);
    for (engine::Sprite* strip : {l->common_background(), l->ground_strip()}) {
        EXPECT_FLOAT_EQ(strip->scale_x(), 1.25f);
        EXPECT_FLOAT_EQ(strip->scale_y(), strips_y);
    }
    // Level 19 asks for a full-screen ad 0.7 s after it is built.
    at(0.68);
    EXPECT_EQ(game.bridge().adRequestCounter(), ads_before);
    at(0.72);
    EXPECT_EQ(game.bridge().adRequestCounter(), ads_before + (row.asks_for_ad ? 1 : 0));
    at(1.1);
    EXPECT_EQ(plays_of(row.instruction), 1);
}

TEST_P(MemoryTest, BoxesStayShutForThreeSeconds) {
    level_2* l = open(3);
    for (double t : {0.5, 1.5, 2.7}) {
        at(t);
        tap_card(1);
        EXPECT_EQ(l->card(1)->opacity(), 255) << t << " s";
    }
    game.advance(0.25);
    EXPECT_EQ(plays_of("tap button.mp3"), 0);
    EXPECT_FLOAT_EQ(l->cover(1)->scale_x(), 1.0f);
    at(3.05);
    tap_card(1);
    EXPECT_EQ(l->card(1)->opacity(), level_2::kOpen);
    EXPECT_EQ(plays_of("tap button.mp3"), 1);
}

TEST_P(MemoryTest, AnOpenCardCannotBeChosenAgainAndAPairStaysOpen) {
    level_2* l = open_and_wait(4);
    const int first = 7;
    const int mate = mate_of(first);
    tap_card(first);
    EXPECT_EQ(l->selection_counter(), 2);
    EXPECT_EQ(l->first_selected(), first);
    EXPECT_FALSE(l->touch_enabled());
    game.advance(0.25);
    EXPECT_FLOAT_EQ(l->cover(first)->scale_x(), 0.0f);
    EXPECT_FALSE(l->touch_enabled());
    game.advance(0.05);
    EXPECT_TRUE(l->touch_enabled());

    // The open first card is no second card for its own turn.
    game.audio().clear();
    open_card(first);
    EXPECT_EQ(l->selection_counter(), 2);
    EXPECT_EQ(plays_of("tap button.mp3"), 0);

    tap_card(mate);
    EXPECT_EQ(l->second_selected(), mate);
    EXPECT_EQ(l->selection_counter(), 1);
    EXPECT_EQ(l->matched_pairs(), 1);
    game.advance(level_2::kBurstDelay);
    EXPECT_EQ(l->effects()->star_burst()->position(), l->card(mate)->position());
    EXPECT_EQ(l->effects()->star_burst_two()->position(), l->card(first)->position());
    EXPECT_EQ(plays_of("tap button.mp3"), 1);
    game.advance(2);
    for (int n : {first, mate}) {
        EXPECT_EQ(l->card(n)->opacity(), level_2::kOpen);
        EXPECT_FLOAT_EQ(l->cover(n)->scale_x(), 0.0f);
    }
    // A found pair stays found.
    open_card(mate);
    EXPECT_EQ(l->selection_counter(), 1);
    EXPECT_EQ(l->matched_pairs(), 1);
}

TEST_P(MemoryTest, AMismatchSilencesEverythingAndClosesBothBoxesLater) {
    const MemoryRow& row = GetParam();
    level_2* l = open_and_wait(5);
    const int a = 1;
    const int b = other_than(a);
    ASSERT_NE(l->animal_of(a), l->animal_of(b));
    // The instruction started at 1 s and is still being spoken.
    engine::EffectId instruction = 0;
    for (const auto& p : effects_played()) {
        if (p.file == row.instruction) instruction = p.id;
    }
    ASSERT_TRUE(game.audio().is_effect_playing(instruction));

    open_card(a);
    tap_card(b);
    const double judged = now() - 2.0 / 60;
    EXPECT_FALSE(game.audio().is_effect_playing(instruction));
    EXPECT_EQ(l->card(a)->opacity(), 255);
    EXPECT_EQ(l->card(b)->opacity(), 255);
    EXPECT_EQ(l->selection_counter(), 1);
    EXPECT_EQ(l->matched_pairs(), 0);
    at(judged + 0.23);
    EXPECT_EQ(effects_played().back().file, "tap button.mp3");
    at(judged + 0.27);
    const std::string wrong = effects_played().back().file;
    EXPECT_TRUE(wrong == "Appri_Wrong_vocal_1.mp3" || wrong == "Appri_Wrong_vocal_2.mp3") << wrong;
    // Both animals show for half a second, then the boxes come back.
    at(judged + 0.48);
    EXPECT_FLOAT_EQ(l->cover(a)->scale_x(), 0.0f);
    EXPECT_FLOAT_EQ(l->cover(b)->scale_x(), 0.0f);
    at(judged + 0.77);
    EXPECT_FLOAT_EQ(l->cover(a)->scale_x(), 1.0f);
    EXPECT_FLOAT_EQ(l->cover(b)->scale_x(), 1.0f);
}

TEST_P(MemoryTest, AMismatchedCardTappedBeforeItsBoxClosesStartsANewTurn) {
    level_2* l = open_and_wait(6);
    const int a = 2;
    const int b = other_than(a);
    open_card(a);
    tap_card(b);
    const double judged = now() - 2.0 / 60;
    at(judged + 0.33);  // touch is back, both boxes are still open
    ASSERT_TRUE(l->touch_enabled());
    ASSERT_FLOAT_EQ(l->cover(b)->scale_x(), 0.0f);
    tap_card(b);
    EXPECT_EQ(l->selection_counter(), 2);
    EXPECT_EQ(l->first_selected(), b);
    EXPECT_EQ(l->card(b)->opacity(), level_2::kOpen);
    at(judged + 1.5);
    EXPECT_FLOAT_EQ(l->cover(b)->scale_x(), 0.0f);  // its close was cancelled
    EXPECT_FLOAT_EQ(l->cover(a)->scale_x(), 1.0f);

    // The new turn goes on from there.
    tap_card(mate_of(b));
    EXPECT_EQ(l->matched_pairs(), 1);
    EXPECT_EQ(l->selection_counter(), 1);
}

// Two fingers landing on two boxes in the same moment (a palm, two hands): one box opens, the
// other finger is not a second card of the turn, and the turn goes on by the next tap.
TEST_P(MemoryTest, TwoBoxesTouchedAtOnceOpenOneAndTheTurnGoesOn) {
    level_2* l = open_and_wait(6);
    const int a = 3;
    const int b = mate_of(a);
    const engine::Vec2 pa = test::Harness::screen_centre(*l->card(a));
    const engine::Vec2 pb = test::Harness::screen_centre(*l->card(b));
    game.down(0, pa.x, pa.y);
    game.down(1, pb.x, pb.y);
    game.steps(1);
    game.up(0, pa.x, pa.y);
    game.up(1, pb.x, pb.y);
    game.steps(1);
    const int opened = (l->card(a)->opacity() == level_2::kOpen) +
                       (l->card(b)->opacity() == level_2::kOpen);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(l->selection_counter(), 2);
    EXPECT_EQ(l->matched_pairs(), 0);
    game.advance(level_2::kTapPause + 0.02);
    tap_card(l->first_selected() == a ? b : a);
    EXPECT_EQ(l->matched_pairs(), 1);
    EXPECT_EQ(l->selection_counter(), 1);
}

TEST_P(MemoryTest, TheTwelfthPairWinsAndThePopupButtonsWaitForThePraiseWhereTheLevelSaysSo) {
    const MemoryRow& row = GetParam();
    level_2* l = open_and_wait(8);
    const std::string shown_before = l->time_label()->string();
    const double won_at = win();
    EXPECT_EQ(l->matched_pairs(), 12);
    EXPECT_EQ(game.store().get_int(row.unlock_key), 1);
    EXPECT_FALSE(l->touch_enabled());
    ASSERT_NE(l->effects()->full_burst(), nullptr);

    at(won_at + level_2::kPraiseDelay - 0.02);
    EXPECT_EQ(effects_played().back().file.rfind("Appri_vocal_", 0), std::string::npos);
    at(won_at + level_2::kPraiseDelay + 0.02);
    EXPECT_EQ(effects_played().back().file.rfind("Appri_vocal_", 0), 0u);
    at(won_at + 1.98);
    EXPECT_EQ(l->popup(), nullptr);
    at(won_at + 2.02);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    const std::string shown = l->time_label()->string();
    EXPECT_NE(shown, shown_before);

    // Half a second after the popup opened touch is back; the praise still runs on the
    // background until 3 s after the win.
    at(won_at + 2.6);
    ASSERT_TRUE(l->touch_enabled());
    tap_node(*l->home_button());
    EXPECT_EQ(l->home_button()->opacity() == LevelFrame::kMarked, !row.popup_waits_for_praise);
    at(won_at + 3.05);
    tap_node(*l->home_button());
    EXPECT_EQ(l->home_button()->opacity(), LevelFrame::kMarked);
    EXPECT_EQ(l->time_label()->string(), shown);  // the countdown stopped at the win
}

TEST_P(MemoryTest, TheSolverOnlyKnowsWhatItHasSeen) {
    // Two boards alike but for the hidden animals of two places P and Q. Until the solver first
    // opens P or Q the screens are the same, so a player that only knows what it has seen taps
    // the same boxes on both, up to and including that first opening. P holds the mate of the
    // first card in reading order, which a peeking player would go for early.
    auto taps_on = [&](bool swapped, std::vector<engine::Vec2>& taps) {
        level_2* l = open(21);
        engine::seed_platform_random(21);
        auto by_place = [&](engine::Vec2 at) {
            for (int n = 1; n <= level_2::kCards; ++n) {
                if (l->card(n)->position() == at) return n;
            }
            return 0;
        };
        const int top_left = by_place(level_2::kPlaces[0]);
        const int p = mate_of(top_left);
        int q = 0;
        for (int n = 1; n <= level_2::kCards && !q; ++n) {
            if (l->animal_of(n) != l->animal_of(p) && n != top_left) q = n;
        }
        const engine::Vec2 p_at = autoplay::screen_centre(*l->card(p));
        const engine::Vec2 q_at = autoplay::screen_centre(*l->card(q));
        if (swapped) {
            engine::Sprite* cp = l->card(p);
            engine::Sprite* cq = l->card(q);
            const engine::Vec2 at = cp->position();
            cp->set_position(cq->position());
            cq->set_position(at);
            l->cover(p)->set_position(cp->position());
            l->cover(q)->set_position(cq->position());
        }
        auto solver = autoplay::make_solver_for(GetParam().level);
        const auto last = game.step_count() + 60 * 60;
        while (game.step_count() < last && !solver->done(*game.scene())) {
            for (const auto& e : solver->next(*game.scene(), game.step_count())) {
                if (e.type == engine::InputEvent::Type::touch &&
                    e.phase == engine::TouchPhase::began) {
                    taps.push_back(e.location);
                }
                game.director().dispatcher().queue(e);
            }
            game.steps(1);
        }
        EXPECT_TRUE(solver->done(*game.scene()));
        return std::pair{p_at, q_at};
    };
    std::vector<engine::Vec2> plain, swapped;
    const auto [p_at, q_at] = taps_on(false, plain);
    taps_on(true, swapped);
    const auto first_at_p_or_q = std::find_if(
        plain.begin(), plain.end(), [&](engine::Vec2 t) { return t == p_at || t == q_at; });
    ASSERT_NE(first_at_p_or_q, plain.end());
    const auto same = static_cast<std::size_t>(first_at_p_or_q - plain.begin()) + 1;
    ASSERT_GE(swapped.size(), same);
    EXPECT_TRUE(
        std::equal(plain.begin(), plain.begin() + static_cast<long>(same), swapped.begin()));
}

TEST_P(MemoryTest, AFreshSolverFinishesABoardLeftWithAPairFoundAndATurnHalfOpen) {
    // A child found a pair and opened one more card, of the same animal where the board has
    // that animal twice over; the solver comes in only now and must read both off the screen.
    level_2* l = open_and_wait(9);
    const int first = 1;
    const int mate = mate_of(first);
    open_card(first);
    open_card(mate);
    int third = 0;
    for (int n = 1; n <= level_2::kCards && !third; ++n) {
        if (n != first && n != mate && l->animal_of(n) == l->animal_of(first)) third = n;
    }
    for (int n = 1; n <= level_2::kCards && !third; ++n) {
        if (n != first && n != mate) third = n;
    }
    open_card(third);
    ASSERT_EQ(l->matched_pairs(), 1);
    ASSERT_EQ(l->selection_counter(), 2);

    auto solver = autoplay::make_solver_for(GetParam().level);
    const auto last = game.step_count() + 60 * 60;
    while (game.step_count() < last && !solver->done(*game.scene())) {
        for (const auto& e : solver->next(*game.scene(), game.step_count())) {
            game.director().dispatcher().queue(e);
        }
        game.steps(1);
    }
    EXPECT_TRUE(solver->done(*game.scene()));
    EXPECT_EQ(l->matched_pairs(), level_2::kPairs);
}

INSTANTIATE_TEST_SUITE_P(Levels, MemoryTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<MemoryRow>& info) {
                             return "Level" + std::to_string(info.param.level);
                         });

class Level19Test : public test::LevelTest {
  protected:
    void TearDown() override {
        isReviewRunning = false;
        LevelTest::TearDown();
    }
};

}  // namespace
