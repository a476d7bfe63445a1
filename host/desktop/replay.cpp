/*
 * Turns replay text into timed input events and writes events back in the same line format.
 * ReplayReader pulls one line at a time and hands it to its Parser, which fills the reader's
 * header or appends to the reader's queue; next() empties that queue and reads on only when it is
 * empty. The constructor already reads as far as the first event, so the header is complete before
 * a caller can ask for it. A malformed line surfaces as a ReplayFormatError when reading reaches
 * it, so next() may have delivered earlier events by then.
 */
#include "engine/base/float_chars.h"
#include "host/desktop/replay.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <sstream>
#include <string_view>

#include "game/state/level_table.h"

namespace autoplay {

namespace {

// The words are views into the caller's text, which must outlive them. Runs of blanks count as one
// separator and no word is empty: " 120  down " gives "120" and "down".
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

template <typename T>
bool read_number(std::string_view word, T& out) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = engine::from_chars(word.data(), end, out);
    // The whole word has to be used up, so "12x" is refused instead of being read as 12.
    if (ec != std::errc() || ptr != end) return false;
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(out);
    return true;
}

// Shortest text that reads back to the same value, whatever the locale.
template <typename T>
std::string number_text(T value) {
    char buf[64];
    auto [ptr, ec] = engine::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, ec == std::errc() ? ptr : buf);
}

// Reads one line without its end; false at the end of the input. Stops storing at the cap, so
// that `line` longer than kMaxReplayLine means the line is too long.
bool read_line(std::istream& in, std::string& line) {
    line.clear();
    std::streambuf* buf = in.rdbuf();
    // Characters come straight from the stream buffer, so the stream's own state flags are not
    // consulted before reading.
    if (!buf) return false;
    bool any = false;
    for (;;) {
        const int c = buf->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            // A last line without a newline still counts as a line; the call after it finds
            // nothing and returns false.
            return any;
        }
        any = true;
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
        if (line.size() > kMaxReplayLine) return true;
    }
}

// A step word: digits, perhaps after a minus sign (which is out of range, not another item).
bool looks_like_step(std::string_view word) {
    // "-5" counts as a step and gets the out-of-range message; a lone "-" or "12a" does not, and
    // ends up as an unknown item.
    const std::size_t first = !word.empty() && word[0] == '-' ? 1 : 0;
    if (first == word.size()) return false;
    for (std::size_t i = first; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9') return false;
    }
    return true;
}

std::string describe(int line, const std::string& text, const std::string& reason) {
    if (line == 0) return "replay file: " + reason;
    return "replay file line " + std::to_string(line) + " \"" + shown_line(text) + "\": " + reason;
}

}  // namespace

// The base class is initialised first, so describe() still sees the full text before it is moved
// into text_.
ReplayFormatError::ReplayFormatError(int line, std::string text, const std::string& reason)
    : std::runtime_error(describe(line, text, reason)),
      line_(line),
      text_(std::move(text)),
      reason_(reason) {}

// Holds what has to be remembered between lines: whether the magic line and an event were seen,
// and the last step. It writes through references to the reader's header and queue, so it must not
// outlive the reader.
class ReplayReader::Parser {
public:
    Parser(ReplayScript& header, std::deque<TimedInput>& pending)
        : script_(header), pending_(pending) {}

    void parse(int number, std::string raw) {
        number_ = number;
        if (raw.size() > kMaxReplayLine) {
            raw_ = std::move(raw);
            fail("line too long (more than " + std::to_string(kMaxReplayLine) + " characters)");
        }
        // Files with CRLF line ends work: the '\r' goes before the line is kept, so error messages
        // do not show it either.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        raw_ = raw;
        std::string_view content(raw);
        // The cut is made at the first '#' wherever it stands, even inside a word: "seed 5#x" is
        // read as "seed 5".
        if (auto hash = content.find('#'); hash != std::string_view::npos) {
            content = content.substr(0, hash);
        }
        const auto words = split_words(content);
        // Blank and comment lines leave before the magic check, so they may stand above the magic
        // line.
        if (words.empty()) return;
        if (!seen_magic_) {
            parse_magic(words);
            seen_magic_ = true;
            return;
        }
        if (looks_like_step(words[0])) {
            std::uint64_t step = 0;
            // A digit string too large for 64 bits fails in read_number and gets the same message
            // as a step above the limit. The sign is tested separately, so "-0" is refused too.
            if (words[0][0] == '-' || !read_number(words[0], step) || step > kMaxReplayStep) {
                fail("step out of range: steps are 0 to " + std::to_string(kMaxReplayStep) +
                     " (24 hours of game time)");
            }
            parse_event(step, words);
        } else {
            parse_header(words);
        }
    }

