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
#include <deque>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/event_dispatcher.h"

namespace autoplay {

/// First word of a replay file and the version this build reads and writes.
inline constexpr const char* kReplayMagic = "mindloft-replay";
inline constexpr int kReplayVersion = 1;

/// The last step an event may name: 24 hours of game time. A later one is refused, so that a
/// damaged step can neither keep a headless run going for ever nor wrap round.
inline constexpr std::uint64_t kMaxReplayStep = 24ull * 60 * 60 * 60;
/// The longest line a replay may hold; a longer one is refused without being read whole.
inline constexpr std::size_t kMaxReplayLine = 4096;
/// At most this many characters of a bad line are shown in a message.
inline constexpr std::size_t kShownLineLength = 80;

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
    /// The offending line as it was read (at most kMaxReplayLine characters of it).
    const std::string& text() const { return text_; }
    /// What is wrong with it.
    const std::string& reason() const { return reason_; }

private:
    int line_;
    std::string text_;
    std::string reason_;
};

/// Reads a replay a line at a time, so that a long file is never held whole: the header items
/// when made, then one event per next().
class ReplayReader {
public:
    /// Reads up to the first event. Throws ReplayFormatError at a malformed line.
    explicit ReplayReader(std::istream& in);
    /// The same, reading from a stream it keeps.
    explicit ReplayReader(std::unique_ptr<std::istream> in);
    ~ReplayReader();
    ReplayReader(const ReplayReader&) = delete;
    ReplayReader& operator=(const ReplayReader&) = delete;

    /// Seeds and start level; its events are always empty.
    const ReplayScript& header() const { return header_; }
    /// The next event in file order, none at the end. Throws ReplayFormatError.
    std::optional<TimedInput> next();
    /// True when reading stopped on an error of the stream (not of the file's text).
    bool read_failed() const;

private:
    class Parser;
    bool fill();

    std::unique_ptr<std::istream> owned_;
    std::istream& in_;
    std::unique_ptr<Parser> parser_;
    ReplayScript header_;
    std::deque<TimedInput> pending_;
    int line_number_ = 0;
    bool at_end_ = false;
};

/// A line of a file as a message shows it: control characters and bytes outside printable ASCII
/// escaped (\xNN), cut to kShownLineLength characters with "..." after.
std::string shown_line(std::string_view line);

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
