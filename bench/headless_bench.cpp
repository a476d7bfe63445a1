// Headless speed and memory of the whole game played by the built-in player:
//   - game seconds per wall second without drawing, and with a shot (drawn and written as PNG)
//     every second of game time;
//   - the resident memory after each of 50 replays of one level in one process (it must stay
//     flat: whatever a level takes it gives back when it ends).
//
//     headless_bench [--replays N] [--level N]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/game_boot.h"
#include "game/autoplay/driver.h"

namespace {

using Clock = std::chrono::steady_clock;

// Resident memory now, in MB (0 where /proc does not say).
double resident_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

struct Run {
    std::uint64_t steps = 0;
    double seconds = 0;
    std::string outcome;
};

// Plays from the splash (or only `level`) until the player is done; `shots` draws and writes a
// picture every 60 steps into that folder.
Run play(std::optional<int> level, const std::string& shots) {
    Run run;
    auto& director = engine::Director::instance();
    autoplay::AutoplayDriver driver(level);
    engine::OffscreenView* view = dynamic_cast<engine::OffscreenView*>(engine::current_view());
    constexpr std::uint64_t kLimit = 60ull * 60 * 30;  // half an hour of game time at most
    // Shots are written as the session writes them: encoded apart, in order.
    engine::ShotWriter writer;
    int failed = 0;
    const auto t0 = Clock::now();
    const std::uint64_t first = director.step_count();
    while (!driver.done() && director.step_count() - first < kLimit) {
        for (const auto& e : driver.next(director.running_scene(), director.step_count(),
                                         director.in_transition())) {
            director.dispatcher().queue(e);
        }
        director.step();
        if (!shots.empty() && view && (director.step_count() - first) % 60 == 0) {
            view->draw_frame();
            writer.write(view->target(), shots + "/shot.png", [&failed](bool ok) { failed += !ok; });
            writer.deliver();
        }
    }
    writer.finish();
    if (failed > 0) std::printf("%d shots could not be written\n", failed);
    run.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    run.steps = director.step_count() - first;
    run.outcome = driver.outcome();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    int replays = 50, level = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--replays") == 0 && i + 1 < argc) {
            replays = std::max(2, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--level") == 0 && i + 1 < argc) {
            level = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: headless_bench [--replays N] [--level N]\n");
            return 2;
        }
    }
    const std::string shots =
        (std::filesystem::temp_directory_path() / ("mindloft_bench_shots_" + std::to_string(::getpid())))
            .string();
    std::filesystem::create_directories(shots);
    for (const bool drawing : {false, true}) {
        bench::HeadlessGame game;
        const Run run = play(std::nullopt, drawing ? shots : std::string());
        const double game_seconds = static_cast<double>(run.steps) / 60.0;
        const double speed = run.seconds > 0 ? game_seconds / run.seconds : 0;
        std::printf("whole game %s: %.0f game s in %.2f wall s = %.0f game s per s (%s)\n",
                    drawing ? "with a shot every game second" : "without drawing", game_seconds,
                    run.seconds, speed, run.outcome.c_str());
        std::printf("figure %s %.1f\n", drawing ? "headless_speed_shots" : "headless_speed", speed);
    }
    std::error_code ec;
    std::filesystem::remove_all(shots, ec);

    bench::HeadlessGame game;
    double after_first = 0, highest = 0, last = 0;
    for (int i = 0; i < replays; ++i) {
        if (!game.open_level(level, 1 + i)) {
            std::printf("level %d cannot be opened\n", level);
            return 1;
        }
        play(level, {});
        last = resident_mb();
        if (i == 0) after_first = last;
        highest = std::max(highest, last);
    }
    std::printf("level %d replayed %d times: %.1f MB after the first, %.1f MB after the last, "
                "%.1f MB at most\n", level, replays, after_first, last, highest);
    std::printf("figure replay_growth_mb %.2f\n", std::max(last, highest) - after_first);
    return 0;
}