    // Any other first item has already failed in parse_magic, so this catches only input with no
    // items at all: empty, or just blanks and comments.
    void finish() const {
        if (!seen_magic_) {
            throw ReplayFormatError(0, "",
                                    std::string("no \"") + kReplayMagic + " " +
                                        std::to_string(kReplayVersion) + "\" line");
        }
    }

private:
    // The callers rely on this never returning: parse_event, for one, reads words[1] right after
    // refusing a line of one word.
    [[noreturn]] void fail(const std::string& reason) const {
        throw ReplayFormatError(number_, raw_, reason);
    }

    void parse_magic(const std::vector<std::string_view>& words) const {
        if (words[0] != kReplayMagic) {
            fail(std::string("the first item must be \"") + kReplayMagic + " " +
                 std::to_string(kReplayVersion) + "\"");
        }
        int version = 0;
        if (words.size() != 2 || !read_number(words[1], version)) fail("expected a version number");
        if (version != kReplayVersion) {
            fail("unsupported version " + shown_line(words[1]) + " (this build reads " +
                 std::to_string(kReplayVersion) + ")");
        }
    }

    void parse_header(const std::vector<std::string_view>& words) {
        if (any_event_) fail("header items must come before the first event");
        const std::string_view key = words[0];
        if (key == "seed") {
            // The optional doubles as the "already seen" mark, so a repeated item is refused even
            // when its value is the same.
            if (script_.seed) fail("second \"seed\" item");
            long seed = 0;
            if (words.size() != 2 || !read_number(words[1], seed)) fail("expected \"seed N\"");
            script_.seed = seed;
        } else if (key == "voice-seed") {
            if (script_.voice_seed) fail("second \"voice-seed\" item");
            std::uint64_t seed = 0;
            if (words.size() != 2 || !read_number(words[1], seed)) {
                fail("expected \"voice-seed N\" with N from 0 to 18446744073709551615");
            }
            script_.voice_seed = seed;
        } else if (key == "start") {
            if (script_.start_level) fail("second \"start level\" item");
            int level = 0;
            if (words.size() != 3 || words[1] != "level" || !read_number(words[2], level)) {
                fail("expected \"start level N\"");
            }
            if (level < 1 || level > level_count()) {
                fail("the start level must be 1 to " + std::to_string(level_count()));
            }
            script_.start_level = level;
        } else if (key == kReplayMagic) {
            fail("second \"mindloft-replay\" item");
        } else {
            fail("unknown item \"" + shown_line(key) + "\"");
        }
    }

    void parse_event(std::uint64_t step, const std::vector<std::string_view>& words) {
        // Equal steps are fine, since several events may fall in one step; only going back is
        // refused.
        if (any_event_ && step < last_step_) {
            fail("step " + std::to_string(step) + " comes after step " +
                 std::to_string(last_step_));
        }
        if (words.size() < 2) fail("expected an event after the step");
        const std::string_view kind = words[1];
        engine::InputEvent e;
        if (kind == "down" || kind == "move" || kind == "up") {
            int id = 0;
            float x = 0, y = 0;
            if (words.size() != 5) fail("expected \"STEP " + std::string(kind) + " ID X Y\"");
            if (!read_number(words[2], id) || id < 0) fail("the touch id must be a whole number >= 0");
            if (!read_number(words[3], x) || !read_number(words[4], y)) {
                fail("X and Y must be finite numbers");
            }
            e.type = engine::InputEvent::Type::touch;
            e.phase = kind == "down"   ? engine::TouchPhase::began
                      : kind == "move" ? engine::TouchPhase::moved
                                       : engine::TouchPhase::ended;
            e.id = id;
            e.location = {x, y};
            pending_.push_back({step, e});
        } else if (kind == "key") {
            if (words.size() != 3 || words[2] != "back") fail("expected \"STEP key back\"");
            e.type = engine::InputEvent::Type::key;
            e.key = engine::kKeyBack;
            e.pressed = true;
            // The queue takes a copy, so the same event can be changed to a release and queued
            // again. Both carry the same step, press first.
            pending_.push_back({step, e});
            e.pressed = false;
            pending_.push_back({step, e});
        } else if (kind == "tilt") {
            double x = 0, y = 0, z = 0;
            if (words.size() != 5 || !read_number(words[2], x) || !read_number(words[3], y) ||
                !read_number(words[4], z)) {
                fail("expected \"STEP tilt X Y Z\" with finite numbers");
            }
            e.type = engine::InputEvent::Type::acceleration;
            // The fourth value is not in the file; it is derived from the step at 60 steps a
            // second, so step 300 gives 5.0.
            e.acceleration = {x, y, z, static_cast<double>(step) / 60.0};
            pending_.push_back({step, e});
        } else {
            fail("unknown event \"" + shown_line(kind) + "\"");
        }
        // Set only once the event is queued. From here on parse_header refuses every item.
        any_event_ = true;
        last_step_ = step;
    }

