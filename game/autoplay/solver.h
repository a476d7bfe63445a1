#pragma once
// The built-in player's level solvers. A solver looks at the running level scene the way a child
// looks at the screen (which pictures are where, their tags and opacities) and answers with the
// input a finger, the back key or a tilt would give. It never calls into the puzzle: its input
// goes through the same queue as the window's, so the game cannot tell it from a player.
//
// A solver may be made at any moment of its level, not only at the start: after a child has
// played for a while (chaos.h) it is made fresh and must win from whatever shows. So it reads
// the state from the scene each time it decides, never from what it remembers of the start.
//
// The driver calls next() once per logic step s, before the step, and queues what it returns;
// the queue is dispatched at the start of step s.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/input/event_dispatcher.h"
#include "engine/scene/node.h"

class LevelFrame;

namespace autoplay {

/// A touch of finger `id` at a point of the screen (design units, before any layer's scaling).
engine::InputEvent touch_event(engine::TouchPhase phase, int id, engine::Vec2 screen_point);
/// A key press or release (engine::kKeyBack is the back key).
engine::InputEvent key_event(int key, bool pressed);
/// A tilt reading of the accelerometer.
engine::InputEvent tilt_event(double x, double y, double z);

/// The number in a picture name "<prefix><n>.png" ("Phase_1_main_12.png", "Phase_1_main_"
/// gives 12), or 0 when the name is not of that form.
int picture_number(const std::string& picture, const std::string& prefix);

/// Where a node's centre shows on the screen.
engine::Vec2 screen_centre(const engine::Node& node);

/// The level layer of a running level scene, or null when the scene is no level.
LevelFrame* level_layer(engine::Scene& scene);

/// The result popup as the player sees it.
struct ResultPopupView {
    /// The popup reports a solved level (its backdrop carries the marker).
    bool success = false;
    /// The popup has grown to full size, so its buttons are where they will stay.
    bool grown = false;
    /// Screen centre of Home; none in the one-button popup.
    std::optional<engine::Vec2> home;
    /// Screen centre of Next (after a success), Replay (after a failure) or the single button.
    engine::Vec2 next;
    /// The popup layer, to tell one level's popup from the next; only compared, never used.
    const engine::Node* layer = nullptr;
};
/// The popup of a level scene, when one is up.
std::optional<ResultPopupView> read_result_popup(engine::Scene& scene);

/// Plays one level. One object per opening of the level.
class LevelSolver {
  public:
    virtual ~LevelSolver() = default;
    /// Input for logic step `step` of the running level scene; empty to wait.
    virtual std::vector<engine::InputEvent> next(engine::Scene& scene, std::uint64_t step) = 0;
    /// True once the puzzle is over (the result popup is up); the driver then works the popup.
    virtual bool done(engine::Scene& scene) const;
};

/// A fresh solver for level n (1 … 20), found through the class name of its row in the level
/// table (so level 13 gets level_6's solver); null while that class has none.
std::unique_ptr<LevelSolver> make_solver_for(int level);

using SolverFactory = std::unique_ptr<LevelSolver> (*)(int level);
/// Registers the solver of a level class; used by MINDLOFT_REGISTER_SOLVER.
bool register_solver(const char* class_name, SolverFactory create);
/// What is wrong between the solvers, the level classes and the level table: a solver
/// registered twice, for a class no row names, or for a class that is not built, and a built
/// level class without a solver. Empty when all is well.
std::vector<std::string> solver_registry_problems();

}  // namespace autoplay

#define MINDLOFT_SOLVER_CONCAT_(a, b) a##b
#define MINDLOFT_SOLVER_CONCAT(a, b) MINDLOFT_SOLVER_CONCAT_(a, b)
/// Registers `solver` (constructed from the level number) as the solver of level class `cls`.
#define MINDLOFT_REGISTER_SOLVER(cls, solver)                                                   \
    namespace {                                                                                 \
    [[maybe_unused]] const bool MINDLOFT_SOLVER_CONCAT(registered_solver_, __LINE__) =          \
        ::autoplay::register_solver(#cls,                                                       \
                                    [](int level) -> std::unique_ptr<::autoplay::LevelSolver> { \
                                        return std::make_unique<solver>(level);                 \
                                    });                                                         \
    }

namespace autoplay {}  // namespace autoplay
