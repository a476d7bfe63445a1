#pragma once
// Shared steps of the level tests: the game launched headless with a level opened the way the
// level select opens it, a clock that counts from the level's set-up, and the autoplay driver.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "engine/backend/headless/recording_audio.h"
#include "engine/services/random.h"
#include "game/autoplay/solver.h"
#include "game/levels/level_frame.h"
#include "game/levels/level_random.h"
#include "game/levels/level_registry.h"
#include "support/game_harness.h"

namespace test {

/// The layout shuffle written out on its own, to check the game's against: 1 … n, then twice
/// over each place from the second on exchanged with a place drawn from the seed's rand48
/// among it and those before it.
inline std::vector<int> shuffled_from(long seed, int n) {
    engine::Rand48 r(seed);
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i + 1;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 1; i < v.size(); ++i) {
            std::swap(v[i], v[static_cast<std::size_t>(r.next()) % (i + 1)]);
        }
    }
    return v;
}

/// First node of type T in the running scene, or null.
template <class T>
T* find_type(Harness& h) {
    return dynamic_cast<T*>(
        h.find([](engine::Node& n) { return dynamic_cast<T*>(&n) != nullptr; }));
}

// A level with no puzzle of its own: the test decides when it is solved. It takes the row of
// whichever level number it is given, so the frame can be checked against every row. It records
// the touches that reach its puzzle hooks, and can lock its start on the common backdrop.
class ProbeLevel : public LevelFrame {
  public:
    explicit ProbeLevel(int n, float start_lock = 0, bool lock_holds_popup = false)
        : LevelFrame(n), lock_(start_lock), lock_holds_popup_(lock_holds_popup) {}
    void solve() {
        solved_ = true;
        level_solved({0.75f, 0.75f, 0.5f});
    }
    /// Changes what the success test would say from now on, without the success path.
    void set_solved(bool solved) { solved_ = solved; }
    /// Touch phases the puzzle got, in order: 'b', 'm', 'e'.
    std::string touches;
    /// Per-frame updates run so far.
    int updates = 0;
    void update(float) override { ++updates; }

  protected:
    bool build_puzzle() override { return true; }
    bool is_solved() const override { return solved_; }
    float start_lock_seconds() const override { return lock_; }
    bool checks_start_lock() const override { return lock_ > 0; }
    bool start_lock_holds_popup() const override { return lock_holds_popup_; }
    void puzzle_touches_began(const std::vector<engine::Touch*>&) override { touches += 'b'; }
    void puzzle_touches_moved(const std::vector<engine::Touch*>&) override { touches += 'm'; }
    void puzzle_touches_ended(const std::vector<engine::Touch*>&) override { touches += 'e'; }

  private:
    bool solved_ = false;
    float lock_;
    bool lock_holds_popup_;
};

/// Launched game; the layout seed is pinned per test and released afterwards.
class LevelTest : public GameTest {
  protected:
    void SetUp() override { game.launch(); }
    void TearDown() override { set_layout_seed_override(std::nullopt); }

    /// Opens level n as the level select does and starts its clock.
    LevelFrame* open_level(int n) {
        auto scene = create_level_scene(n);
        EXPECT_TRUE(scene) << "level " << n << " has no scene";
        if (!scene) return nullptr;
        game.director().replace_scene(scene);
        zero_ = game.step_count();
        return level();
    }
    /// Opens an already built scene (a fixture level) the same way.
    LevelFrame* open_scene(engine::Ptr<engine::Scene> scene) {
        game.director().replace_scene(std::move(scene));
        zero_ = game.step_count();
        return level();
    }
    LevelFrame* level() { return find_type<LevelFrame>(game); }

    /// Runs until `seconds` after the level's set-up (whole steps).
    void at(double seconds) {
        const auto target = zero_ + static_cast<std::uint64_t>(std::llround(seconds * 60.0));
        ASSERT_GE(target, game.step_count()) << "the clock cannot go back to " << seconds << " s";
        game.steps(static_cast<int>(target - game.step_count()));
    }
    double now() { return static_cast<double>(game.step_count() - zero_) / 60.0; }

    /// Taps the centre of a node as it shows on screen.
    void tap_node(const engine::Node& n) {
        const engine::Vec2 p = Harness::screen_centre(n);
        game.tap(p.x, p.y);
    }
    /// Taps a point given in the level layer's coordinates.
    void tap_in_layer(engine::Vec2 p) {
        const engine::Vec2 s = level()->convert_to_world_space(p);
        game.tap(s.x, s.y);
    }

    /// Lets a solver play the running level through the input queue until it is done or
    /// `limit` s have passed; true when it finished.
    bool play(autoplay::LevelSolver& solver, double limit = 130) {
        const auto last = game.step_count() + static_cast<std::uint64_t>(limit * 60);
        while (game.step_count() < last) {
            engine::Scene* scene = game.scene();
            if (!scene) return false;
            if (solver.done(*scene)) return true;
            for (const auto& e : solver.next(*scene, game.step_count())) {
                game.director().dispatcher().queue(e);
            }
            game.steps(1);
        }
        return false;
    }

    /// Effects started so far with their step, in order.
    std::vector<engine::AudioPlay> effects_played() {
        std::vector<engine::AudioPlay> out;
        for (const auto& p : game.audio().plays()) {
            if (p.kind == "effect") out.push_back(p);
        }
        return out;
    }
    int plays_of(const std::string& file) {
        int n = 0;
        for (const auto& p : effects_played()) n += p.file == file;
        return n;
    }

    std::uint64_t zero_ = 0;
};

}  // namespace test
