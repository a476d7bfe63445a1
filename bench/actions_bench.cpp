// One action-and-scheduler step for 10 000 nodes, against a hand-written loop doing the same
// arithmetic on plain structs. Prints the ratio of the two.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "engine/actions/action.h"
#include "engine/director/director.h"
#include "engine/scene/node.h"

using namespace engine;

namespace {

constexpr int kNodes = 10000;
constexpr double kDt = 1.0 / 60.0;

// The same work without the engine: a four-step sequence and an interval timer per object.
struct Plain {
    // The from_ values are where the running stage began. from_x and from_y keep their start at 0;
    // from_sx and from_sy are taken again when stage 1 begins, so the scale eases from whatever it
    // was then.
    float x = 0, y = 0, sx = 1, sy = 1;
    float from_x = 0, from_y = 0, from_sx = 1, from_sy = 1;
    double elapsed = 0;
    // Goes 0 to 3 and never back; at 3 the sequence is over and only the timer still does work.
    int stage = 0;
    double timer_elapsed = 0;
    unsigned fired = 0;
};

// Both sides count their callbacks here, so the callbacks have an effect that must really be
// carried out.
long g_calls = 0;

void plain_step(std::vector<Plain>& items) {
    for (auto& p : items) {
        // Counts from the start of the sequence and is not reset between stages, so the stages end
        // at 1, 2 and 3 s and time left over from one carries into the next.
        p.elapsed += kDt;
        // Stage 0: MoveTo 1 s to (100, 50); 1: ScaleTo 1 s to 2; 2: DelayTime 1 s; 3: call.
        if (p.stage == 0) {
            // Capped at 1 because the step that ends the stage can land a little past 1 s, and the
            // object must stop on the target rather than beyond it.
            float t = static_cast<float>(std::min(1.0, p.elapsed / 1.0));
            p.x = p.from_x + (100 - p.from_x) * t;
            p.y = p.from_y + (50 - p.from_y) * t;
            if (p.elapsed >= 1.0) {
                p.stage = 1;
                p.from_sx = p.sx;
                p.from_sy = p.sy;
            }
        } else if (p.stage == 1) {
            float t = static_cast<float>(std::min(1.0, (p.elapsed - 1.0) / 1.0));
            p.sx = p.from_sx + (2 - p.from_sx) * t;
            p.sy = p.from_sy + (2 - p.from_sy) * t;
            if (p.elapsed >= 2.0) p.stage = 2;
        } else if (p.stage == 2) {
            if (p.elapsed >= 3.0) {
                p.stage = 3;
                ++g_calls;
            }
        }
        p.timer_elapsed += kDt;
        // Each firing is due at a multiple of 0.5 s, so lateness never adds up: with fired at 2
        // the next is due at 1.5 s. One check per step is enough because a step is far shorter
        // than the interval.
        if (p.timer_elapsed >= 0.5 * (p.fired + 1)) {
            ++p.fired;
            ++g_calls;
        }
    }
}

// Makes new actions on each call, so no two nodes share the progress of one action.
ActionList make_steps() {
    return {MoveTo::create(1, {100, 50}), ScaleTo::create(1, 2), DelayTime::create(1),
            CallFunc::create([] { ++g_calls; })};
}

Ptr<Scene> build_scene() {
    auto scene = Scene::create();
    for (int i = 0; i < kNodes; ++i) {
        auto n = make<Node>();
        n->run_action(Sequence::create(make_steps()));
        n->schedule([](float) { ++g_calls; }, 0.5f, "tick");
        scene->add_child(n);
    }
    return scene;
}

// Average cost of one step over a window of steps (the sequence runs 3 s = 180 steps).
constexpr int kWindow = 180;

// Each iteration plays the whole 3 s sequence on a new scene, because a finished sequence would
// leave only the timers to measure. Building is kept off the clock, and the item count is node
// steps: 180 x 10 000 per iteration.
void BM_EngineStep(benchmark::State& state) {
    auto& d = Director::instance();
    for (auto _ : state) {
        state.PauseTiming();
        d.reset();
        d.run_with_scene(build_scene());
        state.ResumeTiming();
        for (int i = 0; i < kWindow; ++i) d.step();
    }
    d.reset();
    state.SetItemsProcessed(state.iterations() * kWindow * kNodes);
}

void BM_PlainStep(benchmark::State& state) {
    std::vector<Plain> items;
    for (auto _ : state) {
        state.PauseTiming();
        // Puts each object back to stage 0 with its timer at zero; without it later iterations
        // would time finished sequences.
        items.assign(kNodes, Plain{});
        state.ResumeTiming();
        for (int i = 0; i < kWindow; ++i) plain_step(items);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kWindow * kNodes);
}

BENCHMARK(BM_EngineStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Times both sides in one run, interleaved, and prints engine / hand-written.
double measure(bool engine_side) {
    auto& d = Director::instance();
    std::vector<Plain> items(kNodes);
    if (engine_side) {
        d.reset();
        d.run_with_scene(build_scene());
    }
    // Read after the scene is built, so setup stays out of the figure.
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kWindow; ++i) {
        if (engine_side) {
            d.step();
        } else {
            plain_step(items);
        }
    }
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(items.data());
    if (engine_side) d.reset();
    return std::chrono::duration<double>(t1 - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The lowest of seven rounds is kept, since other load on the machine can only make a round
    // slower. The sides alternate so that a slow spell does not fall on one alone.
    double best_engine = 1e9, best_plain = 1e9;
    for (int round = 0; round < 7; ++round) {
        best_engine = std::min(best_engine, measure(true));
        best_plain = std::min(best_plain, measure(false));
    }
    // A round is 180 steps timed in seconds, so 0.09 s is printed as 0.5 ms/step.
    std::printf("action+scheduler step, %d nodes: engine %.3f ms/step, hand-written %.3f ms/step\n",
                kNodes, best_engine * 1000 / kWindow, best_plain * 1000 / kWindow);
    std::printf("ratio engine / hand-written: %.2f (goal <= 1.5)\n", best_engine / best_plain);
    benchmark::Shutdown();
    return 0;
}
