// One frame of a scene at a level's real scale: 300 sprites in a squeezed layer, every one
// pulsing with a repeated scale sequence, a quarter of them also on a move-then-call sequence, 40
// interval timers and a label; a frame is one logic step plus drawing on the software renderer
// (offscreen 1024 x 768). Reports the step alone and the whole frame, so the share of a frame
// that the action and timer walks take can be read off directly.
//
//     level_frame_bench                 Google Benchmark timings
//     level_frame_bench --frames N      just runs N frames (for callgrind: the walks are
//                                       engine::ActionManager::update and
//                                       engine::Scheduler::update)

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/actions/action.h"
#include "engine/backend/headless/offscreen_view.h"
#include "engine/director/director.h"
#include "engine/scene/label.h"
#include "engine/scene/sprite.h"
#include "engine/services/texture_cache.h"

namespace {

using namespace engine;

constexpr int kSprites = 300;
constexpr int kTimers = 40;
long g_calls = 0;

void make_picture(const std::string& key, int w, int h, Color4B colour) {
    Image s(w, h);
    for (std::size_t i = 0; i < s.rgba.size(); i += 4) {
        s.rgba[i] = colour.r, s.rgba[i + 1] = colour.g, s.rgba[i + 2] = colour.b;
        s.rgba[i + 3] = colour.a;
    }
    TextureCache::instance().add_image(key, std::move(s));
}

void build_scene() {
    auto& d = Director::instance();
    d.reset();
    make_picture("frame_bench_bg.png", 1206, 768, {120, 200, 120, 255});
    make_picture("frame_bench_item.png", 60, 60, {240, 160, 60, 255});

    auto scene = Scene::create();
    auto level = Layer::create();
    level->set_scale_x(0.85f);
    scene->add_child(level);
    auto bg = Sprite::create("frame_bench_bg.png");
    bg->set_position(512, 384);
    level->add_child(bg);
    for (int i = 0; i < kSprites; ++i) {
        auto item = Sprite::create("frame_bench_item.png");
        item->set_position(40 + (i % 20) * 50.0f, 40 + (i / 20) * 46.0f);
        level->add_child(item);
        item->run_action(
            RepeatForever::create(seq({ScaleTo::create(0.5f, 1.1f), ScaleTo::create(0.5f, 1.0f)})));
        if (i % 4 == 0) {
            item->run_action(seq({DelayTime::create(0.1f * (i % 7)), MoveBy::create(2.0f, {5, 0}),
                                  CallFunc::create([] { ++g_calls; })}));
        }
        if (i < kTimers) item->schedule([](float) { ++g_calls; }, 0.25f, "tick");
    }
    auto label = Label::create_with_system_font("1:59", "DejaVu Sans", 50);
    label->set_position(512, 740);
    level->add_child(label);
    d.run_with_scene(scene);
    d.step();
}

void BM_Step(benchmark::State& state) {
    build_scene();
    auto& d = Director::instance();
    for (auto _ : state) d.step();
    Director::instance().reset();
}

void BM_Frame(benchmark::State& state) {
    build_scene();
    auto& d = Director::instance();
    SurfaceTarget target({1024, 768});
    for (auto _ : state) {
        d.step();
        target.draw_running_scene();
    }
    Director::instance().reset();
}

BENCHMARK(BM_Step)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    prepare_headless_sdl();
    if (argc == 3 && std::strcmp(argv[1], "--frames") == 0) {
        const int frames = std::atoi(argv[2]);
        build_scene();
        SurfaceTarget target({1024, 768});
        for (int i = 0; i < frames; ++i) {
            Director::instance().step();
            target.draw_running_scene();
        }
        Director::instance().reset();
        std::printf("%d frames, %ld calls\n", frames, g_calls);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
