/*
 * Turns the command line into an Options value by way of a single table of options. Each row holds
 * the name, the value placeholder, the help text and a function that checks the value and stores
 * it. The parser looks names up in that table and the usage text is printed from it, so a new row
 * is both accepted and documented. Rows see one value at a time and report a bad one as a message,
 * which the parser hands to its caller as it stops.
 */
#include "engine/base/float_chars.h"
#include "host/desktop/options.h"

#include <charconv>
#include <sstream>

#include "game/state/level_table.h"

namespace desktop {

namespace {

// Largest width or height --window takes; its error message quotes the same constant.
constexpr int kMaxSide = 16384;
// Longer than any level's countdown.
constexpr std::uint64_t kMaxChaosSeconds = 600;

// Accepts the text only when the number fills it completely: "12" gives 12, while "12x" stops at
// the x, short of the end, and gives none. Empty text and a number too large for 64 bits give none
// as well, so callers need a single check.
std::optional<std::uint64_t> parse_count(const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = engine::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<int> parse_side(const std::string& text) {
    // The range is tested on the 64-bit value, before the cast, so a huge number cannot wrap into
    // a valid side. 0 and 16385 are both refused.
    auto value = parse_count(text);
    if (!value || *value < 1 || *value > kMaxSide) return std::nullopt;
    return static_cast<int>(*value);
}

// A file or folder value; one that looks like an option is a forgotten value, not a name.
std::optional<std::string> path_problem(const char* option, const char* wants,
                                        const std::string& v) {
    if (v.empty()) return std::string(option) + " wants " + wants;
    // The parser takes the next argument as the value whatever it looks like, so "--record
    // --headless" arrives here with "--headless" and is refused instead of naming a file. Only a
    // double dash counts: a single "-" passes, which --report needs for standard output. A file
    // whose name does start with two dashes can be given as "./--name".
    if (v.rfind("--", 0) == 0) {
        return std::string(option) + " wants " + wants + ", not the option '" + v + "'";
    }
    return std::nullopt;
}

// An empty value placeholder marks a plain flag, and the parser then calls the function with an
// empty string. Functions that take a value check it before assigning, so a refused value leaves
// its field as it was. They return no value on success and the full error message otherwise.
std::vector<OptionSpec> make_table() {
    return {
        {"--headless", "", "run without a window or sound device",
         [](Options& o, const std::string&) -> std::optional<std::string> {
             o.headless = true;
             return std::nullopt;
         }},
        {"--frames", "N", "stop after N logic steps of 1/60 s",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             auto n = parse_count(v);
             if (!n) return "--frames wants a whole number of steps, not '" + v + "'";
             o.frames = *n;
             return std::nullopt;
         }},
        {"--data-dir", "DIR", "keep settings and screenshots in DIR",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             if (auto problem = path_problem("--data-dir", "a folder", v)) return problem;
             o.data_dir = v;
             return std::nullopt;
         }},
        {"--window", "WxH", "window size in pixels (default 1024x768)",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             // Splits at the first x. "800x600" gives 800 and 600; "800x600x2" leaves "600x2" for
             // the height, which parse_side refuses, and "800x" leaves an empty height. Without an
             // x both sides stay empty and the same message covers it.
             const auto x = v.find('x');
             std::optional<int> w, h;
             if (x != std::string::npos) {
                 w = parse_side(v.substr(0, x));
                 h = parse_side(v.substr(x + 1));
             }
             if (!w || !h) {
                 return "--window wants WIDTHxHEIGHT (each 1 to " + std::to_string(kMaxSide) +
                        "), not '" + v + "'";
             }
             o.width = *w;
             o.height = *h;
             return std::nullopt;
         }},
        {"--fullscreen", "", "fill the screen",
         [](Options& o, const std::string&) -> std::optional<std::string> {
             o.fullscreen = true;
             return std::nullopt;
         }},
        {"--level", "N", "start in level N (1 to " + std::to_string(level_count()) + ") instead of the splash",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             auto n = parse_count(v);
             // Compared as an unsigned 64-bit number, so the cast to int below only sees values
             // within the level count.
             if (!n || *n < 1 || *n > static_cast<std::uint64_t>(level_count()))
                 return "--level wants a level from 1 to " + std::to_string(level_count()) +
                        ", not '" + v + "'";
             o.level = static_cast<int>(*n);
             return std::nullopt;
         }},
        {"--autoplay", "", "let the built-in player play",
         [](Options& o, const std::string&) -> std::optional<std::string> {
             o.autoplay = true;
             return std::nullopt;
         }},
        {"--repeat", "",
         "with --autoplay: play the whole game again and again (until --frames); the report keeps "
         "the last round's sounds",
         [](Options& o, const std::string&) -> std::optional<std::string> {
             // Only sets the flag: a row cannot tell which other options are given, and they may
             // come in any order. Options that do not fit together are reported later, by
             // session_options.
             o.repeat = true;
             return std::nullopt;
         }},
        {"--monkey", "N", "send N random inputs a child might make over every level, then report",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             auto n = parse_count(v);
             // 0 is refused here rather than taken as a run without input.
             if (!n || *n == 0)
                 return "--monkey wants a number of inputs from 1 up, not '" + v + "'";
             o.monkey = *n;
             return std::nullopt;
         }},
        {"--then-autoplay", "",
         "with --replay: the level's solver plays on from where the replay's input ends",
         [](Options& o, const std::string&) -> std::optional<std::string> {
             o.then_autoplay = true;
             return std::nullopt;
         }},
        {"--chaos", "SECONDS",
         "with --level: random input a child might make in the level for SECONDS, then its "
         "solver plays on; says whether the level was won, failed early or timed out",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             auto n = parse_count(v);
             if (!n || *n == 0 || *n > kMaxChaosSeconds) {
                 return "--chaos wants a number of seconds from 1 to " +
                        std::to_string(kMaxChaosSeconds) + ", not '" + v + "'";
             }
             o.chaos_seconds = *n;
             return std::nullopt;
         }},
        {"--seed", "N", "seed every layout shuffle with N instead of the clock",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             // Read as a signed number, unlike the other numeric options, so "--seed -5" is
             // accepted where "--voice-seed -5" is not meant to be. A value that does not fit a
             // long is refused, and the width of long depends on the platform.
             long n = 0;
             const char* end = v.data() + v.size();
             auto [ptr, ec] = engine::from_chars(v.data(), end, n);
             if (v.empty() || ec != std::errc() || ptr != end) {
                 return "--seed wants a whole number, not '" + v + "'";
             }
             o.seed = n;
             return std::nullopt;
         }},
        {"--voice-seed", "N", "seed the random choice of voices and positions with N",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             auto n = parse_count(v);
             if (!n) return "--voice-seed wants a whole number from 0 up, not '" + v + "'";
             o.voice_seed = *n;
             return std::nullopt;
         }},
        {"--record", "FILE", "write the session's seeds and input to FILE",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             if (auto problem = path_problem("--record", "a file name", v)) return problem;
             o.record_file = v;
             return std::nullopt;
         }},
        {"--replay", "FILE", "play the session recorded in FILE again",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             if (auto problem = path_problem("--replay", "a file name", v)) return problem;
             o.replay_file = v;
             return std::nullopt;
         }},
        {"--report", "FILE", "write a JSON report to FILE at the end (- for standard output)",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             if (auto problem = path_problem("--report", "a file name or -", v)) return problem;
             o.report_file = v;
             return std::nullopt;
         }},
        {"--shots", "DIR", "save a picture of each scene and result popup in DIR",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             if (auto problem = path_problem("--shots", "a folder", v)) return problem;
             o.shots_dir = v;
             return std::nullopt;
         }},
        {"--status", "FILE",
         "keep in FILE one line on what is shown: scene, level, whether it takes a tap, popup",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             if (auto problem = path_problem("--status", "a file name", v)) return problem;
             o.status_file = v;
             return std::nullopt;
         }},
        {"--frame-log", "FILE",
         "in a window: write to FILE one line per frame with how long its work took (ms), and "
         "one per tap and per scene change",
         [](Options& o, const std::string& v) -> std::optional<std::string> {
             if (auto problem = path_problem("--frame-log", "a file name", v)) return problem;
             o.frame_log = v;
             return std::nullopt;
         }},
        {"--help", "", "show this help and exit",
         [](Options& o, const std::string&) -> std::optional<std::string> {
             // Parsing goes on after this flag, so a bad option later on the line still makes the
             // whole parse fail. The same holds for --version.
             o.help = true;
             return std::nullopt;
         }},
        {"--version", "", "show the version and exit",
         [](Options& o, const std::string&) -> std::optional<std::string> {
             o.version = true;
             return std::nullopt;
         }},
    };
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference, and the row pointers
// parse_options takes from it, stay valid.
const std::vector<OptionSpec>& option_table() {
    static const std::vector<OptionSpec> table = make_table();
    return table;
}

