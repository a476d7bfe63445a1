#pragma once
// The replay file: the seeds of a session and every input event at the logic step it was
// delivered in, one item a line, so that a session can be played again exactly.
//
//   mindloft-replay 1          first item of every file
//   seed 1718000000            layout seed (optional)
//   voice-seed 42              platform random seed (optional)
//   start level 7              the session started in level 7 instead of the splash (optional)
//   120 down 0 495 321         touch 0 down at (495, 321) design units of the screen
//   121 move 0 496 320
//   122 up 0 496 320
//   300 key back               the back key, pressed and released
//   400 tilt 0.25 -0.5 0       acceleration x y z
//
// A '#' starts a comment; blank lines are ignored. Header items come before the first event,
// each at most once; event steps never go down.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/input/event_dispatcher.h"

namespace autoplay {

/// First word of a replay file and the version this build reads and writes.
inline constexpr const char* kReplayMagic = "mindloft-replay";
inline constexpr int kReplayVersion = 1;

/// One input event and the logic step (counted from 0 at launch) it is dispatched in.
struct TimedInput {
    std::uint64_t step = 0;
    engine::InputEvent event;
};

/// A parsed replay file.
struct ReplayScript {
    std::optional<long> seed;
    std::optional<std::uint64_t> voice_seed;
    std::optional<int> start_level;
    /// In file order; steps never decrease. A "key back" item gives two events (press, release).
    std::vector<TimedInput> events;
};

/// A line that is not a valid item. what() names the line by number and text.
class ReplayFormatError : public std::runtime_error {
public:
    ReplayFormatError(int line, std::string text, const std::string& reason);
    /// 1-based line number (0 when the problem is the file as a whole, e.g. it is empty).
    int line() const { return line_; }
    /// The offending line as it was read.
    const std::string& text() const { return text_; }
    /// What is wrong with it.
    const std::string& reason() const { return reason_; }

private:
    int line_;
    std::string text_;
    std::string reason_;
};

/// Reads a whole replay file. Throws ReplayFormatError at the first malformed line.
ReplayScript parse_replay(std::istream& in);
ReplayScript parse_replay_text(const std::string& text);

/// The header lines for these seeds and start level (absent ones are left out).
std::string format_replay_header(const ReplayScript& script);
/// The line of one delivered event without its newline; nullopt for events the format does
/// not carry (key presses, which a "key back" item implies, and keys other than back). A
/// cancelled touch is written as "up": no input source produces one.
std::optional<std::string> format_replay_event(std::uint64_t step, const engine::InputEvent& e);
/// A whole file: header, then every event that format_replay_event carries.
std::string format_replay(const ReplayScript& script);

}  // namespace autoplay
