/*
 * Checks how the engine's actions change a node over time, down to the step in which they start,
 * hand over and end. The fixture puts one node on a running layer; a test gives it actions with
 * run_action, moves time forward through the harness and then reads the node, a log or a counter.
 * Time moves in whole steps, 60 to a second, so half a second is 30 steps. Tests that loop over a
 * table reuse the one node, so each case has to end with no action left running.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/actions/action.h"
#include "engine/scene/node.h"
#include "support/harness.h"

using namespace engine;

namespace {

// Records start and stop calls, the way a game action that plays a sound does.
class ProbeAction : public ActionInterval {
public:
    // The log is borrowed and written to by both callbacks, so it has to outlive the action and
    // its clones.
    ProbeAction(float d, std::vector<std::string>* log, std::string name)
        : ActionInterval(d), log_(log), name_(std::move(name)) {}
    Ptr<Action> clone() const override { return make<ProbeAction>(duration_, log_, name_); }
    void start_with_target(Node* t) override {
        ActionInterval::start_with_target(t);
        log_->push_back("start " + name_);
    }
    void stop() override {
        log_->push_back("stop " + name_);
        ActionInterval::stop();
    }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

// googletest builds a new fixture for each test, so no state carries over between them. Members
// are destroyed in reverse order: node and layer drop their references before the harness goes
// away.
class Actions : public ::testing::Test {
protected:
    void SetUp() override {
        layer = Layer::create();
        node = make<Node>();
        node->set_content_size({10, 10});
        layer->add_child(node);
        h.run_layer(layer);
    }
    test::Harness h;
    Ptr<Layer> layer;
    Ptr<Node> node;
};

}  // namespace

TEST_F(Actions, IntervalActionsReachTheirTargets) {
    struct Case {
        const char* what;
        std::function<Ptr<Action>()> make_action;
        std::function<void(Node&)> check_half, check_end;
    };
    // All actions last one second, so the halfway check runs after 30 steps and the end check
    // after 60. From a scale of 1, ScaleTo 0.9 gives 0.95 halfway. FadeOut gives 127.5, and the
    // tolerance around 128 accepts it rounded either way.
    const Case cases[] = {
        {"MoveTo", [] { return MoveTo::create(1, {100, 50}); },
         [](Node& n) { EXPECT_NEAR(n.position().x, 50, 1e-3); },
         [](Node& n) { EXPECT_EQ(n.position(), Vec2(100, 50)); }},
        {"MoveBy", [] { return MoveBy::create(1, {-20, 40}); },
         [](Node& n) { EXPECT_NEAR(n.position().y, 20, 1e-3); },
         [](Node& n) { EXPECT_EQ(n.position(), Vec2(-20, 40)); }},
        {"JumpTo two hops", [] { return JumpTo::create(1, {100, 0}, 50, 2); },
         [](Node& n) { EXPECT_NEAR(n.position().y, 0, 1e-2); },  // between the two hops
         [](Node& n) { EXPECT_EQ(n.position(), Vec2(100, 0)); }},
        {"RotateTo", [] { return RotateTo::create(1, -10); },
         [](Node& n) { EXPECT_NEAR(n.rotation(), -5, 1e-3); },
         [](Node& n) { EXPECT_FLOAT_EQ(n.rotation(), -10); }},
        {"RotateBy", [] { return RotateBy::create(1, 360); },
         [](Node& n) { EXPECT_NEAR(n.rotation(), 180, 1e-2); },
         [](Node& n) { EXPECT_FLOAT_EQ(n.rotation(), 360); }},
        {"ScaleTo uniform", [] { return ScaleTo::create(1, 3); },
         [](Node& n) { EXPECT_NEAR(n.scale_x(), 2, 1e-3); },
         [](Node& n) { EXPECT_FLOAT_EQ(n.scale_y(), 3); }},
        {"ScaleTo x/y", [] { return ScaleTo::create(1, 0.9f, 1.0f); },
         [](Node& n) { EXPECT_NEAR(n.scale_x(), 0.95, 1e-3); },
         [](Node& n) { EXPECT_FLOAT_EQ(n.scale_x(), 0.9f); EXPECT_FLOAT_EQ(n.scale_y(), 1.0f); }},
        {"FadeOut", [] { return FadeOut::create(1); },
         [](Node& n) { EXPECT_NEAR(n.opacity(), 128, 1); },
         [](Node& n) { EXPECT_EQ(n.opacity(), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case left the node on its target. Without this reset MoveBy would start
        // from (100, 50) and end at (80, 90) instead of (-20, 40).
        node->set_position(0, 0);
        node->set_rotation(0);
        node->set_scale(1);
        node->set_opacity(255);
        node->run_action(c.make_action());
        h.steps(30);
        c.check_half(*node);
        h.steps(30);
        c.check_end(*node);
        EXPECT_EQ(node->number_of_running_actions(), 0u);
    }
}

TEST_F(Actions, JumpRisesToItsHeight) {
    // Two hops in 60 steps take 30 each, so step 15 is the middle of the first. Start and target
    // are both the origin, which leaves the hop as the only part of y.
    node->run_action(JumpTo::create(1, {0, 0}, 50, 2));
    h.steps(15);  // a quarter: top of the first hop
    EXPECT_NEAR(node->position().y, 50, 1e-2);
}

TEST_F(Actions, FadeInShowAndHide) {
    node->set_opacity(0);
    node->run_action(FadeIn::create(0.5f));
    h.steps(30);
    EXPECT_EQ(node->opacity(), 255);
    node->run_action(Hide::create());
    h.steps(1);
    EXPECT_FALSE(node->is_visible());
    node->run_action(Show::create());
    h.steps(1);
    EXPECT_TRUE(node->is_visible());
}

TEST_F(Actions, ZeroDurationCompletesOnTheNextStep) {
    int calls = 0;
    node->run_action(CallFunc::create([&] { ++calls; }));
    node->run_action(MoveTo::create(0, {5, 5}));
    // run_action has only registered the two actions: they count as running, but the callback has
    // not fired. The next step takes both to their end and removes them.
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(node->number_of_running_actions(), 2u);
    h.steps(1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(node->position(), Vec2(5, 5));
    EXPECT_EQ(node->number_of_running_actions(), 0u);
}

TEST_F(Actions, RunningCountDropsInTheStepTheActionEnds) {
    node->run_action(DelayTime::create(0.5f));
    h.steps(29);
    EXPECT_EQ(node->number_of_running_actions(), 1u);
    h.steps(1);
    EXPECT_EQ(node->number_of_running_actions(), 0u);
}

// stop must come once per start, whether the action runs its full 30 steps or is cut off after 10.
// The 30 steps after the early stop would expose a second call.
TEST_F(Actions, StopIsCalledOnCompletionAndEarlyStop) {
    std::vector<std::string> log;
    node->run_action(make<ProbeAction>(0.5f, &log, "a"));
    h.steps(30);
    EXPECT_EQ(log, (std::vector<std::string>{"start a", "stop a"}));
    log.clear();
    node->run_action(make<ProbeAction>(0.5f, &log, "b"));
    h.steps(10);
    node->stop_all_actions();
    h.steps(30);
    EXPECT_EQ(log, (std::vector<std::string>{"start b", "stop b"}));
}

TEST_F(Actions, SequenceRunsStepsInOrderAndForwardsStop) {
    std::vector<std::string> log;
    // The delay fills steps 1 to 30 and the probe starts in the step that ends it. The probe would
    // finish at step 90, where the callback is due.
    node->run_action(seq({DelayTime::create(0.5f), make<ProbeAction>(1.0f, &log, "sound"),
                          CallFunc::create([&] { log.push_back("called"); })}));
    h.steps(29);
    EXPECT_TRUE(log.empty());
    h.steps(1);
    EXPECT_EQ(log, (std::vector<std::string>{"start sound"}));
    h.steps(30);
    node->stop_all_actions();
    EXPECT_EQ(log, (std::vector<std::string>{"start sound", "stop sound"}));
    h.steps(60);
    EXPECT_EQ(log.size(), 2u);  // the call after it never ran

    // Stopped during the delay, the probe never starts.
    log.clear();
    node->run_action(seq({DelayTime::create(0.5f), make<ProbeAction>(1.0f, &log, "late")}));
    h.steps(20);
    node->stop_all_actions();
    h.steps(120);
    EXPECT_TRUE(log.empty());
}

// Stopping a wrapper has to reach the nested step that is running. After 60 steps the first delay
// of 30 is over and the probe has started but not ended, so one start and one stop are expected.
TEST_F(Actions, WrappersForwardStopToTheRunningStep) {
    std::vector<std::string> log;
    auto inner = [&] { return seq({DelayTime::create(0.5f), make<ProbeAction>(1.0f, &log, "p")}); };
    struct Case {
        const char* what;
        std::function<Ptr<Action>(Ptr<Sequence>)> wrap;
    };
    const Case cases[] = {
        {"Repeat", [](Ptr<Sequence> s) { return Repeat::create(s, 3); }},
        {"RepeatForever", [](Ptr<Sequence> s) { return RepeatForever::create(s); }},
        {"EaseBounceInOut", [](Ptr<Sequence> s) { return EaseBounceInOut::create(s); }},
        {"Sequence in a Sequence", [](Ptr<Sequence> s) { return seq({s}); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log.clear();
        node->run_action(c.wrap(inner()));
        h.steps(60);
        node->stop_all_actions();
        EXPECT_EQ(log, (std::vector<std::string>{"start p", "stop p"}));
        EXPECT_EQ(node->number_of_running_actions(), 0u);
    }
}

TEST_F(Actions, SequenceAndRepeatTimingIsExact) {
    std::vector<std::uint64_t> at;
    auto mark = [&] { at.push_back(h.step_count()); };
    const auto base = h.step_count();
    // A round is 15 steps of delay plus a callback that takes no step of its own; if it took one,
    // the marks would slip to 14, 30 and 46.
    node->run_action(Repeat::create(seq({DelayTime::create(0.25f), CallFunc::create(mark)}), 3));
    h.steps(60);
    ASSERT_EQ(at.size(), 3u);
    EXPECT_EQ(at[0] - base, 14u);  // fired in steps 15, 30, 45 after the start (0-based index)
    EXPECT_EQ(at[1] - base, 29u);
    EXPECT_EQ(at[2] - base, 44u);
    EXPECT_EQ(node->number_of_running_actions(), 0u);
}

TEST_F(Actions, RepeatForeverKeepsItsRhythm) {
    int calls = 0;
    node->run_action(
        RepeatForever::create(seq({DelayTime::create(0.5f), CallFunc::create([&] { ++calls; })})));
    // These 600 steps hold 20 rounds of 30, and the twentieth call falls in the very last step.
    h.advance(10);
    EXPECT_EQ(calls, 20);
    EXPECT_EQ(node->number_of_running_actions(), 1u);
}

TEST_F(Actions, LengthsOffTheStepGridEndOnTheSameWholeStepWhereverTheyRun) {
    // 0.123 s is 7.38 steps: every action of that length lasts 8, alone or wrapped, and
    // containers hand over on whole steps, so nesting adds no rounding of its own.
    const auto off = [] { return DelayTime::create(0.123f); };
    struct Case {
        const char* what;
        std::function<Ptr<FiniteTimeAction>()> make_action;
        int steps;
    };
    // Each length is rounded up before it is added: two of 7.38 steps give 8 + 8 = 16, not 15 for
    // 14.76. The nested case holds four delays and the repeat six. 2.352 s is 141.12 steps and
    // becomes 142, yet 0.1f, slightly more than 0.1, must stay at 6.
    const Case cases[] = {
        {"alone", off, 8},
        {"in a sequence",
         [&] {
             return seq({off(), off()});
         },
         16},
        {"nested sequences",
         [&] {
             return seq({seq({off(), seq({off(), off()})}), off()});
         },
         32},
        {"repeated",
         [&] {
             return Repeat::create(seq({off(), off()}), 3);
         },
         48},
        {"eased",
         [&] {
             return EaseBackInOut::create(seq({off(), off()}));
         },
         16},
        {"a sound's length", [] { return DelayTime::create(2.352f); }, 142},
        {"a float a hair over the grid",
         [] {
             return MoveBy::create(0.1f, {6, 0});
         },
         6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto action = c.make_action();
        EXPECT_EQ(action->steps(), c.steps);
        EXPECT_FLOAT_EQ(action->duration(), static_cast<float>(c.steps / 60.0));
        int ended = -1;
        int step = 0;
        node->run_action(seq({action, CallFunc::create([&] { ended = step; })}));
        // step is set before the harness advances, so the callback reads the number of the step it
        // runs in. Three spare steps let a late ending show its real number instead of -1.
        for (step = 1; step <= c.steps + 3; ++step) h.steps(1);
        EXPECT_EQ(ended, c.steps);
    }
}

TEST_F(Actions, RepeatForeverOfAThirdOfASecondNeverDrifts) {
    std::vector<int> at;
    int step = 0;
    // A round is 20 steps, and 36000 steps are ten minutes, or 1800 rounds. A remainder carried
    // from round to round would push later calls off their multiple of 20.
    node->run_action(RepeatForever::create(
        seq({DelayTime::create(1.0f / 3), CallFunc::create([&] { at.push_back(step); })})));
    for (step = 1; step <= 36000; ++step) h.steps(1);
    ASSERT_EQ(at.size(), 1800u);
    for (std::size_t i = 0; i < at.size(); ++i) ASSERT_EQ(at[i], 20 * int(i + 1)) << i;
}

TEST_F(Actions, EasingsStartAndEndOnTheTarget) {
    struct Case {
        const char* what;
        std::function<Ptr<Action>(Ptr<ActionInterval>)> wrap;
        float quarter;  // eased progress at t = 0.25
    };
    // A negative value means the easing first pulls back behind the start: EaseBackIn puts x at
    // -6.41 after 15 of 60 steps.
    const Case cases[] = {
        {"EaseBackIn", [](Ptr<ActionInterval> a) { return EaseBackIn::create(a); }, -0.0641f},
        {"EaseBackInOut", [](Ptr<ActionInterval> a) { return EaseBackInOut::create(a); }, -0.0998f},
        {"EaseBounceInOut", [](Ptr<ActionInterval> a) { return EaseBounceInOut::create(a); }, 0.1172f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        node->set_position(0, 0);
        node->run_action(c.wrap(MoveTo::create(1, {100, 0})));
        h.steps(15);
        EXPECT_NEAR(node->position().x, 100 * c.quarter, 0.05);
        h.steps(45);
        EXPECT_EQ(node->position(), Vec2(100, 0));
    }
}

TEST_F(Actions, AnimateShowsFramesInTurn) {
    struct Frames : Node, FramePictureTarget {
        std::vector<std::string> shown;
        void set_frame_picture(const std::string& p) override { shown.push_back(p); }
    };
    auto f = make<Frames>();
    layer->add_child(f);
    f->run_action(RepeatForever::create(Animate::create({{"a.png", "b.png"}, 0.15f})));
    // 0.6 s is 36 steps and a frame lasts 9, so the picture changes at 9, 18, 27 and 36, and the
    // fifth entry opens the third round. A picture is set once per frame, not on every step.
    h.advance(0.6);
    EXPECT_EQ(f->shown, (std::vector<std::string>{"a.png", "b.png", "a.png", "b.png", "a.png"}));
}

TEST_F(Actions, CloneAndReverseGiveFreshActions) {
    auto by = MoveBy::create(1, {10, 0});
    node->run_action(by->clone());
    h.steps(60);
    EXPECT_NEAR(node->position().x, 10, 1e-3);
    node->run_action(by->reverse());
    h.steps(60);
    EXPECT_NEAR(node->position().x, 0, 1e-3);
    EXPECT_EQ(by->target(), nullptr);  // the original was never started
}

TEST_F(Actions, NodeMayRemoveItselfFromItsOwnAction) {
    // The raw pointer starts the action once the fixture's reference is gone. It must not be used
    // after the removal, which drops the last reference while the node's own sequence is
    // executing.
    Node* raw = node.get();
    node = nullptr;  // the layer holds the only reference now
    bool after = false;
    raw->run_action(seq({CallFunc::create([raw] { raw->remove_from_parent(); }),
                         CallFunc::create([&] { after = true; })}));
    h.steps(3);
    EXPECT_EQ(layer->children().size(), 0u);
    EXPECT_FALSE(after);
}

TEST_F(Actions, ReplacingTheSceneFromAnActionIsDeferredAndSafe) {
    auto next = Scene::create();
    node->run_action(CallFunc::create([&] {
        Director::instance().replace_scene(next);
        // Emptying the layer takes away the node whose callback is executing, right after the
        // scene change was requested. The change has to be complete when the step returns.
        layer->remove_all_children();
    }));
    h.steps(1);
    EXPECT_EQ(h.scene(), next.get());
    EXPECT_FALSE(layer->is_running());
}