// Works from left to right, skipping the program name. A repeated option overwrites the earlier
// value, since each row simply assigns. On false, `options` keeps what the arguments before the
// bad one stored, so the caller should not go on with it.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto eq = arg.find('=');
        // Without an equals sign `eq` is npos, and substr then returns the whole argument as the
        // name.
        const std::string name = arg.substr(0, eq);
        const OptionSpec* option = nullptr;
        for (const OptionSpec& s : option_table()) {
            if (s.name == name) option = &s;
        }
        if (option == nullptr || name.rfind("--", 0) != 0) {
            error = "unknown option '" + arg + "'";
            return false;
        }
        std::string value;
        if (option->value_name.empty()) {
            // Tests for the sign itself, not for text after it, so "--headless=" is refused too.
            if (eq != std::string::npos) {
                error = name + " takes no value";
                return false;
            }
        } else if (eq != std::string::npos) {
            // Only the first equals sign separates, so "--record=a=b" names the file "a=b". An
            // empty value, as in "--record=", is passed on for the row's function to judge.
            value = arg.substr(eq + 1);
        } else if (i + 1 < argc) {
            // Advancing i here keeps the loop from reading the value as an option of its own.
            value = argv[++i];
        } else {
            error = name + " needs a value " + option->value_name;
            return false;
        }
        if (auto problem = option->apply(options, value)) {
            error = *problem;
            return false;
        }
    }
    return true;
}

std::string usage_text() {
    std::ostringstream out;
    out << "Usage: mindloft [options]\n       mindloft inspect FILE   (a shape or particle file as "
           "the game reads it, in JSON)\n\nOptions:\n";
    for (const OptionSpec& s : option_table()) {
        std::string left = "  " + s.name + (s.value_name.empty() ? "" : " " + s.value_name);
        // Pads to a 24-character column: "  --frames N" has 12 characters and gets 12 spaces. The
        // size test matters because resize would cut a longer entry short; such an entry just
        // pushes its help text to the right.
        if (left.size() < 24) left.resize(24, ' ');
        out << left << " " << s.help << "\n";
    }
    return out.str();
}

std::string version_text() {
    // MINDLOFT_VERSION has to be a string: a bare number would not compile in this concatenation.
    return std::string("mindloft ") + MINDLOFT_VERSION;
}

}  // namespace desktop