    ReplayScript& script_;
    std::deque<TimedInput>& pending_;
    int number_ = 0;
    std::string raw_;
    bool seen_magic_ = false;
    bool any_event_ = false;
    std::uint64_t last_step_ = 0;
};

// parser_ is declared before header_ and pending_, so it is built while they are not yet
// constructed. That works because the Parser constructor only binds the references and does not
// touch the objects.
ReplayReader::ReplayReader(std::istream& in)
    : in_(in), parser_(std::make_unique<Parser>(header_, pending_)) {
    // The header is every item before the first event.
    while (pending_.empty() && fill()) {
    }
    parser_->finish();
}

// The pointer must not be null, as it is dereferenced at once. Moving it into owned_ afterwards
// leaves the stream object where it is, so in_ stays valid; if reading the header throws, the
// parameter still owns the stream and frees it.
ReplayReader::ReplayReader(std::unique_ptr<std::istream> in) : ReplayReader(*in) {
    owned_ = std::move(in);
}

// Defined here because destroying the unique_ptr needs the complete Parser type, which the header
// only declares.
ReplayReader::~ReplayReader() = default;

// True means that a line was consumed, not that an event was queued: it may have been blank or a
// header item. Callers therefore loop until pending_ has something.
bool ReplayReader::fill() {
    if (at_end_) return false;
    std::string line;
    if (!read_line(in_, line)) {
        at_end_ = true;
        return false;
    }
    parser_->parse(++line_number_, std::move(line));
    return true;
}

std::optional<TimedInput> ReplayReader::next() {
    // A key item leaves its release in the queue, and that has to go out before another line is
    // read.
    while (pending_.empty() && fill()) {
    }
    if (pending_.empty()) return std::nullopt;
    TimedInput e = pending_.front();
    pending_.pop_front();
    return e;
}

bool ReplayReader::read_failed() const {
    return in_.bad();
}

std::string shown_line(std::string_view line) {
    static const char* hex = "0123456789abcdef";
    std::string out;
    // The limit counts characters of the input, not of the result: 80 unprintable bytes become 320
    // characters, plus the dots.
    for (std::size_t i = 0; i < line.size() && i < kShownLineLength; ++i) {
        // Without the unsigned cast a byte above 0x7f could be negative and index outside the hex
        // table. Byte 0xc3 comes out as \xc3.
        const auto c = static_cast<unsigned char>(line[i]);
        if (c == '\\') {
            // Doubled so that a backslash in the file cannot be mistaken for the start of an
            // escaped byte.
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7f) {
            out += static_cast<char>(c);
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (line.size() > kShownLineLength) out += "...";
    return out;
}

ReplayScript parse_replay(std::istream& in) {
    ReplayReader reader(in);
    // The copied header has no events, so the loop fills the list from its start.
    ReplayScript script = reader.header();
    while (auto e = reader.next()) script.events.push_back(*e);
    return script;
}

ReplayScript parse_replay_text(const std::string& text) {
    std::istringstream in(text);
    return parse_replay(in);
}

std::string format_replay_header(const ReplayScript& script) {
    std::string out = std::string(kReplayMagic) + " " + std::to_string(kReplayVersion) + "\n";
    if (script.seed) out += "seed " + std::to_string(*script.seed) + "\n";
    if (script.voice_seed) out += "voice-seed " + std::to_string(*script.voice_seed) + "\n";
    if (script.start_level) out += "start level " + std::to_string(*script.start_level) + "\n";
    return out;
}

std::optional<std::string> format_replay_event(std::uint64_t step, const engine::InputEvent& e) {
    std::string out = std::to_string(step);
    switch (e.type) {
        case engine::InputEvent::Type::touch: {
            const char* kind = e.phase == engine::TouchPhase::began   ? " down "
                               : e.phase == engine::TouchPhase::moved ? " move "
                                                                      : " up ";
            out += kind + std::to_string(e.id) + " " + number_text(e.location.x) + " " +
                   number_text(e.location.y);
            return out;
        }
        case engine::InputEvent::Type::key:
            // Only the release is written, and reading it makes both events again. A press at step
            // 300 released at 303 becomes "303 key back", so on playback both fall in step 303.
            if (e.key != engine::kKeyBack || e.pressed) return std::nullopt;
            return out + " key back";
        case engine::InputEvent::Type::acceleration:
            return out + " tilt " + number_text(e.acceleration.x) + " " +
                   number_text(e.acceleration.y) + " " + number_text(e.acceleration.z);
    }
    return std::nullopt;
}

// Events are written in the order given, without sorting or checking; their steps must not go
// down, or parse_event will refuse the result.
std::string format_replay(const ReplayScript& script) {
    std::string out = format_replay_header(script);
    for (const TimedInput& t : script.events) {
        if (auto line = format_replay_event(t.step, t.event)) out += *line + "\n";
    }
    return out;
}

}  // namespace autoplay
