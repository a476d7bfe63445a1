#pragma once
// The desktop program's command line. Options live in one table: adding one is a new row in
// options.cpp (and a field here), and --help lists it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace desktop {

struct Options {
    /// No window and no sound device: the fixed-step clock runs as fast as it can.
    bool headless = false;
    /// Logic steps to run before the program ends by itself; none: until the game ends.
    std::optional<std::uint64_t> frames;
    /// The writable data folder (settings store, screenshots); empty: the default one.
    std::string data_dir;
    /// Window (or offscreen surface) size in pixels.
    int width = 1024;
    int height = 768;
    bool fullscreen = false;
    /// Start in this level (1 … 20) instead of the splash.
    std::optional<int> level;
    /// The built-in player plays.
    bool autoplay = false;
    /// With autoplay: the whole game again and again, until --frames.
    bool repeat = false;
    /// The monkey sends this many random inputs over the shell and every level (0: no monkey).
    std::uint64_t monkey = 0;
    /// With --replay: when the replay's input ends, the level's solver plays on from there.
    bool then_autoplay = false;
    /// Random child-like input inside the --level for this many seconds, then its solver.
    std::optional<std::uint64_t> chaos_seconds;
    /// Layout seed in place of the clock; seed of the platform random source.
    std::optional<long> seed;
    std::optional<std::uint64_t> voice_seed;
    /// Replay file to write, or to play back (empty: none).
    std::string record_file;
    std::string replay_file;
    /// Where the JSON report goes at the end ("-": standard output; empty: none).
    std::string report_file;
    /// Folder for screenshots of each scene and result popup (empty: none).
    std::string shots_dir;
    /// File that always holds one line on what the game shows now (empty: none).
    std::string status_file;
    /// In a window: file that gets one line per frame with the time its work took (empty: none).
    std::string frame_log;
    bool help = false;
    bool version = false;
};

/// One row of the option table.
struct OptionSpec {
    std::string name;        // "--frames"
    std::string value_name;  // "N"; empty for a flag
    std::string help;
    /// Applies the option; returns an error message when the value is unusable.
    std::function<std::optional<std::string>(Options&, const std::string& value)> apply;
};

/// Every option the program knows, in the order --help lists them.
const std::vector<OptionSpec>& option_table();

/// Parses argv[1..]; "--name value" and "--name=value" both work. On failure returns false and
/// sets `error` to a message that names the offending argument.
bool parse_options(int argc, const char* const* argv, Options& options, std::string& error);

/// The --help text.
std::string usage_text();

/// "mindloft <version>".
std::string version_text();

}  // namespace desktop
