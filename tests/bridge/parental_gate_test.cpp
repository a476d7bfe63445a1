// The parents' gate: solved by a grown-up, failed by a child's guess, a new task each time, and
// nothing underneath hears a touch or a key while it is up.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/base/log.h"
#include "engine/input/events.h"
#include "engine/services/random.h"
#include "game/bridge/parental_gate.h"
#include "support/game_harness.h"
#include "support/gate_support.h"

namespace {

// Drives the gate through real taps, holds and keys and counts four things: passes, closes, and
// the touches and keys that reach a layer lying under it. Tests ask open_with for the task they
// need, act on the gate's keys, dots or buttons, then compare the counters and
// ParentalGate::current(). Because just one gate can be up at a time, a test that opens several
// has to close each before the next.
class ParentalGateTest : public test::GameTest {
protected:
    // The layer goes into the scene before any gate is opened, so both of its listeners are
    // already in place when a gate comes up over them.
    void SetUp() override {
        game.run(engine::Scene::create());
        // A listener under the gate that counts what reaches it.
        auto under = engine::Layer::create();
        auto touch = engine::TouchAllAtOnceListener::create();
        touch->on_touches_began = [this](const std::vector<engine::Touch*>&) { ++touches_under; };
        under->add_listener(touch);
        auto keys = engine::KeyboardListener::create();
        keys->on_key_released = [this](int) { ++keys_under; };
        under->add_listener(keys);
        game.scene()->add_child(under);
    }
    // Opens gates (closing the others by the back key) until one with `task` comes up.
    ParentalGate* open_with(ParentalGate::Task task) {
        // The task is drawn afresh at each opening, so the wanted one may take several tries. The
        // limit of 64 turns a task that never comes up into a null result instead of an endless
        // loop.
        for (int i = 0; i < 64; ++i) {
            ParentalGate* gate = ParentalGate::open("a test", [this](const engine::GatePass&) { ++passes; },
                                                    [this] { ++closes; });
            // A null here means the gate was refused, as happens while another one is still up.
            // Trying again would not help.
            if (gate == nullptr) return nullptr;
            if (gate->task() == task) {
                // Closing the unwanted gates has already raised the counters, so they restart from
                // zero for the gate that is handed back.
                passes = closes = 0;
                touches_under = keys_under = 0;
                return gate;
            }
            game.back();
        }
        return nullptr;
    }
    void tap(const engine::Node& node) {
        const engine::Vec2 at = test::Harness::screen_centre(node);
        game.tap(at.x, at.y);
    }

