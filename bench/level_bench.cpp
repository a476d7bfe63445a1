// The frame cost of every built level, a few seconds into play with its built-in player moving:
// one logic step plus drawing the scene offscreen with the software renderer, against the bare
// SDL calls that draw the same quads with the same textures (the calls the renderer made for
// that very frame, replayed by a plain loop). Also each level's logic step as a share of a
// 60 Hz frame. Levels are taken from the registry, so new ones are measured as they land.
//
//     level_bench [--frames N] [--levels 3,8,10]
//
// Prints a table and, for scripts/bench, one "figure <name> <value>" line per figure.

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "bench/game_boot.h"
#include "engine/backend/sdl/sdl_renderer.h"
#include "game/autoplay/driver.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct LevelFigures {
    int level = 0;
    double step_ms = 0, draw_ms = 0, raw_ms = 0;
    std::size_t calls = 0;
};

// Plays level n with its solver for `warm` steps (drawing each frame), then measures `frames`.
LevelFigures measure(int n, int warm, int frames) {
    bench::HeadlessGame game;
    LevelFigures f;
    f.level = n;
    if (!game.open_level(n)) return f;
    auto& director = engine::Director::instance();
    engine::OffscreenView* view = game.view();
    if (!view) return f;
    autoplay::AutoplayDriver driver(n);
    auto feed = [&] {
        for (const auto& e :
             driver.next(director.running_scene(), director.step_count(), director.in_transition())) {
            director.dispatcher().queue(e);
        }
    };
    for (int i = 0; i < warm; ++i) {
        feed();
        director.step();
        view->draw_frame();
    }
    engine::SdlRenderer& renderer = view->renderer();
    SDL_Renderer* sdl = renderer.sdl();
    std::vector<double> steps, draws, raws;
    std::vector<engine::SdlCall> trace;
    for (int i = 0; i < frames; ++i) {
        feed();  // the player's own thinking is not the game's cost
        auto t0 = Clock::now();
        director.step();
        steps.push_back(ms_since(t0));
        t0 = Clock::now();
        view->draw_frame();
        draws.push_back(ms_since(t0));
        // The same frame once more, keeping its SDL calls, then those calls alone.
        trace.clear();
        renderer.set_trace(&trace);
        view->draw_frame();
        renderer.set_trace(nullptr);
        t0 = Clock::now();
        engine::replay_sdl_calls(sdl, trace);
        SDL_RenderFlush(sdl);
        raws.push_back(ms_since(t0));
        f.calls = std::max(f.calls, trace.size());
    }
    f.step_ms = median(steps);
    f.draw_ms = median(draws);
    f.raw_ms = median(raws);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 240;
    std::set<int> only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--levels") == 0 && i + 1 < argc) {
            for (const char* p = argv[++i]; *p;) {
                only.insert(std::atoi(p));
                while (*p && *p != ',') ++p;
                if (*p == ',') ++p;
            }
        } else {
            std::fprintf(stderr, "usage: level_bench [--frames N] [--levels 3,8,10]\n");
            return 2;
        }
    }
    constexpr double kFrameMs = 1000.0 / 60.0;
    std::printf("%-6s %9s %9s %9s %9s %7s %11s %10s %6s\n", "level", "step ms", "draw ms",
                "frame ms", "raw ms", "ratio", "frame/8.3ms", "step/16.7", "calls");
    double worst_ratio = 0, worst_frame = 0, worst_share = 0;
    int measured = 0;
    for (int n : built_levels()) {
        if (!only.empty() && !only.count(n)) continue;
        const LevelFigures f = measure(n, 180, frames);
        if (f.raw_ms <= 0) {
            std::printf("%-6d could not be opened\n", n);
            continue;
        }
        ++measured;
        const double frame = f.step_ms + f.draw_ms;
        const double ratio = frame / f.raw_ms;
        const double share = f.step_ms / kFrameMs * 100.0;
        std::printf("%-6d %9.3f %9.3f %9.3f %9.3f %7.3f %11.3f %9.3f%% %6zu\n", n, f.step_ms,
                    f.draw_ms, frame, f.raw_ms, ratio, frame / (kFrameMs / 2), share, f.calls);
        std::printf("figure level_%d_frame_ratio %.4f\n", n, ratio);
        std::printf("figure level_%d_frame_ms %.4f\n", n, frame);
        std::printf("figure level_%d_step_share %.4f\n", n, share);
        worst_ratio = std::max(worst_ratio, ratio);
        worst_frame = std::max(worst_frame, frame);
        worst_share = std::max(worst_share, share);
        std::fflush(stdout);
    }
    std::printf("figure levels_measured %d\n", measured);
    std::printf("figure worst_frame_ratio %.4f\n", worst_ratio);
    std::printf("figure worst_frame_ms %.4f\n", worst_frame);
    std::printf("figure worst_step_share %.4f\n", worst_share);
    return measured > 0 ? 0 : 1;
}
