// The effects layer (bursts, cheers, pulse, hint hand) and the sound action.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/services/random.h"
#include "game/effects/helper_class.h"
#include "game/effects/sound_action.h"
#include "tests/game/screens_support.h"

namespace {

using engine::AudioCall;
using test::effect_files;

// A launched game whose running scene is a bare layer holding one effects object.
class EffectsTest : public test::GameTest {
protected:
    void SetUp() override {
        // The launched game's own scene gives way to a bare one, and the single step lets the
        // director make the switch. The audio log is cleared last so that sounds of the launch
        // stay out of the counts.
        game.launch();
        auto scene = engine::Scene::create();
        effects = helper_class::create();
        scene->add_child(effects, 10001);
        game.director().replace_scene(scene);
        game.steps(1);
        game.audio().clear();
    }
    // Cheers started so far.
    std::vector<std::string> cheers() {
        std::vector<std::string> v;
        for (const auto& f : effect_files(game.audio())) {
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test: "bonus3.mp3" is kept, "tap button.mp3" and "particle1.mp3" are not.
            if (f.rfind("bonus", 0) == 0) v.push_back(f);
        }
        return v;
    }
    std::vector<engine::ParticleSystem*> bursts() {
        std::vector<engine::ParticleSystem*> v;
        // The result follows the order of the children, which lets a test take index 0 as the
        // burst made first.
        for (const auto& c : effects->children()) {
            if (auto* p = dynamic_cast<engine::ParticleSystem*>(c.get())) v.push_back(p);
        }
        return v;
    }
    engine::Ptr<helper_class> effects;
};

TEST_F(EffectsTest, CheerIsPickedByTheTwoLowBitsOfAPlatformRandomValue) {
    for (std::uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        // A second generator with the same seed foretells the draw. The mask leaves 0 to 3 and the
        // added 1 makes it 1 to 4, so a value ending in binary 10 gives "bonus3.mp3".
        engine::PlatformRandom copy(seed);
        const std::string expected = "bonus" + std::to_string((copy.next_u32() & 3u) + 1u) + ".mp3";
        // Seeding comes right before the request, since the prediction holds only if the cheer
        // uses the first value drawn after it.
        engine::seed_platform_random(seed);
        game.audio().clear();
        effects->parti_main({100, 100}, 0);
        game.steps(2);
        EXPECT_EQ(cheers(), std::vector<std::string>{expected}) << "seed " << seed;
    }
}

TEST_F(EffectsTest, TwoStarBurstsInOneStepFireOnceAtTheSecondPosition) {
    // Both calls ask for a start without delay, yet nothing starts inside the call itself. The
    // second call takes over the one pending start, so only the latest burst fires, with one
    // cheer.
    effects->parti_main({100, 200}, 0);
    effects->parti_main({300, 400}, 0);
    ASSERT_EQ(bursts().size(), 2u);
    for (auto* b : bursts()) EXPECT_FALSE(b->is_active()) << "created stopped";
    game.steps(2);
    EXPECT_EQ(cheers().size(), 1u);
    // The first burst stays among the children but is inactive and has emitted no particles.
    EXPECT_FALSE(bursts()[0]->is_active());
    EXPECT_EQ(bursts()[0]->particle_count(), 0u);
    EXPECT_TRUE(bursts()[1]->is_active());
    EXPECT_EQ(bursts()[1], effects->star_burst());
    EXPECT_EQ(effects->star_burst()->position(), engine::Vec2(300, 400));
    EXPECT_FLOAT_EQ(effects->star_burst()->scale_x(), 1.0f);
}

TEST_F(EffectsTest, EachKindOfBurstHasItsOwnPendingReset) {
    effects->parti_main({100, 200}, 0.5f);
    effects->parti_main_two({300, 400}, 0.5f);
    effects->parti_full_main(0.5f);
    // All three starts are due at 0.5 s: at 0.45 s nothing may have happened, at 0.55 s everything
    // must have. A shared pending start would leave only the last request alive.
    game.advance(0.45);
    EXPECT_TRUE(effect_files(game.audio()).empty());
    for (auto* b : bursts()) EXPECT_FALSE(b->is_active());
    game.advance(0.1);
    // The two positioned bursts bring one cheer each, while the full burst plays particle1.mp3
    // instead.
    EXPECT_EQ(cheers().size(), 2u);
    const auto files = effect_files(game.audio());
    EXPECT_EQ(std::count(files.begin(), files.end(), "particle1.mp3"), 1);
    for (auto* b : bursts()) EXPECT_TRUE(b->is_active());
    // The caller gives the full burst no position; it sets its own place and a scale of 0.7, where
    // the star burst has 1.0.
    EXPECT_EQ(effects->full_burst()->position(), engine::Vec2(512, 800));
    EXPECT_FLOAT_EQ(effects->full_burst()->scale_x(), 0.7f);
    EXPECT_FLOAT_EQ(effects->full_burst()->scale_y(), 0.7f);
}

TEST_F(EffectsTest, SoundsStartEvenWhenTheEffectVolumeIsZero) {
    engine::audio().set_effects_volume(0.0f);
    helper_class::Tap_sound();
    effects->parti_full_main(0);
    game.steps(2);
    ASSERT_EQ(game.audio().plays().size(), 2u);
    // A play carries the volume that is heard, here 0, while the call record below keeps the
    // requested gain of 1.0.
    for (const auto& p : game.audio().plays()) EXPECT_FLOAT_EQ(p.volume, 0.0f) << p.file;
    const auto& calls = game.audio().calls();
    auto tap_call = std::find_if(calls.begin(), calls.end(), [](const engine::AudioCallRecord& c) {
        return c.kind == AudioCall::play_effect && c.file == "tap button.mp3";
    });
    ASSERT_NE(tap_call, calls.end());
    const auto& tap = *tap_call;
    EXPECT_FALSE(tap.loop);
    EXPECT_FLOAT_EQ(tap.pitch, 1.0f);
    EXPECT_FLOAT_EQ(tap.pan, 0.0f);
    EXPECT_FLOAT_EQ(tap.gain, 1.0f);
}

TEST_F(EffectsTest, PendingBurstsDieWithTheirScene) {
    effects->parti_main({100, 100}, 1.0f);
    effects->parti_full_main(1.0f);
    // The scene goes at 0.5 s, halfway through the delay, and the clock then runs to 1.5 s, well
    // past the due time. The fixture still holds the effects object, so leaving the running scene
    // is what has to silence it.
    game.advance(0.5);
    game.director().replace_scene(engine::Scene::create());
    game.advance(1.0);
    EXPECT_TRUE(effect_files(game.audio()).empty());
}

TEST_F(EffectsTest, PressPulseStopsOtherActionsAndReturnsToFullSize) {
    auto node = engine::Sprite::create("SS_Home.png");
    effects->add_child(node);
    // This long move exists only to be stopped: left alone it would have carried the node to about
    // (60, 60) by 0.6 s.
    node->run_action(engine::MoveTo::create(5.0f, {500, 500}));
    helper_class::Scale_in_out_once(node.get());
    // The pulse shrinks to 0.9 in the first 0.3 s and is back at 1.0 after 0.6 s.
    game.advance(0.3);
    EXPECT_FLOAT_EQ(node->scale(), 0.9f);
    game.advance(0.3);
    EXPECT_FLOAT_EQ(node->scale(), 1.0f);
    EXPECT_EQ(node->position(), engine::Vec2(0, 0)) << "the move was stopped";
    EXPECT_EQ(node->number_of_running_actions(), 0u);
}

TEST_F(EffectsTest, HintHandIsHiddenAboveEverything) {
    EXPECT_EQ(effects->hint_hand(), nullptr);
    effects->Hint_main();
    ASSERT_NE(effects->hint_hand(), nullptr);
    EXPECT_EQ(effects->hint_hand()->picture(), "hand_indigation.png");
    EXPECT_FALSE(effects->hint_hand()->is_visible());
    EXPECT_EQ(effects->hint_hand()->local_z_order(), 1000000);
    EXPECT_EQ(effects->hint_hand()->parent(), effects.get());
}

// --- SoundAction ------------------------------------------------------------------------------

class SoundActionTest : public EffectsTest {};

TEST_F(SoundActionTest, PraiseSequencePlaysForItsDurationAndStopsItsSoundWhenStopped) {
    struct Case {
        const char* name;
        double stop_at;  // seconds after the start; < 0: never stopped early
        bool plays;
        double stopped_at;  // when the sound is stopped (< 0: never)
    };
    // A 0.5 s delay, then a 2 s sound action.
    const Case cases[] = {
        {"stopped during the delay", 0.3, false, -1},
        {"stopped one second into the sound", 1.5, true, 1.5},
        {"runs to its end", -1, true, 2.5},
    };
    // Each case gets its own node and an empty audio log, so its counts start at zero.
    for (const auto& c : cases) {
        auto node = engine::make<engine::Node>();
        effects->add_child(node);
        game.audio().clear();
        const auto start = game.step_count();
        auto sound = SoundAction::create("Appri_vocal_3.mp3", 2.0f);
        node->run_action(engine::seq({engine::DelayTime::create(0.5f), sound}));
        test::StepClock clock(game, start);
        // A negative time means the sequence is left to run out.
        if (c.stop_at >= 0) {
            clock.at(c.stop_at);
            node->stop_all_actions();
        }
        // The full sequence ends at 0.5 + 2 = 2.5 s, so by 3 s a late or repeated stop would have
        // shown up.
        clock.at(3.0);
        const auto& plays = game.audio().plays();
        ASSERT_EQ(plays.size(), c.plays ? 1u : 0u) << c.name;
        int stops = 0;
        for (const auto& call : game.audio().calls()) {
            if (call.kind != AudioCall::stop_effect) continue;
            ++stops;
            EXPECT_EQ(call.id, plays.at(0).id) << c.name;
            // The game makes 60 steps a second, so a stop 90 steps after the start is at 1.5 s.
            // The tolerance of 0.02 s is a little more than one step.
            EXPECT_NEAR(static_cast<double>(call.step - start) / 60.0, c.stopped_at, 0.02) << c.name;
        }
        EXPECT_EQ(stops, c.stopped_at >= 0 ? 1 : 0) << c.name;
        if (c.plays) {
            EXPECT_EQ(plays[0].file, "Appri_vocal_3.mp3");
            EXPECT_FALSE(plays[0].loop);
            EXPECT_EQ(sound->getID(), plays[0].id);
            EXPECT_NEAR(static_cast<double>(plays[0].step - start) / 60.0, 0.5, 0.02) << c.name;
        } else {
            // An action stopped before its turn never got a sound, so its id is still 0 and there
            // is nothing to stop.
            EXPECT_EQ(sound->getID(), 0u);
        }
        node->remove_from_parent();
    }
}

TEST_F(SoundActionTest, CopiesAndReversesAreFreshActionsOfTheSameSound) {
    auto original = SoundAction::create("Appri_vocal_1.mp3", 2.0f);
    auto node = engine::make<engine::Node>();
    effects->add_child(node);
    // The original must be playing and own an id first; otherwise an id of 0 in the copies would
    // prove nothing.
    node->run_action(original);
    game.steps(1);
    ASSERT_NE(original->getID(), 0u);
    for (const auto& made : {original->clone(), original->reverse()}) {
        auto* copy = dynamic_cast<SoundAction*>(made.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, original.get());
        EXPECT_EQ(copy->getFileName(), "Appri_vocal_1.mp3");
        EXPECT_FLOAT_EQ(copy->duration(), 2.0f);
        // A copy that took over the id could stop the sound of the original.
        EXPECT_EQ(copy->getID(), 0u) << "not started";
    }
}

}  // namespace
