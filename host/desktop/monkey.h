#pragma once
// The monkey: random input weighted towards what small children do (taps on and around what
// shows, drags, quick repeated taps, several fingers at once, the back key, tilts and the game
// losing focus), over the shell and then every built level in turn. After its share of input in
// a level it checks that the level still times out, and after each stop that every screen on
// the way out still answers the back key. It reports what it sent and what it found.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/input/event_dispatcher.h"
#include "engine/scene/node.h"
#include "game/autoplay/child_input.h"

namespace autoplay {

class Monkey {
  public:
    /// Steps a level may take to show its result popup once it started: its two minutes of
    /// countdown and some slack for the popup.
    static constexpr std::uint64_t kResultDueSteps = 120 * 60 + 600;
    /// Steps a screen has to react to the back key.
    static constexpr std::uint64_t kBackDueSteps = 180;
    /// Node name of the host's exit confirmation, whose Yes would end the run: the monkey only
    /// ever answers it with No.
    static constexpr const char* kExitConfirmationName = "DesktopExitConfirmation";

    /// `inputs` gestures in all, shared out evenly over the shell and `levels`.
    Monkey(std::uint64_t inputs, std::uint64_t seed, std::vector<int> levels);

    /// Loses and regains the focus (the host's background and foreground calls).
    std::function<void()> focus_change;

    /// The input for logic step `step`, given the scene running before it. It may also open a
    /// level scene itself (at the start of a level's stop).
    std::vector<engine::InputEvent> next(engine::Scene* scene, std::uint64_t step,
                                         bool in_transition);

    bool done() const { return stage_ == Stage::done; }
    /// Problems found (a stuck scene, a level that never timed out); empty when none.
    const std::vector<std::string>& problems() const { return problems_; }
    /// What was sent and checked, a line per item.
    std::string report() const;

  private:
    enum class Stage { enter, play, await_result, back_check, done };

    void start_stop(std::uint64_t step);
    void finish_stop(std::uint64_t step);
    void open_level(std::uint64_t step);
    void queue_gesture(engine::Scene& scene);
    bool exit_confirmation(engine::Scene& scene, engine::Vec2* no_button) const;
    void problem(std::string what);

    std::uint64_t inputs_left_ = 0;
    std::uint64_t per_stop_ = 0;
    std::vector<int> stops_;  // 0: the shell, else a level
    std::size_t stop_ = 0;
    Stage stage_ = Stage::enter;
    ChildGestures gestures_;  // the gestures of the coming steps

    std::uint64_t stop_inputs_ = 0;
    int away_inputs_ = 0;  // inputs sent while a level stop's level was not running
    engine::Ptr<engine::Scene> level_scene_;
    std::uint64_t level_start_ = 0;
    std::uint64_t check_until_ = 0;
    int back_round_ = 0;
    engine::Ptr<engine::Scene> seen_scene_;  // the running scene, and the step it was first seen
    std::uint64_t seen_since_ = 0;
    std::uint64_t last_input_ = 0;  // the last step the monkey sent input in
    engine::Ptr<engine::Scene> back_scene_;
    std::size_t back_children_ = 0;
    bool back_sent_ = false;

    std::map<std::string, std::uint64_t> sent_;
    std::uint64_t sent_total_ = 0;
    std::uint64_t levels_opened_ = 0;
    std::uint64_t timeouts_seen_ = 0, results_seen_ = 0, backs_answered_ = 0;
    engine::Ptr<engine::Node> gate_seen_;  // the parents' gate last seen up
    std::uint64_t gates_seen_ = 0;
    std::vector<std::string> problems_;
};

}  // namespace autoplay
