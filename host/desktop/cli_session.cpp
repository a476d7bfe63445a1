#include "host/desktop/cli_session.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace desktop {

namespace {

std::optional<autoplay::ReplayScript> read_replay(const std::string& path, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read the replay file '" + path + "': " + std::strerror(errno);
        return std::nullopt;
    }
    try {
        autoplay::ReplayScript script = autoplay::parse_replay(in);
        if (in.bad()) {
            error = "cannot read the replay file '" + path + "'";
            return std::nullopt;
        }
        return script;
    } catch (const autoplay::ReplayFormatError& e) {
        error = "replay file '" + path + "'";
        if (e.line() > 0) error += " line " + std::to_string(e.line()) + " \"" + e.text() + "\"";
        error += ": " + e.reason();
        return std::nullopt;
    }
}

}  // namespace

std::optional<autoplay::SessionOptions> session_options(const Options& options,
                                                        std::string& error) {
    autoplay::SessionOptions s;
    s.start_level = options.level;
    s.autoplay = options.autoplay;
    s.seed = options.seed;
    s.voice_seed = options.voice_seed;
    s.record_path = options.record_file;
    s.report_path = options.report_file;
    s.shots_dir = options.shots_dir;
    s.end_by_itself = options.headless;
    if (!options.replay_file.empty()) {
        std::error_code ec;
        if (options.record_file == options.replay_file ||
            std::filesystem::equivalent(options.record_file, options.replay_file, ec)) {
            error = "--record and --replay name the same file '" + options.replay_file + "'";
            return std::nullopt;
        }
        s.replay = read_replay(options.replay_file, error);
        if (!s.replay) return std::nullopt;
    }
    if (auto problem = autoplay::Session::check(s)) {
        error = *problem;
        return std::nullopt;
    }
    return s;
}

}  // namespace desktop
