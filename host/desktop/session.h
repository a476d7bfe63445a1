#pragma once
// One run of the game as the command line shapes it: where it starts, which seeds it uses, who
// plays (the built-in player, a replay file or the person at the window), what it records and
// when a headless run ends. The host calls prepare() before the launch handler, start() right
// after it (before the first logic step) and finish() when the frame loop is over. Per-step work
// runs at the start of every logic step from the director's main-thread queue, so it works the
// same under the headless loop, the window loop and the test harness.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/director/application.h"
#include "host/desktop/replay.h"
#include "host/desktop/report.h"

namespace autoplay {

struct SessionOptions {
    /// Start in this level's scene instead of the splash.
    std::optional<int> start_level;
    /// The built-in player plays.
    bool autoplay = false;
    /// The built-in player plays the whole game again from the title screen each time it is
    /// done, until the run is ended otherwise (soak runs).
    bool repeat = false;
    /// Input comes from this replay.
    std::optional<ReplayScript> replay;
    /// When set, the replay's events are read from here as the run goes (the header is in
    /// `replay`, whose own events are then not used).
    std::shared_ptr<ReplayReader> replay_events;
    /// With a replay: when its input has run out, the level's solver plays on from there.
    bool then_autoplay = false;
    /// Random child-like input inside the start level for this many steps, then its solver
    /// plays on (0: none).
    std::uint64_t chaos_steps = 0;
    /// The monkey sends this many random inputs over the shell and every built level (0: none).
    std::uint64_t monkey_inputs = 0;
    /// Layout seed and platform random seed given on the command line.
    std::optional<long> seed;
    std::optional<std::uint64_t> voice_seed;
    /// Write a replay file here (empty: none).
    std::string record_path;
    /// Write the report here at the end ("-": standard output; empty: none).
    std::string report_path;
    /// Write screenshots into this folder (empty: none).
    std::string shots_dir;
    /// Keep here one line on what the game shows, rewritten whenever it changes (empty: none):
    /// "scene=Main_Screen level=0 taps=1 popup=none". `taps` is 1 while the scene would take a
    /// tap (no transition, touch on, the title screen's start lock over); `popup` is none,
    /// growing, success or failure.
    std::string status_path;
    /// End the run by itself: when the player is done or the replay has run out (10 s after its
    /// last event). Only headless runs end so; a window stays open until it is closed.
    bool end_by_itself = false;
};

/// Game time a run goes on after the last input of a replay or of the built-in player.
inline constexpr std::uint64_t kTailSteps = 600;

/// Screenshots are taken this long after a scene became the running one; the splash, which
/// leaves after 2.5 s, sooner.
inline constexpr std::uint64_t kShotSettleSteps = 180;
inline constexpr std::uint64_t kSplashShotSteps = 90;
/// In replayed runs a screenshot is also taken once the screen has settled after a finger was
/// lifted and nothing else happened for this long (a page slide of the level select takes 1.5 s),
/// so a recorded tour of the menus leaves a picture of every state it reached.
inline constexpr std::uint64_t kInputShotSteps = 96;

class Session {
  public:
    /// Checks the options against each other and against the replay's header, and that the
    /// start level can be opened. Returns a message for the user when they do not fit.
    static std::optional<std::string> check(const SessionOptions& options);

    explicit Session(SessionOptions options);
    /// Detaches everything it installed (observers, the seed pin, the step hook).
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    /// Before the launch handler: pins the seeds, opens the record file and writes its header,
    /// creates the shots folder, starts logging sounds and delivered input. Returns an error
    /// message when a file or folder cannot be used.
    std::optional<std::string> prepare();
    /// Right after the launch handler: opens the start level, starts the report's scene list
    /// and the per-step work.
    void start();
    /// After the frame loop: writes the report. Returns an error message when it cannot.
    std::optional<std::string> finish();

    /// The report as it stands now.
    SessionReport report() const;
    /// The layout seed pinned for the run (none: the clock decides at each shuffle).
    std::optional<long> layout_seed() const;
    /// The platform random seed set for the run (none: the OS seeded it).
    std::optional<std::uint64_t> voice_seed() const;
    /// Why the built-in player stopped (empty when it has not, or does not play).
    std::string autoplay_outcome() const;
    /// In runs where the solver takes over from a child's input or a replay's: how the level
    /// ended, as a line, and whether that is as it must be (won, or a result the level had
    /// declared before the solver took over). None in other runs.
    std::optional<std::string> hand_over_outcome() const;
    bool hand_over_holds() const;
    /// Screenshots written so far.
    int shots_written() const;
    /// What the monkey sent and found (empty without one); the problems it found.
    std::string monkey_report() const;
    std::size_t monkey_problems() const;

    /// Wraps an application so that start() runs right after its launch handler; for frame
    /// loops that call the launch handler themselves. The session must outlive the wrapper.
    std::unique_ptr<engine::Application> wrap(engine::Application& app);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace autoplay