    int passes = 0, closes = 0, touches_under = 0, keys_under = 0;
};

TEST_F(ParentalGateTest, AGrownUpPassesEitherTaskByDoingWhatItSays) {
    for (auto task : {ParentalGate::Task::sum, ParentalGate::Task::hold_dots}) {
        SCOPED_TRACE(task == ParentalGate::Task::sum ? "sum" : "hold");
        ASSERT_NE(open_with(task), nullptr);
        // The spoken request must be the latest sound played once the gate is open.
        EXPECT_EQ(game.audio().plays().back().file, ParentalGate::kAskGrownUpVoice);
        test::solve_gate(game);
        EXPECT_EQ(passes, 1);
        // Passing is not also reported as a close: exactly one of the two callbacks fires.
        EXPECT_EQ(closes, 0);
        EXPECT_EQ(ParentalGate::current(), nullptr);
        EXPECT_EQ(touches_under, 0) << "the answer is the gate's alone";
    }
}

TEST_F(ParentalGateTest, TheSumIsWrittenInWordsAndTypedAsTwoDigits) {
    for (int i = 0; i < 10; ++i) {
        ParentalGate* gate = open_with(ParentalGate::Task::sum);
        ASSERT_NE(gate, nullptr);
        // Reads the two numbers back out of the words of the question, so the sum is checked
        // against what the player sees and not just against the gate's own answer.
        const std::vector<int> n = test::numbers_in_words(gate->question());
        ASSERT_EQ(n.size(), 2u) << gate->question();
        EXPECT_EQ(gate->question().find_first_of("0123456789"), std::string::npos)
            << "no digits to copy onto the keys: " << gate->question();
        EXPECT_EQ(gate->answer(), n[0] + n[1]);
        // From 11 to 18 the answer always has two digits and the first is always 1. The
        // wrong-second-key case below relies on that.
        EXPECT_GE(gate->answer(), 11);
        EXPECT_LE(gate->answer(), 18);
        // Closes the gate unanswered, since the next open_with needs the place free.
        game.back();
    }
}

TEST_F(ParentalGateTest, AChildsTryClosesItWithNothingDone) {
    struct Case {
        const char* what;
        ParentalGate::Task task;
        std::function<void(test::GameHarness&, ParentalGate&)> act;
        // True for the failed holds, which leave the gate up for another try; wrong keys, the
        // close button and the back key take it down.
        bool still_up;
    };
    const Case cases[] = {
        {"a wrong first key", ParentalGate::Task::sum,
         [](test::GameHarness& g, ParentalGate&) { test::guess_gate_wrong(g); }, false},
        {"the right first key, a wrong second", ParentalGate::Task::sum,
         [](test::GameHarness& g, ParentalGate& gate) {
             // Takes the digit after the right last one, wrapping from 9 to 0. For an answer of 14
             // this gives 5, so the keys typed are 1 and 5.
             const int wrong = (gate.answer() % 10 + 1) % 10;
             for (int digit : {1, wrong}) {
                 const engine::Vec2 at = test::Harness::screen_centre(*gate.key(digit));
                 g.tap(at.x, at.y);
             }
         },
         false},
        {"the close button", ParentalGate::Task::sum,
         [](test::GameHarness& g, ParentalGate& gate) { const engine::Vec2 c = test::Harness::screen_centre(*gate.close_button());
             g.tap(c.x, c.y); }, false},
        {"the back key", ParentalGate::Task::hold_dots,
         [](test::GameHarness& g, ParentalGate&) { g.back(); }, false},
        {"both dots for a moment", ParentalGate::Task::hold_dots,
         [](test::GameHarness& g, ParentalGate& gate) {
             const engine::Vec2 a = test::Harness::screen_centre(*gate.dot(0));
             const engine::Vec2 b = test::Harness::screen_centre(*gate.dot(1));
             g.down(1, a.x, a.y);
             g.down(2, b.x, b.y);
             // Two and a half seconds with both fingers down is too short to pass.
             g.advance(2.5);
             g.up(2, b.x, b.y);
             // The first finger stays down alone for another second, 3.5 seconds in all. Time with
             // one dot held must not complete the hold.
             g.advance(1.0);
             g.up(1, a.x, a.y);
             g.steps(1);
         },
         true},
        {"one dot held long", ParentalGate::Task::hold_dots,
         [](test::GameHarness& g, ParentalGate& gate) {
             const engine::Vec2 a = test::Harness::screen_centre(*gate.dot(0));
             g.down(1, a.x, a.y);
             // Twice as long as the short two-finger hold above, to show that no length of time
             // makes up for the missing second finger.
             g.advance(5.0);
             g.up(1, a.x, a.y);
             g.steps(1);
         },
         true},
        {"both dots, one finger sliding away", ParentalGate::Task::hold_dots,
         [](test::GameHarness& g, ParentalGate& gate) {
             const engine::Vec2 a = test::Harness::screen_centre(*gate.dot(0));
             const engine::Vec2 b = test::Harness::screen_centre(*gate.dot(1));
             g.down(1, a.x, a.y);
             g.down(2, b.x, b.y);
             g.advance(1.5);
             // Leaves the dot without lifting the finger, so the gate has to follow where a touch
             // is and not only whether it is down.
             g.move(2, b.x, b.y - 200);
             g.advance(2.0);
             g.move(2, b.x, b.y);  // back on the dot: it no longer counts
             // Both fingers have now been down for 5.5 seconds and back on their dots for the last
             // 2, yet the gate must not pass.
             g.advance(2.0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParentalGate* gate = open_with(c.task);
        ASSERT_NE(gate, nullptr);
        c.act(game, *gate);
        EXPECT_EQ(passes, 0);
        EXPECT_EQ(ParentalGate::current() != nullptr, c.still_up);
        // A gate that went down reports it exactly once; one still up has reported nothing.
        EXPECT_EQ(closes, c.still_up ? 0 : 1);
        EXPECT_EQ(touches_under, 0);
        EXPECT_EQ(keys_under, 0);
        // Cases that leave the gate up need it closed here, or the next open_with would get null.
        if (ParentalGate::current()) game.back();
        game.steps(1);
    }
}

TEST_F(ParentalGateTest, TheTaskChangesFromOneTimeToTheNext) {
    // Seeded, so that twenty draws are always the same twenty: unseeded, a run now and then drew
    // fewer different sums than asked for below.
    engine::seed_platform_random(20);
    std::set<std::string> questions;
    std::set<ParentalGate::Task> tasks;
    for (int i = 0; i < 20; ++i) {
        ParentalGate* gate = ParentalGate::open("a test", [](const engine::GatePass&) {});
        ASSERT_NE(gate, nullptr);
        questions.insert(gate->question());
        tasks.insert(gate->task());
        // The second request is refused while the first gate stands, and that gate stays usable:
        // the back key below still closes it.
        EXPECT_EQ(ParentalGate::open("a test", [](const engine::GatePass&) {}), nullptr)
            << "one gate at a time";
        game.back();
    }
    EXPECT_EQ(tasks.size(), 2u);
    // The text of the hold task counts as one of these questions too, so at least four different
    // sums are needed if that text never varies.
    EXPECT_GE(questions.size(), 5u);
}

// A grown-up with a mouse cannot hold two dots: the swap button gives the sum, and back.
TEST_F(ParentalGateTest, TheSwapButtonGivesTheOtherTaskWhichThenPasses) {
    ParentalGate* gate = open_with(ParentalGate::Task::hold_dots);
    ASSERT_NE(gate, nullptr);
    tap(*gate->swap_button());
    // The swap changes the task inside the same gate, so the pointer taken at the start stays good
    // for the rest of the test.
    ASSERT_EQ(ParentalGate::current(), gate);
    EXPECT_EQ(gate->task(), ParentalGate::Task::sum);
    tap(*gate->swap_button());
    EXPECT_EQ(gate->task(), ParentalGate::Task::hold_dots);
    // The third swap goes from hold to sum again, so the gate is solved on a task it was not
    // opened with.
    tap(*gate->swap_button());
    test::solve_gate(game);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(touches_under, 0);
}

TEST_F(ParentalGateTest, ThePassOpensOnlyRealAddresses) {
    engine::set_log_enabled(false);
    std::vector<bool> results;
    // open_url asks for a GatePass, and the gate hands one out only to its pass callback, so the
    // addresses are tried inside it.
    test::with_gate_pass(game, [&](const engine::GatePass& pass) {
        for (const char* url : {"https://example.org/dev?id=1", "mailto:someone@example.org", "",
                                "--help", "no scheme here"}) {
            results.push_back(engine::open_url(pass, url));
        }
    });
    engine::set_log_enabled(true);
    EXPECT_EQ(results, (std::vector<bool>{true, true, false, false, false}));
    // The refused strings must not reach the platform at all, so the list of opened addresses is
    // checked as well as the return values.
    EXPECT_EQ(game.opened_urls(), (std::vector<std::string>{"https://example.org/dev?id=1",
                                                            "mailto:someone@example.org"}));
}

}  // namespace
