// Levels 1 and 7, the silhouette search: the scene, a find, the pause after it, overlapping
// objects, the shuffled order, the sixteenth find, and the solver.

#include "game/levels/level_1_7.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "game/effects/helper_class.h"
#include "game/state/settings_keys.h"
#include "tests/levels/level_support.h"

namespace {

// Runs one set of checks on two levels of the silhouette search, with everything that differs
// between them held in a table row that googletest hands to each test. A test pins the layout
// seed, opens the level, reads from it which object is asked for, taps that object or another, and
// then looks at tags, counter, pictures and the log of played sounds. Time moves only when a test
// steps it, either to a given moment or by a given amount, so moments can be checked to within a
// few hundredths of a second. The sound log keeps growing until it is cleared, which is why tests
// empty it before counting.
struct SearchRow {
    int level;
    const char* background;
    const char* object_1;
    const char* shadow_prefix;
    engine::Vec2 object_1_at, object_8_at, object_16_at;
    float start_lock;
    float praise_delay;
    const char* instruction;
    const char* unlock_key;
    int overlap_a, overlap_b;  // two neighbouring objects, put over each other by one test
};

// clang-format off
const SearchRow kRows[] = {
    {1, "Phase_1_Background.png", "Phase_1_main_1.png", "Phase_1_shadow_", {495, 321}, {870, 672},
     {811, 331}, 2.0f, 0.5f, "Vocal_level_1.mp3", "Level_2_open", 2, 9},
    {7, "Phase_7_Background.png", "Phase_7_main_1.png", "Phase_7_shadow_", {324, 425}, {727, 412},
     {726, 627}, 2.5f, 0.2f, "Vocal_level_7.mp3", "Level_8_open", 3, 15},
};
// clang-format on

void PrintTo(const SearchRow& row, std::ostream* os) {
    *os << "level " << row.level;
}

// The number is not padded: for level 1, k = 3 gives "Phase_1_shadow_3.png".
std::string shadow(const SearchRow& row, int k) {
    return row.shadow_prefix + std::to_string(k) + ".png";
}

// Both rows are played by the same class, level_1, so the lookup below serves level 7 as well;
// whatever differs has to come from GetParam().
class SearchTest : public test::LevelTest, public ::testing::WithParamInterface<SearchRow> {
  protected:
    /// The running search level.
    level_1* search() { return test::find_type<level_1>(game); }
    /// Taps the object asked for now and waits out the pause after the find.
    void find_asked() {
        // The level is looked up afresh and the object is chosen at the moment of the tap, so the
        // helper can be called in a loop. The pause must be waited out here, since touch is off
        // during it and the next tap would be lost.
        level_1* l = search();
        ASSERT_NE(l, nullptr);
        tap_node(*l->object(l->asked_for()));
        game.advance(level_1::kFindPause);
    }
    // The seed has to be set before the level is opened, because the order of the objects is drawn
    // from it while the level is built.
    level_1* open(long seed) {
        set_layout_seed_override(seed);
        open_level(GetParam().level);
        return search();
    }
};

TEST_P(SearchTest, BuildsTheScene) {
    const SearchRow& row = GetParam();
    level_1* l = open(5);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(Current_Level, row.level);
    EXPECT_EQ(l->common_background(), nullptr);
    EXPECT_FLOAT_EQ(l->scale_x(), 0.85f);
    EXPECT_FLOAT_EQ(l->background()->scale_x(), 1.0f);
    EXPECT_EQ(l->background()->picture(), row.background);
    EXPECT_EQ(l->background()->position(), engine::Vec2(512, 384));
    EXPECT_EQ(l->object(1)->picture(), row.object_1);
    EXPECT_EQ(l->object(1)->position(), row.object_1_at);
    EXPECT_EQ(l->object(8)->position(), row.object_8_at);
    EXPECT_EQ(l->object(16)->position(), row.object_16_at);
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(l->object(i)->tag(), i);
    // The silhouette shown at the start belongs to the first entry of the order, which is also the
    // first object asked for.
    EXPECT_EQ(l->silhouette()->picture(), shadow(row, l->order().front()));
    EXPECT_EQ(l->silhouette()->position(), engine::Vec2(-25, 67));
    EXPECT_EQ(l->counter_label()->string(), "0 / 16");
    EXPECT_EQ(l->counter_label()->position(), engine::Vec2(-21, 176));
    EXPECT_EQ(l->counter_label()->local_z_order(), 100);
    EXPECT_EQ(l->counter_label()->text_color(), (engine::Color4B{255, 255, 255, 255}));
    EXPECT_NE(l->counter_label()->font_path().find("comicbd.ttf"), std::string::npos);
    ASSERT_NE(l->effects()->hint_hand(), nullptr);
    // Each level publishes its effects helper through a global of its own; it must be the very
    // object the level itself holds.
    EXPECT_EQ(row.level == 1 ? help_level_1 : help_level_7, l->effects());

    // Drawing order: background, time frame, the two panels, silhouette, objects 1 … 16.
    std::vector<const engine::Node*> drawn{l->background(), l->time_frame()};
    // The panels have no accessor, so they are picked out of the children by picture name; rfind
    // with position 0 matches only at the start of the name. Level 7 uses the Phase_1 panels too.
    for (const auto& c : l->children()) {
        auto* s = dynamic_cast<engine::Sprite*>(c.get());
        if (s && s->picture().rfind("Phase_1_panel_", 0) == 0) drawn.push_back(s);
    }
    drawn.push_back(l->silhouette());
    for (int i = 1; i <= 16; ++i) drawn.push_back(l->object(i));
    // Background, time frame, two panels, silhouette and sixteen objects make 21. A missing panel
    // would otherwise go unnoticed by the loop below.
    ASSERT_EQ(drawn.size(), 21u);
    for (std::size_t i = 1; i < drawn.size(); ++i) {
        EXPECT_LT(drawn[i - 1]->order_of_arrival(), drawn[i]->order_of_arrival()) << i;
    }

    // One step of 1/60 s on either side of the lock's end: for level 1 the background still runs
    // an action at about 1.983 s and none at about 2.017 s.
    at(row.start_lock - 1.0f / 60);
    EXPECT_GT(l->background()->number_of_running_actions(), 0u);
    at(row.start_lock + 1.0f / 60);
    EXPECT_EQ(l->background()->number_of_running_actions(), 0u);
    EXPECT_EQ(plays_of(row.instruction), 1);
}

TEST_P(SearchTest, OnlyTheAskedForObjectIsFoundAndOnlyOnce) {
    level_1* l = open(11);
    at(1.1);  // after the instruction
    const int wanted = l->asked_for();
    // The second entry of the order is a wrong object now and the one asked for after the first
    // find, so the silhouette check further down can use it again.
    const int other = l->order().at(1);
    game.audio().clear();
    tap_node(*l->object(other));
    // Another object answers with a gentle "not that one" and nothing else: no penalty.
    ASSERT_EQ(effects_played().size(), 1u);
    EXPECT_EQ(effects_played().front().file, "soft_no.mp3");
    EXPECT_TRUE(l->touch_enabled());
    tap_in_layer({300, 700});  // sky or wall, no object: nothing
    game.advance(1);
    EXPECT_EQ(effects_played().size(), 1u);
    EXPECT_EQ(l->found_count(), 0);
    EXPECT_EQ(l->counter_label()->string(), "0 / 16");
    EXPECT_EQ(l->object(other)->tag(), other);
    game.audio().clear();

    // This tap comes before the background's start action has ended in level 7 (2.5 s), and it
    // still has to count.
    tap_node(*l->object(wanted));
    EXPECT_EQ(l->found_count(), 1);
    EXPECT_EQ(l->object(wanted)->tag(), level_1::kFoundTag);
    EXPECT_EQ(l->counter_label()->string(), "1 / 16");
    EXPECT_EQ(plays_of("tap button.mp3"), 1);
    ASSERT_NE(l->effects()->star_burst(), nullptr);
    EXPECT_EQ(l->effects()->star_burst()->position(), l->object(wanted)->position());
    // The fade is checked from both sides: untouched after 0.2 s, complete after 0.8 s. By then
    // the pause is over as well, so the next silhouette is showing.
    game.advance(0.2);
    EXPECT_EQ(l->object(wanted)->opacity(), 255);
    game.advance(0.6);
    EXPECT_EQ(l->object(wanted)->opacity(), 0);
    EXPECT_EQ(l->silhouette()->picture(), shadow(GetParam(), other));

    // The faded object is still there but no longer answers.
    game.audio().clear();
    // Touch is back on by now, so it is the found object itself that must ignore the tap, not a
    // lock that swallows it.
    tap_node(*l->object(wanted));
    game.advance(1);
    EXPECT_EQ(l->found_count(), 1);
    EXPECT_EQ(plays_of("tap button.mp3"), 0);
    EXPECT_EQ(l->step_index(), 1);
}

// After two lost attempts the hand points at the object asked for. A wrong object or the empty
// scene tapped first leaves it there (the child has not yet done what it shows); the find
// takes it away, and it does not come back for the next object.
TEST_P(SearchTest, TheHintHandStaysUntilTheObjectAskedForIsFound) {
    // The count of lost attempts must be stored before the level opens, as hint_given() is
    // expected to be true straight afterwards.
    game.store().set_int(settings_keys::level_failures_in_row(GetParam().level), 2);
    level_1* l = open(11);
    ASSERT_NE(l, nullptr);
    ASSERT_TRUE(l->hint_given());
    engine::Sprite* hand = l->effects()->hint_hand();
    at(GetParam().start_lock + 0.1);
    ASSERT_TRUE(hand->is_visible());
    const int wanted = l->asked_for();
    tap_node(*l->object(l->order().at(1)));
    tap_in_layer({300, 700});
    game.advance(0.5);
    EXPECT_TRUE(hand->is_visible()) << "a wrong tap took the hand away";
    EXPECT_FLOAT_EQ(hand->position().x, l->object(wanted)->position().x);

    tap_node(*l->object(wanted));
    EXPECT_EQ(l->found_count(), 1);
    EXPECT_FALSE(hand->is_visible());
    // Waiting past the pause matters: only then is the next object asked for, which is when a
    // returning hand would show.
    game.advance(level_1::kFindPause + 0.1);
    EXPECT_NE(l->asked_for(), wanted);
    EXPECT_FALSE(hand->is_visible());
}

TEST_P(SearchTest, TouchIsOffWhileTheSilhouetteChanges) {
    level_1* l = open(12);
    const int first = l->asked_for();
    const int second = l->order().at(1);
    tap_node(*l->object(first));  // found on the tap's first step
    // Taking two steps of 1/60 s off the clock gives the moment of the find, so the offsets below
    // count from the find and not from the end of the tap.
    const double found_at = now() - 2.0 / 60;
    EXPECT_FALSE(l->touch_enabled());
    at(found_at + 0.4);
    // The object tapped during the pause is the very one asked for next. If the tap were kept and
    // delivered later, the count below would be 2 instead of 1.
    tap_node(*l->object(second));
    // The checks at 0.73 s and 0.77 s enclose the change at about three quarters of a second;
    // touch and the new picture must arrive together between them.
    at(found_at + 0.73);
    EXPECT_FALSE(l->touch_enabled());
    EXPECT_EQ(l->silhouette()->picture(), shadow(GetParam(), first));
    at(found_at + 0.77);
    EXPECT_TRUE(l->touch_enabled());
    EXPECT_EQ(l->silhouette()->picture(), shadow(GetParam(), second));
    EXPECT_EQ(l->found_count(), 1);
    EXPECT_EQ(l->object(second)->tag(), second);
    tap_node(*l->object(second));
    EXPECT_EQ(l->found_count(), 2);
}

TEST_P(SearchTest, WhereObjectsOverlapOnlyTheAskedForOneCounts) {
    const SearchRow& row = GetParam();
    level_1* l = open(13);
    // The tables keep objects apart; moved over its neighbour, an object must still not be found
    // in the neighbour's stead.
    engine::Sprite* moved = l->object(row.overlap_b);
    const engine::Vec2 over = l->object(row.overlap_a)->position();
    // A shift of a third of the width makes the two boxes overlap without covering each other
    // exactly.
    moved->set_position(over.x + moved->content_size().width / 3, over.y);
    const engine::Rect a = l->object(row.overlap_a)->bounding_box();
    const engine::Rect b = l->object(row.overlap_b)->bounding_box();
    ASSERT_TRUE(a.intersects(b));
    // The middle of the shared area lies between the larger of the two minimums and the smaller of
    // the two maximums. With boxes from 0 to 90 and from 30 to 120 that is (30 + 90) / 2 = 60.
    const engine::Vec2 both{(std::max(a.min_x(), b.min_x()) + std::min(a.max_x(), b.max_x())) / 2,
                            (std::max(a.min_y(), b.min_y()) + std::min(a.max_y(), b.max_y())) / 2};
    ASSERT_TRUE(a.contains(both) && b.contains(both));

    // Counts the turns in which one of the two overlapping objects was asked for. The loop ends
    // after both, so each has been the wanted one once, whatever the shuffled order.
    int seen = 0;
    while (l->found_count() < 16 && seen < 2) {
        const int wanted = l->asked_for();
        if (wanted != row.overlap_a && wanted != row.overlap_b) {
            find_asked();
            continue;
        }
        const int other = wanted == row.overlap_a ? row.overlap_b : row.overlap_a;
        // The tag is remembered rather than assumed: in the first of the two turns the other
        // object still carries its number, in the second it already carries kFoundTag. Either way
        // the tap must leave it alone.
        const int other_tag = l->object(other)->tag();
        tap_in_layer(both);
        EXPECT_EQ(l->object(wanted)->tag(), level_1::kFoundTag);
        EXPECT_EQ(l->object(other)->tag(), other_tag);
        game.advance(level_1::kFindPause);
        ++seen;
    }
    EXPECT_EQ(seen, 2);
}

TEST_P(SearchTest, ObjectsAndTheFrameStandWhollyOnScreenAndApart) {
    level_1* l = open(5);
    ASSERT_NE(l, nullptr);
    // The visible design area in the squeezed layer's own units.
    const engine::Vec2 low = l->convert_to_node_space({0, 0});
    // The layer is squeezed to 0.85 in width, so about 1024 / 0.85 = 1205 of its units fit across
    // the screen. That is how positions with a negative x, such as the counter's, can still be
    // visible.
    const engine::Vec2 high = l->convert_to_node_space({1024, 768});
    const auto on_screen = [&](const engine::Rect& r) {
        return r.min_x() >= low.x && r.max_x() <= high.x && r.min_y() >= low.y &&
               r.max_y() <= high.y;
    };
    // The order of this list matters: the time frame is entry 0, and the panels follow in child
    // order, so entry 1 is the silhouette's frame and entry 2 the counter's panel.
    std::vector<std::pair<std::string, engine::Rect>> fixed{
        {"time frame", l->time_frame()->bounding_box()}};
    for (const auto& c : l->children()) {
        auto* s = dynamic_cast<engine::Sprite*>(c.get());
        if (s && s->picture().rfind("Phase_1_panel_", 0) == 0) {
            fixed.emplace_back(s->picture(), s->bounding_box());
            EXPECT_TRUE(on_screen(s->bounding_box())) << s->picture();
        }
    }
    // Guards the uses of entries 1 and 2 below.
    ASSERT_EQ(fixed.size(), 3u);
    EXPECT_TRUE(fixed[1].second.contains(l->silhouette()->position()));
    EXPECT_TRUE(fixed[2].second.contains(l->counter_label()->position()));
    for (int i = 1; i <= 16; ++i) {
        const engine::Rect a = l->object(i)->bounding_box();
        EXPECT_TRUE(on_screen(a)) << "object " << i;
        for (const auto& [name, box] : fixed) EXPECT_FALSE(a.intersects(box)) << i << ", " << name;
        // Starting at i + 1 compares each pair of objects once, 120 pairs in all.
        for (int j = i + 1; j <= 16; ++j) {
            EXPECT_FALSE(a.intersects(l->object(j)->bounding_box())) << i << " and " << j;
        }
    }
    // Every silhouette fits inside the frame's ring, whose inside is 0.79 of the frame's height
    // (on screen, where the frame is round).
    for (int i = 1; i <= 16; ++i) {
        // Each picture is put on the live silhouette in turn, because the content size follows the
        // texture.
        l->silhouette()->set_texture(shadow(GetParam(), i));
        const engine::Size s = l->silhouette()->content_size();
        // The width is squeezed to screen size before the larger side is taken: a silhouette 200
        // wide and 180 high counts as max(170, 180) = 180.
        EXPECT_LE(std::max(s.width * 0.85f, s.height), fixed[1].second.size.height * 0.79f) << i;
    }
}

TEST_P(SearchTest, TheOrderComesFromTheSeedInSeconds) {
    for (long seed : {1L, 2L, 1700000000L}) {
        EXPECT_EQ(open(seed)->order(), test::shuffled_from(seed, 16)) << "seed " << seed;
    }
    // Shows that different seeds do give different orders, so the comparisons above could not be
    // met by one fixed order.
    EXPECT_NE(test::shuffled_from(1, 16), test::shuffled_from(2, 16));

    // Unpinned: the clock in seconds. Two openings within one second lay out alike.
    set_layout_seed_override(std::nullopt);
    bool compared = false;
    for (int attempt = 0; attempt < 3 && !compared; ++attempt) {
        // Read before both openings and again after them: if the second has not changed, both
        // levels were built within it and the seed is known exactly.
        const std::time_t before = std::time(nullptr);
        open_level(GetParam().level);
        const std::vector<int> first = search()->order();
        open_level(GetParam().level);
        const std::vector<int> second = search()->order();
        if (std::time(nullptr) != before) continue;  // crossed a second boundary: try again
        EXPECT_EQ(first, second);
        EXPECT_EQ(first, test::shuffled_from(static_cast<long>(before), 16));
        EXPECT_EQ(last_layout_seed(), static_cast<long>(before));
        compared = true;
    }
    // Without this the test would pass having compared nothing, should all three attempts cross a
    // second boundary.
    EXPECT_TRUE(compared);
}

TEST_P(SearchTest, TheSixteenthFindWinsThreeQuartersOfASecondLater) {
    const SearchRow& row = GetParam();
    level_1* l = open(14);
    for (int i = 0; i < 15; ++i) find_asked();
    EXPECT_EQ(l->counter_label()->string(), "15 / 16");
    EXPECT_EQ(game.store().get_int(row.unlock_key), 0);
    // Kept for the last check: the countdown has to stop at the winning find, so the same time
    // must still be showing five seconds later.
    const std::string shown = l->time_label()->string();
    game.audio().clear();

    tap_node(*l->object(l->asked_for()));
    const double found_at = now() - 2.0 / 60;
    EXPECT_EQ(l->counter_label()->string(), "16 / 16");
    // The next level is unlocked at the find itself, well before the popup appears.
    EXPECT_EQ(game.store().get_int(row.unlock_key), 1);
    at(found_at + 0.15);
    EXPECT_EQ(l->silhouette()->opacity(), 255);
    // The praise is checked 0.02 s before and after its delay, at 0.48 s and 0.52 s for level 1
    // and at 0.18 s and 0.22 s for level 7. The log was cleared before the tap, so the last entry
    // comes from this find.
    at(found_at + row.praise_delay - 0.02);
    EXPECT_EQ(effects_played().back().file.rfind("Appri_vocal_", 0), std::string::npos);
    at(found_at + row.praise_delay + 0.02);
    EXPECT_EQ(effects_played().back().file.rfind("Appri_vocal_", 0), 0u);
    at(found_at + 0.73);
    EXPECT_EQ(l->popup(), nullptr);
    at(found_at + 0.77);
    EXPECT_EQ(l->silhouette()->opacity(), 0);
    ASSERT_NE(l->popup(), nullptr);
    EXPECT_EQ(l->result_backdrop()->opacity(), LevelFrame::kMarked);
    at(found_at + 5);
    EXPECT_EQ(l->time_label()->string(), shown);
}

TEST_P(SearchTest, TheSolverWinsForEverySeed) {
    const SearchRow& row = GetParam();
    for (long seed : {3L, 77L, 2024L, 1234567L}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // The store outlives each opened level, so the key left by the previous seed's win must be
        // reset or the last check would prove nothing.
        game.store().set_int(row.unlock_key, 0);
        level_1* l = open(seed);
        auto solver = autoplay::make_solver_for(row.level);
        ASSERT_NE(solver, nullptr);
        ASSERT_TRUE(play(*solver, 60));
        EXPECT_LT(now(), 30);
        EXPECT_EQ(l->found_count(), 16);
        // The result is read from the scene as well as from the level's own count, so the win must
        // also have reached the screen.
        auto popup = autoplay::read_result_popup(*game.scene());
        ASSERT_TRUE(popup.has_value());
        EXPECT_TRUE(popup->success);
        EXPECT_EQ(game.store().get_int(row.unlock_key), 1);
    }
}

// The name function makes test names end in "Level1" and "Level7" instead of a bare index;
// googletest needs these endings to be unique.
INSTANTIATE_TEST_SUITE_P(Levels, SearchTest, ::testing::ValuesIn(kRows), [](const auto& info) {
    return "Level" + std::to_string(info.param.level);
});

}  // namespace
