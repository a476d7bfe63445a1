// What a window's frame costs on the screens that move: each frame is recorded, compared with
// the one before and only its changed areas are redrawn (over a backdrop of what stayed the
// same), as the window does, offscreen with the software renderer at 1024 x 768. Levels play
// with their built-in player; the main screen is reached from the splash as at start-up.
//
//     redraw_bench [--frames N] [--screens main,14,17] [--save DIR]
//
// --save writes each screen's last frame, as the redraws left it, to DIR/redraw-<screen>.png.
// Prints a table and, for scripts/bench, one "figure <name> <value>" line per screen.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/game_boot.h"
#include "engine/backend/sdl/sdl_renderer.h"
#include "engine/scene/draw_list.h"
#include "game/autoplay/driver.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double median_ms = 0, mean_ms = 0;
    double changed_share = 0;  // of the output's pixels, mean
    double areas = 0;          // per frame, mean
};

// Steps `warm` frames (drawing each as the window would), then measures `frames`.
Figures measure(bench::HeadlessGame& game, int level, int warm, int frames) {
    auto& director = engine::Director::instance();
    engine::OffscreenView* view = game.view();
    engine::SdlRenderer& renderer = view->renderer();
    const engine::Size out = view->frame_size();
    std::unique_ptr<autoplay::AutoplayDriver> driver;
    if (level > 0) driver = std::make_unique<autoplay::AutoplayDriver>(level);
    engine::DrawList shown, next;
    auto record = [&](engine::DrawList& list) {
        list.begin(engine::exact_fit_transform(director.design_size(), out), out);
        director.draw(list);
    };
    record(shown);
    renderer.redraw(shown, {shown.bounds()});
    std::vector<double> times;
    double changed = 0, areas = 0;
    for (int i = 0; i < warm + frames; ++i) {
        if (driver) {
            for (const auto& e : driver->next(director.running_scene(), director.step_count(),
                                              director.in_transition())) {
                director.dispatcher().queue(e);
            }
        }
        director.step();
        const auto t0 = Clock::now();
        record(next);
        const auto rects = engine::DrawList::changed_areas(shown, next);
        if (!rects.empty()) renderer.redraw(next, rects, &shown);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (i >= warm) {
            times.push_back(ms);
            long px = 0;
            for (const auto& r : rects) px += r.area();
            changed += static_cast<double>(px) / (out.width * out.height);
            areas += static_cast<double>(rects.size());
        }
        std::swap(shown, next);
    }
    Figures f;
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    f.median_ms = sorted[sorted.size() / 2];
    for (double t : times) f.mean_ms += t / static_cast<double>(times.size());
    f.changed_share = 100.0 * changed / frames;
    f.areas = areas / frames;
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 300;
    std::vector<std::string> screens = {"main", "14", "17"};
    std::string save_dir;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--screens") == 0 && i + 1 < argc) {
            screens.clear();
            std::string list = argv[++i];
            for (std::size_t at = 0; at <= list.size();) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                if (comma > at) screens.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) {
            save_dir = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: redraw_bench [--frames N] [--screens main,14,17] [--save DIR]\n");
            return 2;
        }
    }
    std::printf("%-8s %10s %9s %12s %8s\n", "screen", "median ms", "mean ms", "changed px",
                "areas");
    int measured = 0;
    for (const std::string& screen : screens) {
        bench::HeadlessGame game;
        int level = 0;
        int warm = 120;
        if (screen == "main") {
            // The splash, then the main screen flying in; measured once it has settled.
            for (int i = 0; i < 60 * 9; ++i) engine::Director::instance().step();
        } else {
            level = std::atoi(screen.c_str());
            if (level <= 0 || !game.open_level(level)) {
                std::printf("%-8s could not be opened\n", screen.c_str());
                continue;
            }
            warm = 180;
        }
        if (!game.view()) continue;
        const Figures f = measure(game, level, warm, frames);
        ++measured;
        if (!save_dir.empty()) game.view()->save_png(save_dir + "/redraw-" + screen + ".png");
        std::printf("%-8s %10.3f %9.3f %11.1f%% %8.1f\n", screen.c_str(), f.median_ms, f.mean_ms,
                    f.changed_share, f.areas);
        std::printf("figure redraw_%s_ms %.4f\n", screen.c_str(), f.mean_ms);
        std::fflush(stdout);
    }
    return measured > 0 ? 0 : 1;
}
